#pragma once

#include "core/TermsFile.h"

#include <QString>

#include <exception>
#include <memory>
#include <optional>

class QThread;

// What reading a glossary file gave: whether the file could be opened, and then either the
// table or the failure's own text (a malformed number, an overlong field, a read error).
struct TTermsFileResult
{
    bool Opened = false;
    TTermTable Table;
    std::optional<QString> Error;
};

// Reads a glossary file on a thread of its own from construction on, so that its caller can
// build and fill other things meanwhile and take the table where it first needs it. Nothing
// is shown from the thread: the caller reports the result, in its own order.
class TTermsFileReader
{
public:
    // keeping: where the table keeps the definitions (ReadTerms).
    TTermsFileReader(const QString& path, TTermsKeeping keeping);
    // Waits for the thread when the result was never taken.
    ~TTermsFileReader();
    TTermsFileReader(const TTermsFileReader&) = delete;
    TTermsFileReader& operator=(const TTermsFileReader&) = delete;

    // Waits for the read to end and hands over its result; once only. What the read threw
    // other than a format error (out of memory) is thrown here.
    TTermsFileResult Take();

    // The same read on the calling thread.
    static TTermsFileResult Read(const QString& path, TTermsKeeping keeping);

private:
    void Wait();

    std::unique_ptr<TTermsFileResult> FResult;
    std::exception_ptr FFailure;
    QThread* FThread = nullptr;
};
