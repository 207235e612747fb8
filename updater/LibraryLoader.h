#pragma once

// Functions of a shared library looked up when they are first needed, so that a program
// that never uses them never loads the library. Unix only: the Windows build links the
// libraries it uses directly.

#include <QString>

namespace LibraryMessages {
// %1: the library's file name, %2: the loader's own reason.
inline const QString NotLoaded = QStringLiteral("The library %1 could not be loaded: %2");
// %1: the library's file name, %2: the function's name.
inline const QString NoFunction = QStringLiteral("The library %1 has no function %2.");
} // namespace LibraryMessages

// One library, opened for the rest of the process (it is never closed: the functions taken
// from it stay valid). Opening and looking up leave the first error in Error().
class TSharedLibrary
{
public:
    explicit TSharedLibrary(const char* fileName);
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    bool Loaded() const { return FHandle != nullptr; }
    // Empty while nothing failed.
    const QString& Error() const { return FError; }

    // Points function at the library's function of that name; false (and Error() set) when
    // the library is not loaded or has none.
    template <typename Function> bool Resolve(Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(Symbol(name));
        return function != nullptr;
    }

private:
    void* Symbol(const char* name);

    const char* FFileName;
    void* FHandle = nullptr;
    QString FError;
};
