#pragma once

// The versions of the installed data files, recorded in the program folder beside the files
// themselves: everyone who runs the program from that folder shares the files, so what is
// installed is a property of the folder, not of one user's settings. A replayed, correctly
// signed manifest offering an older release is therefore not offered to a second account,
// after the settings were reset, or after a new program release.
//
// The record is a small text file, one line per data file: "units.dat=1.6". A data update
// replaces the data file first and the record after it, so a crash between the two leaves
// the older record beside the newer file (the update is offered again), never a newer record
// beside older data.

#include <QString>

#include <optional>

namespace DataVersions {
// The record's name in the program folder.
inline const QString RecordFile = QStringLiteral("data-versions");
inline const QString UnitsFile = QStringLiteral("units.dat");
inline const QString TermsFile = QStringLiteral("terms.dat");
// A record is a few lines; a larger file is not one and is not read.
inline constexpr qint64 kMaxRecordBytes = 4096;

// %1: the record's path, %2: the reason.
inline const QString NotWritten = QStringLiteral("The data version record %1 could not be written: %2");
} // namespace DataVersions

// The version the record of dataFolder (ending with a separator) gives for dataFile
// ("units.dat"), or none: no record, no line for the file, or an unreadable record.
std::optional<QString> RecordedDataVersion(const QString& dataFolder, const QString& dataFile);

// The installed version of dataFile: the folder's record first, else fallback (the user's
// settings value, which is in turn the shipped version when missing).
QString InstalledDataVersion(const QString& dataFolder, const QString& dataFile, const QString& fallback);

// Records version for dataFile, keeping the record's other lines. The record is written
// beside its place and renamed over it. Raises EUpdaterException with NotWritten.
void RecordDataVersion(const QString& dataFolder, const QString& dataFile, const QString& version);
