#pragma once

// Whether data updates can be installed in a program folder at all. A folder installed by
// the package manager (or by another user) cannot be written by the user who runs the
// program there: a data update would be downloaded only to fail at the copy. The wizard says
// so before anything is downloaded, an installation that fails there says why, and the
// maker's check prints the same note.

#include <QString>

namespace FolderMessages {
inline const QString NotWritable =
    QStringLiteral("This installation's folder is not writable, so data updates cannot be installed here; it is "
                   "updated by its package manager or by the folder's owner.");
} // namespace FolderMessages

// Whether this process may create and rename files in the folder (where a data update is
// written beside the old file and renamed over it).
bool CanWriteDataFolder(const QString& folder);
