/*
 * Builds the libcurl function table once: Load takes the linked functions' addresses on Windows,
 * or elsewhere resolves each by name from the shared library. CurlApi reports a failed load as
 * null plus the loader's error instead of raising.
 */
#include "updater/CurlApi.h"

#ifndef Q_OS_WIN
#include "updater/LibraryLoader.h"
#endif

namespace {

struct TLoadedCurl
{
    TCurlApi Api;
    QString Error; // empty when every function was found
};

TLoadedCurl Load()
{
    TLoadedCurl loaded;
#ifdef Q_OS_WIN
#define MORVEX_CURL_LINKED(member, function) loaded.Api.member = &function;
    MORVEX_CURL_FUNCTIONS(MORVEX_CURL_LINKED)
#undef MORVEX_CURL_LINKED
#else
    TSharedLibrary library(kCurlLibrary);
#define MORVEX_CURL_RESOLVE(member, function) library.Resolve(loaded.Api.member, #function);
    MORVEX_CURL_FUNCTIONS(MORVEX_CURL_RESOLVE)
#undef MORVEX_CURL_RESOLVE
    loaded.Error = library.Error();
#endif
    return loaded;
}

} // namespace

const TCurlApi* CurlApi(QString* error)
{
    // Cached once, failure included, so a missing library is never looked for again.
    static const TLoadedCurl loaded = Load();
    if (!loaded.Error.isEmpty()) {
        if (error)
            *error = loaded.Error;
        return nullptr;
    }
    return &loaded.Api;
}
