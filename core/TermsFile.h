#pragma once

#include "catalogue/MorvexError.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class QIODevice;
class TTermsFileSource;

// One glossary entry as text.
struct TTerm
{
    QString Name;
    QString Definition;
};

// Where the definitions of a glossary read from a file are kept: in memory, or left in the
// file (only where the file can stay open while it is replaced; in memory elsewhere).
enum class TTermsKeeping : quint8
{
    InMemory,
    InFile
};

// The glossary table indexed by term number. Only numbers that occur are stored, so a file
// with one large number costs no more than one with a small number; numbers that do not
// occur read as an empty entry.
//
// The definitions are most of a glossary's bytes and are read one at a time (when a term is
// shown), so they are kept as the file's 8-bit code page bytes, one after the other in one
// buffer, and decoded when asked for: half the memory of holding them as text. A definition
// the code page cannot hold (only a program can store one) is kept as text beside them. The
// names are kept the same way in a buffer of their own. A table read with
// TTermsKeeping::InFile keeps no bytes of the definitions it read, only where they are in the
// file, and reads them from it again when asked for.
class TTermTable
{
public:
    class TEntries;

    void Clear();
    // Makes sure the number has an entry and sets both strings.
    void StoreTerm(quint64 number, const QString& name, const QString& definition);
    // A copy of the entry, decoded; an empty one for a number not stored.
    TTerm Term(quint64 number) const;
    // The entries in ascending number order, each decoded when it is reached. Iterating
    // decodes every definition: a loop that needs the names only uses Count and NameAt.
    TEntries Entries() const;
    // The number of entries stored, and the number and the name of the index-th of them in
    // ascending number order, without decoding a definition.
    qsizetype Count() const { return qsizetype(FEntries.size()); }
    quint64 NumberAt(qsizetype index) const { return FEntries[size_t(index)].Number; }
    QString NameAt(qsizetype index) const { return NameOf(FEntries[size_t(index)]); }
    // The same into name, reusing its buffer: for loops over many names.
    void ReadNameAt(qsizetype index, QString& name) const;
    bool HasNameAt(qsizetype index) const { return FEntries[size_t(index)].NameLength != 0; }
    // The name of a number's entry, without decoding its definition; empty for a number not
    // stored.
    QString NameOf(quint64 number) const;
    // One more than the largest number stored (0 when empty): the size the table has.
    // The largest 64-bit number has no successor; a table holding it reports that number.
    quint64 Size() const;

private:
    friend void ReadTerms(QIODevice& stream, TTermTable& table, TTermsKeeping keeping);

    // A name or a definition held as text rather than bytes has this length.
    static constexpr qint32 kText = -1;
    // The start of a definition left in the file carries this bit beside its offset there.
    static constexpr qsizetype kInFile = qsizetype(1) << 62;
    struct TEntry
    {
        quint64 Number = 0;
        qsizetype NameStart = 0;
        qsizetype DefinitionStart = 0;
        qint32 NameLength = 0;       // or kText
        qint32 DefinitionLength = 0; // or kText
        // For a definition left in the file, a check of its bytes there: the file may be
        // written over in place while the table reads from it (re-saved unchanged, it still
        // reads the same; changed, the definition reads as empty rather than as other text).
        quint32 Check = 0;
    };

    const TEntry* Find(quint64 number) const;
    QString NameOf(const TEntry& entry) const;
    QString DefinitionOf(const TEntry& entry) const;
    void SetName(TEntry& entry, const QString& name);
    void SetDefinition(TEntry& entry, const QString& definition);
    void ForgetName(const TEntry& entry);
    void ForgetDefinition(const TEntry& entry);
    // Drops the bytes of replaced names and definitions once they outweigh the live ones.
    void CompactIfWasteful();

    std::vector<TEntry> FEntries; // ascending numbers, each once
    QByteArray FBytes;            // the definitions' code page bytes
    qsizetype FDeadBytes = 0;     // bytes of FBytes no entry refers to any more
    QByteArray FNames;            // the names' code page bytes
    qsizetype FDeadNameBytes = 0; // bytes of FNames no entry refers to any more
    std::map<quint64, QString> FTextDefinitions;
    std::map<quint64, QString> FTextNames;
    std::shared_ptr<const TTermsFileSource> FSource; // the file of the definitions left in it
};

// The entries of a table in ascending number order, as (number, term) pairs decoded one at a
// time; valid while the table is unchanged.
class TTermTable::TEntries
{
public:
    using value_type = std::pair<quint64, TTerm>;

    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TEntries::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        // What -> reaches: the decoded pair, held for the length of the expression.
        struct TArrow
        {
            value_type Pair;
            const value_type* operator->() const { return &Pair; }
        };

        const_iterator() = default;
        const_iterator(const TTermTable* table, size_t index) : FTable(table), FIndex(index) {}
        value_type operator*() const;
        TArrow operator->() const { return {**this}; }
        const_iterator& operator++()
        {
            ++FIndex;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator before = *this;
            ++FIndex;
            return before;
        }
        bool operator==(const const_iterator& other) const { return FIndex == other.FIndex; }

    private:
        const TTermTable* FTable = nullptr;
        size_t FIndex = 0;
    };
    using iterator = const_iterator;

    explicit TEntries(const TTermTable& table) : FTable(&table) {}
    const_iterator begin() const { return {FTable, 0}; }
    const_iterator end() const { return {FTable, FTable->FEntries.size()}; }
    std::size_t size() const { return FTable->FEntries.size(); }
    bool empty() const { return FTable->FEntries.empty(); }
    bool contains(quint64 number) const { return FTable->Find(number) != nullptr; }

private:
    const TTermTable* FTable;
};

inline TTermTable::TEntries TTermTable::Entries() const
{
    return TEntries(*this);
}

// A number field that is not a non-negative decimal integer, a field too long to be a term,
// a stream that cannot be read, or a table that cannot be written in the file layout.
class ETermsFormatError : public EMorvexError
{
public:
    using EMorvexError::EMorvexError;
};

inline constexpr const char* kUnableToOpenTerms = "Unable to open data file. Please re-install the application.";
inline constexpr const char* kUnableToReadTerms = "Unable to read data file. Please re-install the application.";

// Size of the pieces the glossary is read in.
inline constexpr int kTermsPieceSize = 500;
// No term or definition comes near this; a longer field means the file is not a glossary.
inline constexpr qsizetype kMaxTermsFieldLength = 16 * 1024 * 1024;

// Reads the whole glossary stream into table (emptied first), in 500-byte pieces.
// Throws ETermsFormatError for a malformed number field, an overlong field or a read
// failure; the table is then left empty, so no half-read glossary is shown. With InFile and
// a stream that is a file, the definitions stay in the file: a definition the file no longer
// holds as it was read (the file written over in place) then reads as empty.
void ReadTerms(QIODevice& stream, TTermTable& table, TTermsKeeping keeping = TTermsKeeping::InMemory);
// Writes the table in the file layout, in ascending number order. Throws ETermsFormatError
// when a text holds the field separator or a character outside Windows-1252, or when the
// stream refuses the bytes.
void WriteTerms(QIODevice& stream, const TTermTable& table);

// The readable source of the shipped glossary (data/terms.txt), UTF-8:
//   # comment                   (a line whose first character is '#')
//   @12 Term name               (starts term 12; the name runs to the end of the line)
//   definition text ...         (following lines up to the next '@' line)
// Definition lines are trimmed and joined by one space; blank lines only separate. Escapes
// in names and definitions: "\n" a line break (CR LF; the next line joins without a space),
// "\\" a backslash, "\@" and "\#" the character (needed at the start of a line), "\xHH" the
// code page byte HH (for spaces that trimming would lose, tabs and control characters).
class ETermsSourceError : public EMorvexError
{
public:
    using EMorvexError::EMorvexError;
};

// Largest term number the source accepts: the settings store keeps the selected term's
// number as a 32-bit integer.
inline constexpr quint64 kMaxSourceTermNumber = 2147483647;

// Parses source text into a table. Refuses, with the line number in the message: text that
// is not UTF-8, text outside Windows-1252, the field separator, unknown escapes, text
// before the first term, malformed or zero or too large numbers, a number used twice, an
// empty term or definition, and a term name used twice (ignoring case).
TTermTable ParseTermsSource(const QByteArray& utf8, const QString& sourceName);
// The source text of a table; parsing it gives the same table, so a dump built again is
// byte-identical.
QByteArray FormatTermsSource(const TTermTable& table);
