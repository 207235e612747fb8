#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class QFile;

// The glossary file a table leaves its definitions in, read again when a term is shown.
// It holds its own handle on the file that was read, so a file put in its place (an update
// renames the new one over it) does not change what the table reads. A file written over
// where it is reads as it is now: the table checks each definition's bytes against those it
// read.
class TTermsFileSource
{
public:
    // A source reading the same file as the open file, or null where a file held open could
    // not be replaced while the program runs (Windows) or the file cannot be held.
    static std::shared_ptr<const TTermsFileSource> Hold(const QFile& file);
    ~TTermsFileSource();
    TTermsFileSource(const TTermsFileSource&) = delete;
    TTermsFileSource& operator=(const TTermsFileSource&) = delete;

    // The length bytes at offset; false when they cannot be read (the file is shorter now,
    // or the read fails).
    bool Read(qint64 offset, qsizetype length, QByteArray& bytes) const;

private:
    struct TState;
    explicit TTermsFileSource(std::unique_ptr<TState> state);
    std::unique_ptr<TState> FState;
};
