/*
 * Opens the library with dlopen when constructed, RTLD_NOW resolving its symbols before that
 * returns, and keeps the handle; Symbol looks names up with dlsym, and FError holds only the first
 * failure, of the open or a lookup.
 */
#include "updater/LibraryLoader.h"

#include <dlfcn.h>

TSharedLibrary::TSharedLibrary(const char* fileName) : FFileName(fileName)
{
    // Local: the library's names do not become visible to libraries loaded later.
    FHandle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        const char* reason = ::dlerror();
        FError = LibraryMessages::NotLoaded.arg(QString::fromUtf8(fileName),
                                                reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown"));
    }
}

void* TSharedLibrary::Symbol(const char* name)
{
    if (!FHandle)
        return nullptr;
    void* symbol = ::dlsym(FHandle, name);
    // A later failure leaves the first message in place.
    if (!symbol && FError.isEmpty())
        FError = LibraryMessages::NoFunction.arg(QString::fromUtf8(FFileName), QString::fromUtf8(name));
    return symbol;
}
