#pragma once

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

// The base of every error the program raises itself. It carries its message as the text
// shown to the user; what() gives the same text in UTF-8 for code that only sees
// std::exception.
class EMorvexError : public std::runtime_error
{
public:
    explicit EMorvexError(const QString& message);
    // A message in UTF-8.
    explicit EMorvexError(const char* message);
    explicit EMorvexError(const std::string& message);
    const QString& Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};

// The text to show for any error: our own errors give their message, others what() read
// as UTF-8 (the standard library and Qt write ASCII or UTF-8 there).
QString ErrorText(const std::exception& error);
