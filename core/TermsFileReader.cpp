#include "core/TermsFileReader.h"

#include <QFile>
#include <QThread>

#include <exception>
#include <utility>

TTermsFileResult TTermsFileReader::Read(const QString& path, TTermsKeeping keeping)
{
    TTermsFileResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    result.Opened = true;
    try {
        ReadTerms(file, result.Table, keeping);
    } catch (const ETermsFormatError& error) {
        result.Table.Clear();
        result.Error = ErrorText(error);
    }
    return result;
}

TTermsFileReader::TTermsFileReader(const QString& path, TTermsKeeping keeping)
    : FResult(std::make_unique<TTermsFileResult>())
{
    // The thread writes only the result, which nothing reads before Wait has joined it.
    TTermsFileResult* result = FResult.get();
    std::exception_ptr* failure = &FFailure;
    FThread = QThread::create([result, failure, path, keeping] {
        try {
            *result = Read(path, keeping);
        } catch (...) {
            // Out of memory, say: raised again where the result is taken, as a read on the
            // caller's thread would have raised it.
            *failure = std::current_exception();
        }
    });
    FThread->start();
}

TTermsFileReader::~TTermsFileReader()
{
    Wait();
}

void TTermsFileReader::Wait()
{
    if (FThread == nullptr)
        return;
    FThread->wait();
    delete FThread;
    FThread = nullptr;
}

TTermsFileResult TTermsFileReader::Take()
{
    Wait();
    if (FFailure)
        std::rethrow_exception(std::exchange(FFailure, nullptr));
    TTermsFileResult result = std::move(*FResult);
    *FResult = TTermsFileResult();
    return result;
}
