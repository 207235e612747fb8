/*
 * Builds the OpenSSL function table once and hands it out: Load takes the linked functions'
 * addresses on Windows, or elsewhere resolves each function by its name from the shared library
 * and keeps the loader's error text.
 */
#include "updater/CryptoApi.h"

#include "updater/AppUpdater.h"

#ifndef Q_OS_WIN
#include "updater/LibraryLoader.h"
#endif

namespace {

struct TLoadedCrypto
{
    TCryptoApi Api;
    QString Error; // empty when every function was found
};

TLoadedCrypto Load()
{
    TLoadedCrypto loaded;
#ifdef Q_OS_WIN
#define MORVEX_CRYPTO_LINKED(member, function) loaded.Api.member = &function;
    MORVEX_CRYPTO_FUNCTIONS(MORVEX_CRYPTO_LINKED)
#undef MORVEX_CRYPTO_LINKED
#else
    TSharedLibrary library(kCryptoLibrary);
#define MORVEX_CRYPTO_RESOLVE(member, function) library.Resolve(loaded.Api.member, #function);
    MORVEX_CRYPTO_FUNCTIONS(MORVEX_CRYPTO_RESOLVE)
#undef MORVEX_CRYPTO_RESOLVE
    loaded.Error = library.Error();
#endif
    return loaded;
}

} // namespace

const TCryptoApi& CryptoApi()
{
    // A failed load is kept as well, so every later call raises the same error without trying
    // again.
    static const TLoadedCrypto loaded = Load();
    if (!loaded.Error.isEmpty())
        throw EUpdaterException(loaded.Error);
    return loaded.Api;
}
