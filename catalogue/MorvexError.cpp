/*
 * Keeps the message as a QString for display and as a UTF-8 copy for what(). The narrower
 * constructors convert their text and delegate.
 */
#include "catalogue/MorvexError.h"

EMorvexError::EMorvexError(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}

EMorvexError::EMorvexError(const char* message) : EMorvexError(QString::fromUtf8(message)) {}

EMorvexError::EMorvexError(const std::string& message) : EMorvexError(QString::fromStdString(message)) {}

QString ErrorText(const std::exception& error)
{
    // The program's own errors return the stored QString, with no UTF-8 round trip.
    if (const auto* own = dynamic_cast<const EMorvexError*>(&error))
        return own->Message();
    return QString::fromUtf8(error.what());
}
