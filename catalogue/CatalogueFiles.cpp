#include "catalogue/CatalogueFiles.h"

#include "catalogue/legacycatunits.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace {

const QByteArray kCurrentMark = QByteArrayLiteral("11");

QString UnitsPath(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("units.dat");
}

QString CustomPath(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("custom.dat");
}

void OpenForReading(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw EConvError(
            QString::fromLatin1(kCannotOpenFile).arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}

// The first two bytes; fewer when the file is shorter.
QByteArray ReadMark(QFile& file)
{
    return file.read(2);
}

void LoadCatalogueSteps(TConvCategories& catalogue, const QString& dataFolder, bool readOnly, TLoadResult& result)
{
    {
        QFile units(UnitsPath(dataFolder));
        OpenForReading(units);
        const QByteArray mark = ReadMark(units);
        if (mark != kCurrentMark) {
            if (readOnly) {
                result.Ok = false;
                result.Message = QString::fromLatin1(kReadOnlyOutOfDate);
                return;
            }
            // Only the old layout can be converted; for anything else the conversion would
            // first complain about custom.dat, which is not what is wrong.
            if (mark != QByteArrayLiteral("10"))
                throw EConvError(QString::fromLatin1(kInvalidDataFile));
            units.close();
            if (!ConvertLegacyFiles(UnitsPath(dataFolder), CustomPath(dataFolder)))
                throw EConvError(QString::fromLatin1(kInvalidDataFile));
            OpenForReading(units);
            if (ReadMark(units) != kCurrentMark)
                throw EConvError(QString::fromLatin1(kInvalidDataFile));
        }
        catalogue.LoadFromStream(units, false);
    }

    QFile custom(CustomPath(dataFolder));
    if (!custom.open(QIODevice::ReadOnly))
        return; // no units of the user's own yet
    QByteArray customMark = ReadMark(custom);
    // A conversion of the old layout that was interrupted after units.dat was replaced left
    // the converted custom.dat beside the old one: it is finished now.
    if (customMark == QByteArrayLiteral("10") && !readOnly) {
        custom.close();
        if (FinishLegacyConversion(CustomPath(dataFolder))) {
            OpenForReading(custom);
            customMark = ReadMark(custom);
        } else {
            throw EConvError(QString::fromLatin1(kInvalidDataFile));
        }
    }
    if (customMark != kCurrentMark)
        throw EConvError(QString::fromLatin1(kInvalidDataFile));
    TConvCategories customUnits;
    customUnits.LoadFromStream(custom, true);
    custom.close();
    catalogue.Merge(customUnits);
}

} // namespace

TLoadResult LoadCatalogueFiles(TConvCategories& catalogue, const QString& dataFolder, bool readOnly)
{
    TLoadResult result;
    catalogue.Clear();
    try {
        LoadCatalogueSteps(catalogue, dataFolder, readOnly, result);
    } catch (const std::exception& error) {
        result.Ok = false;
        result.Message = QString::fromLatin1(kErrorOpeningDataFile) + QLatin1Char('\r') + ErrorText(error);
    }
    return result;
}

bool CatalogueLoadConverts(const QString& dataFolder, bool readOnly)
{
    // The steps of the load, up to where it would first write.
    if (readOnly)
        return false;
    QFile units(UnitsPath(dataFolder));
    if (!units.open(QIODevice::ReadOnly))
        return false;
    const QByteArray mark = ReadMark(units);
    if (mark == QByteArrayLiteral("10"))
        return true;
    if (mark != kCurrentMark)
        return false;
    QFile custom(CustomPath(dataFolder));
    return custom.open(QIODevice::ReadOnly) && ReadMark(custom) == QByteArrayLiteral("10");
}

QByteArray CustomUnitsBytes(const TConvCategories& catalogue)
{
    QByteArray bytes = kCurrentMark;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    catalogue.SaveToStream(buffer, TUnitFilter::ufCustom);
    buffer.close();
    return bytes;
}

void SaveCustomUnits(const TConvCategories& catalogue, const QString& dataFolder)
{
    // The whole content first: a name that cannot be stored must not leave a half file.
    const QByteArray bytes = CustomUnitsBytes(catalogue);
    QSaveFile file(CustomPath(dataFolder));
    // A folder the user may not create files in can still hold a writable custom.dat: that
    // is written in place then, as the only way left to save it.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw EConvError(
            QString::fromLatin1(kCannotCreateFile).arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EConvError(
            QString::fromLatin1(kCannotCreateFile).arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}
