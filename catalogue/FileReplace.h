#pragma once

#include <QString>

// Puts the file at source in the place of target in one step, replacing target when it
// exists: whoever opens target meanwhile finds the whole old file or the whole new one, never
// none and never a part. Both must be in one folder (or at least on one volume). QFile::rename
// never replaces, and a remove-then-rename would leave a moment without the file.
//
// One implementation per platform: rename(2) on the systems that have it; on Windows
// MoveFileExW on the wide paths, written through to the disk before it returns, since narrow
// paths lose every character outside the ANSI code page.
//
// Returns false on failure, with the system's reason in *error when error is given.
bool ReplaceFileWith(const QString& source, const QString& target, QString* error = nullptr);
