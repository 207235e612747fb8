/*
 * Reads and rewrites the folder's version record, one "file=version" line per data file.
 * RecordedDataVersion and RecordDataVersion both go through ReadRecord, which refuses an oversized
 * or unreadable record, and KeyOf, which matches a line to a data file by its key.
 */
#include "updater/DataVersions.h"

#include "updater/AppUpdater.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

// The record's lines, or none when it cannot be read (missing, too large, unreadable).
std::optional<QStringList> ReadRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the limit tells a record of exactly kMaxRecordBytes from a larger one.
    const QByteArray bytes = file.read(DataVersions::kMaxRecordBytes + 1);
    if (bytes.size() > DataVersions::kMaxRecordBytes)
        return std::nullopt;
    return QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
}

QString KeyOf(const QString& line)
{
    const qsizetype equals = line.indexOf(u'=');
    return equals < 0 ? QString() : line.left(equals).trimmed();
}

} // namespace

std::optional<QString> RecordedDataVersion(const QString& dataFolder, const QString& dataFile)
{
    const auto lines = ReadRecord(dataFolder + DataVersions::RecordFile);
    if (!lines)
        return std::nullopt;
    std::optional<QString> version;
    for (const QString& line : *lines) {
        // When a file has several lines, the last one wins.
        if (KeyOf(line) == dataFile)
            version = line.mid(line.indexOf(u'=') + 1).trimmed();
    }
    // A line such as "units.dat=" records nothing, so the caller's fallback applies.
    if (version && version->isEmpty())
        return std::nullopt;
    return version;
}

QString InstalledDataVersion(const QString& dataFolder, const QString& dataFile, const QString& fallback)
{
    return RecordedDataVersion(dataFolder, dataFile).value_or(fallback);
}

void RecordDataVersion(const QString& dataFolder, const QString& dataFile, const QString& version)
{
    const QString path = dataFolder + DataVersions::RecordFile;
    QStringList lines;
    // If the record cannot be read, the new record holds only this file's line.
    for (const QString& line : ReadRecord(path).value_or(QStringList())) {
        if (KeyOf(line) != dataFile && !line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    // A line break in a version would forge another line.
    QString clean = version;
    clean.remove(u'\n');
    clean.remove(u'\r');
    lines << dataFile + u'=' + clean;
    // Sorting keeps the line order the same whichever file was recorded last.
    lines.sort();
    QSaveFile out(path);
    const QByteArray bytes = (lines.join(u'\n') + u'\n').toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EUpdaterException(DataVersions::NotWritten.arg(path, out.errorString()));
}
