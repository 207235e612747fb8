#pragma once

// The check for updates as the update wizard runs it, without the window: fetch the
// manifest, fetch its signature and authenticate it, then work out the applicable updates.
// The wizard and the command-line tool show the same outcome.

#include <QString>

#include <functional>
#include <optional>

class TAppUpdater;

namespace CheckMessages {
// Shown before the reason of a failed transfer, parse or authentication, on its own line.
inline const QString DownloadError = QStringLiteral("Error downloading update information:");
inline const QString NotAuthentic = QStringLiteral("The update information could not be authenticated.");
inline const QString Invalid = QStringLiteral("The update information from the server is invalid.");
inline const QString FileNotAuthentic = QStringLiteral("The update file could not be authenticated.");
} // namespace CheckMessages

// The signature file's address: the manifest's address with ".sig" appended.
QString SignatureURL(const QString& manifestURL);

// Fetches the signature of updater.UpdateURL and verifies updater.ReceivedText (the bytes
// exactly as received, not yet parsed) with it under the public key text. Transfer errors
// and a key text that is not valid are raised.
bool AuthenticateManifest(TAppUpdater& updater, const QString& publicKeyText);

struct TCheckOutcome
{
    bool Cancelled = false;
    // The text the wizard shows on its error page (lines joined by "\r\n"), or none.
    std::optional<QString> Error;
    // With an error: the address whose transfer failed, or the manifest's when what came
    // could not be authenticated or processed.
    QString FailedURL;
};

// CheckForUpdates (the bytes only), AuthenticateManifest, then parsing the authenticated
// bytes and ProcessManifest; afterwards the components' updates tell what applies. beforeSignature runs before the
// signature is fetched (the wizard restarts its progress display there).
TCheckOutcome RunUpdateCheck(TAppUpdater& updater, const QString& publicKeyText,
                             const std::function<void()>& beforeSignature = {});
