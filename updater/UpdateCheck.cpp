/*
 * Runs one update check on a TAppUpdater: it downloads the manifest, fetches and verifies its
 * ".sig" signature, then parses and processes it. FailedURL records the address an error should
 * name. Cancellation, checked after each download, returns with no error.
 */
#include "updater/UpdateCheck.h"

#include "updater/AppUpdater.h"
#include "updater/ManifestSignature.h"

#include <exception>

QString SignatureURL(const QString& manifestURL)
{
    return manifestURL + QStringLiteral(".sig");
}

bool AuthenticateManifest(TAppUpdater& updater, const QString& publicKeyText)
{
    // For example, ".../manifest.xml" gives ".../manifest.xml.sig".
    const QByteArray signature = updater.DownloadText(SignatureURL(updater.UpdateURL));
    return VerifyManifestSignature(updater.ReceivedText(), signature, publicKeyText);
}

TCheckOutcome RunUpdateCheck(TAppUpdater& updater, const QString& publicKeyText,
                             const std::function<void()>& beforeSignature)
{
    TCheckOutcome outcome;
    outcome.FailedURL = updater.UpdateURL;
    try {
        updater.CheckForUpdates();
        if (updater.Cancelled()) {
            outcome.Cancelled = true;
            return outcome;
        }
        if (beforeSignature)
            beforeSignature();
        // Set before the fetch, so a transfer exception names the signature's address; restored as
        // soon as the fetch returns.
        outcome.FailedURL = SignatureURL(updater.UpdateURL);
        const bool authentic = AuthenticateManifest(updater, publicKeyText);
        outcome.FailedURL = updater.UpdateURL;
        if (updater.Cancelled()) {
            outcome.Cancelled = true;
            return outcome;
        }
        if (!authentic)
            throw EUpdaterException(CheckMessages::NotAuthentic);
        // Only now is the text looked at; a parse error is reported with the parser's words.
        updater.LoadReceivedManifest();
        try {
            updater.ProcessManifest();
        } catch (const std::exception&) {
            // A processing failure gets a fixed message without the exception's text, and
            // FailedURL stays the manifest's.
            outcome.Error = CheckMessages::Invalid;
            return outcome;
        }
    } catch (const std::exception& error) {
        outcome.Error = CheckMessages::DownloadError + QStringLiteral("\r\n") + ErrorText(error);
    }
    // On success no address is reported.
    if (!outcome.Error)
        outcome.FailedURL.clear();
    return outcome;
}
