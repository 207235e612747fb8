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
    const QByteArray signature = updater.DownloadText(SignatureURL(updater.UpdateURL));
    return VerifyManifestSignature(updater.ReceivedText(), signature, publicKeyText);
}

TCheckOutcome RunUpdateCheck(TAppUpdater& updater, const QString& publicKeyText,
                             const std::function<void()>& beforeSignature)
{
    TCheckOutcome outcome;
    try {
        updater.CheckForUpdates();
        if (updater.Cancelled()) {
            outcome.Cancelled = true;
            return outcome;
        }
        if (beforeSignature)
            beforeSignature();
        const bool authentic = AuthenticateManifest(updater, publicKeyText);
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
            outcome.Error = CheckMessages::Invalid;
            return outcome;
        }
    } catch (const std::exception& error) {
        outcome.Error = CheckMessages::DownloadError + QStringLiteral("\r\n") + ErrorText(error);
    }
    return outcome;
}
