/*
 * Replaces the target through MoveFileExW, using native separators and UTF-16 paths. On failure it
 * reports the text for GetLastError.
 */
#include "catalogue/FileReplace.h"

#include <QDir>

#include <windows.h>

namespace {

const wchar_t* WidePath(const QString& path)
{
    // QString's UTF-16 buffer has the same layout as wchar_t on Windows. The pointer stays valid
    // only while the QString lives.
    return reinterpret_cast<const wchar_t*>(path.utf16());
}

} // namespace

bool ReplaceFileWith(const QString& source, const QString& target, QString* error)
{
    const QString from = QDir::toNativeSeparators(source);
    const QString to = QDir::toNativeSeparators(target);
    if (::MoveFileExW(WidePath(from), WidePath(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error != nullptr)
        *error = qt_error_string(int(::GetLastError()));
    return false;
}
