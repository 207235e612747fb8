#include "core/TermsSource.h"

#include <QFile>

#include <utility>

// A file held open cannot be renamed over, and an update replaces the glossary while the
// program runs: the definitions stay in memory.
struct TTermsFileSource::TState
{};

std::shared_ptr<const TTermsFileSource> TTermsFileSource::Hold(const QFile&)
{
    return nullptr;
}

TTermsFileSource::TTermsFileSource(std::unique_ptr<TState> state) : FState(std::move(state)) {}

TTermsFileSource::~TTermsFileSource() = default;

bool TTermsFileSource::Read(qint64, qsizetype, QByteArray&) const
{
    return false;
}
