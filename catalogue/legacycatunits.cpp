#include "catalogue/legacycatunits.h"

#include "catalogue/CatUnits.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/FileReplace.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <exception>
#include <stdexcept>

namespace {

void OpenExisting(QFile& file)
{
    // Both files must exist and be writable before either is touched; ExistingOnly keeps
    // the check from creating a missing file.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        throw EConvError(
            QString::fromLatin1(kCannotOpenFile).arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}

// Replaces the file as a whole: the old content stays until the new one is complete. Where
// the folder takes no new file but the file itself is writable, it is rewritten in place.
void Replace(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EConvError(
            QString::fromLatin1(kCannotCreateFile).arg(QDir::toNativeSeparators(path), file.errorString()));
}

// Converts the open file into new content; false when it is not in the old layout.
bool ConvertFile(QFile& file, QByteArray& converted, TConvCategories& cats, TCatIDs& catIDs, bool custom)
{
    QBuffer output(&converted);
    output.open(QIODevice::WriteOnly);
    return ConvertLegacyStream(file, output, &cats, &catIDs, custom);
}

} // namespace

bool ConvertLegacyStream(QIODevice& stream, QIODevice& output, TConvCategories* cats, TCatIDs* catIDs, bool custom)
{
    if (cats == nullptr)
        throw std::invalid_argument("Cats cannot be nil");
    if (catIDs == nullptr)
        throw std::invalid_argument("CatIDs cannot be nil");

    if (stream.read(2) != QByteArrayLiteral("10"))
        return false;
    TDataReader reader(stream);

    if (!custom) {
        const qint32 count = reader.ReadInt32();
        for (qint32 i = 0; i < count; ++i) {
            const int number = reader.ReadByte();
            const QString name = reader.ReadName();
            cats->AddCategory(name);
            catIDs->append(qMakePair(name, number));
        }
    }

    // The category of each number: the first pair that has it.
    std::array<int, 256> pairOfNumber;
    pairOfNumber.fill(-1);
    for (qsizetype i = catIDs->size() - 1; i >= 0; --i) {
        const int number = catIDs->at(i).second;
        if (number >= 0 && number < int(pairOfNumber.size()))
            pairOfNumber[size_t(number)] = int(i);
    }

    const qint32 count = reader.ReadInt32();
    for (qint32 i = 0; i < count; ++i) {
        reader.Skip(2);
        const int number = reader.ReadByte();
        const QString name = reader.ReadName();
        const double factor = reader.ReadDouble();
        const int pair = pairOfNumber[size_t(number)];
        if (pair < 0)
            continue; // a unit of a category the table does not have
        TConvCategory* category = cats->FindCategory(catIDs->at(pair).first);
        if (category != nullptr)
            category->AddUnit(name, custom, factor);
    }

    TDataWriter writer(output);
    writer.WriteBytes(QByteArrayLiteral("11"));
    cats->SaveToStream(writer, custom ? TUnitFilter::ufCustom : TUnitFilter::ufAll);
    return true;
}

QString PendingCustomPath(const QString& customPath)
{
    return customPath + QStringLiteral(".converted");
}

bool ConvertLegacyFiles(const QString& unitsPath, const QString& customPath)
{
    QFile units(unitsPath);
    QFile custom(customPath);
    OpenExisting(units);
    OpenExisting(custom);

    TConvCategories cats;
    TCatIDs catIDs;

    QByteArray convertedUnits;
    if (!ConvertFile(units, convertedUnits, cats, catIDs, false))
        return false;
    units.close();

    // custom.dat is read before either file is replaced, so that both new contents exist
    // complete on disk before the first replacement: an old custom.dat numbers its units by
    // the category table of the old units.dat, so once units.dat is replaced nothing can
    // convert it any more.
    QByteArray convertedCustom;
    bool customConverted = false;
    std::exception_ptr customError;
    try {
        customConverted = ConvertFile(custom, convertedCustom, cats, catIDs, true);
    } catch (...) {
        customError = std::current_exception();
    }
    custom.close();
    if (!customConverted) {
        // units.dat is converted all the same; custom.dat stays as it was.
        Replace(unitsPath, convertedUnits);
        if (customError)
            std::rethrow_exception(customError);
        return false;
    }

    // Three steps, each atomic; a process killed between any two leaves files the loader
    // accepts: both old (converted again), or units.dat new with the complete new custom.dat
    // waiting beside the old one (FinishLegacyConversion puts it in place).
    // A folder that allows no new file (the user may write the files but not the folder)
    // cannot hold the waiting file: there both files are rewritten in place, as the atomic
    // replacement is not possible there either.
    const QString pending = PendingCustomPath(customPath);
    if (!QFileInfo(QFileInfo(customPath).absolutePath()).isWritable()) {
        Replace(unitsPath, convertedUnits);
        Replace(customPath, convertedCustom);
        return true;
    }
    Replace(pending, convertedCustom);
    Replace(unitsPath, convertedUnits);
    QString error;
    if (!ReplaceFileWith(pending, customPath, &error))
        throw EConvError(QString::fromLatin1(kCannotCreateFile).arg(QDir::toNativeSeparators(customPath), error));
    return true;
}

bool FinishLegacyConversion(const QString& customPath)
{
    const QString pending = PendingCustomPath(customPath);
    QFile converted(pending);
    if (!converted.open(QIODevice::ReadOnly) || converted.read(2) != QByteArrayLiteral("11"))
        return false;
    converted.close();
    return ReplaceFileWith(pending, customPath);
}
