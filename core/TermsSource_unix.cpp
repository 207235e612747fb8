/*
 * Keeps a duplicated descriptor on the glossary file that was read, so later reads of definitions
 * reach that same file even after another file is renamed over its path. Hold duplicates the open
 * file's descriptor, Read fetches byte ranges from it at given offsets, and the destructor closes
 * it.
 */
#include "core/TermsSource.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

struct TTermsFileSource::TState
{
    int Handle = -1;
};

std::shared_ptr<const TTermsFileSource> TTermsFileSource::Hold(const QFile& file)
{
    const int handle = file.handle();
    if (handle < 0)
        return nullptr;
    auto state = std::make_unique<TState>();
    // A handle of its own, not inherited by programs started later.
    state->Handle = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (state->Handle < 0)
        return nullptr;
    struct stat held = {};
    // Only a regular file can be read again at arbitrary offsets; anything else is refused.
    if (::fstat(state->Handle, &held) != 0 || !S_ISREG(held.st_mode)) {
        ::close(state->Handle);
        return nullptr;
    }
    return std::shared_ptr<const TTermsFileSource>(new TTermsFileSource(std::move(state)));
}

TTermsFileSource::TTermsFileSource(std::unique_ptr<TState> state) : FState(std::move(state)) {}

TTermsFileSource::~TTermsFileSource()
{
    ::close(FState->Handle);
}

bool TTermsFileSource::Read(qint64 offset, qsizetype length, QByteArray& bytes) const
{
    if (offset < 0 || length < 0)
        return false;
    bytes.resize(length);
    qsizetype done = 0;
    while (done < length) {
        const ssize_t count = ::pread(FState->Handle, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        // A count of zero means end of file: the file is now shorter than the asked range, so the
        // read fails.
        if (count <= 0)
            return false;
        done += qsizetype(count);
    }
    return true;
}
