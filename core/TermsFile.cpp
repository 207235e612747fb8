#include "core/TermsFile.h"

#include "catalogue/Win1252.h"
#include "core/TermsSource.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace {

constexpr char16_t kSeparator = 0x01;

// Accepts an optional sign followed by at least one ASCII digit. A minus sign is only
// accepted on a zero, which is not negative; every other negative number is refused. The
// field is still in the code page, where signs and digits are the bytes of their ASCII
// codes and no other byte decodes to a sign or a digit.
bool ParseTermNumber(QByteArrayView field, quint64& number)
{
    qsizetype i = 0;
    bool negative = false;
    if (!field.isEmpty() && (field[0] == '+' || field[0] == '-')) {
        negative = field[0] == '-';
        ++i;
    }
    if (i == field.size())
        return false;
    quint64 value = 0;
    constexpr quint64 kMax = std::numeric_limits<quint64>::max();
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c < '0' || c > '9')
            return false;
        const quint64 digit = quint64(c - '0');
        if (value > (kMax - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    if (negative && value != 0)
        return false;
    number = value;
    return true;
}

QString Quoted(const QString& field)
{
    constexpr qsizetype kShown = 40;
    QString shown = field.left(kShown);
    for (QChar& c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    }
    return u'"' + shown + (field.size() > kShown ? QStringLiteral("...\"") : QStringLiteral("\""));
}

[[noreturn]] void ThrowBadNumber(const QString& field, qint64 group, qint64 offset)
{
    const QString message = QStringLiteral("Malformed glossary file: the number field of term %1 (at offset %2) "
                                           "reads %3, which is not a non-negative whole number.")
                                .arg(group)
                                .arg(offset)
                                .arg(Quoted(field));
    throw ETermsFormatError(message.toStdString());
}

} // namespace

void TTermTable::Clear()
{
    FEntries.clear();
    FBytes.clear();
    FDeadBytes = 0;
    FNames.clear();
    FDeadNameBytes = 0;
    FTextDefinitions.clear();
    FTextNames.clear();
    FSource.reset();
}

const TTermTable::TEntry* TTermTable::Find(quint64 number) const
{
    const auto it = std::lower_bound(FEntries.begin(), FEntries.end(), number,
                                     [](const TEntry& entry, quint64 n) { return entry.Number < n; });
    return it != FEntries.end() && it->Number == number ? &*it : nullptr;
}

QString TTermTable::NameOf(const TEntry& entry) const
{
    if (entry.NameLength == kText) {
        const auto it = FTextNames.find(entry.Number);
        return it == FTextNames.end() ? QString() : it->second;
    }
    return Win1252::Decode(QByteArrayView(FNames).sliced(entry.NameStart, entry.NameLength));
}

void TTermTable::ReadNameAt(qsizetype index, QString& name) const
{
    const TEntry& entry = FEntries[size_t(index)];
    if (entry.NameLength == kText) {
        name = NameOf(entry);
        return;
    }
    // The code page's characters by byte, taken once from the decoder.
    static const std::array<char16_t, 256> kCharacters = [] {
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString decoded = Win1252::Decode(all);
        std::array<char16_t, 256> characters{};
        for (int b = 0; b < 256; ++b)
            characters[size_t(b)] = decoded[b].unicode();
        return characters;
    }();
    const QByteArrayView bytes = QByteArrayView(FNames).sliced(entry.NameStart, entry.NameLength);
    name.resize(bytes.size());
    QChar* out = name.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(kCharacters[static_cast<unsigned char>(bytes[i])]);
}

namespace {
// A quick check of a definition's bytes (not a digest: it tells a definition from the other
// text a file written over in place may hold at its place).
quint32 DefinitionCheck(QByteArrayView bytes)
{
    quint64 hash = 0x9E3779B97F4A7C15ull ^ quint64(bytes.size());
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    for (; left >= 8; at += 8, left -= 8) {
        quint64 word = 0;
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    quint64 word = 0;
    if (left > 0)
        std::memcpy(&word, at, size_t(left));
    hash = (hash ^ word) * 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 29;
    return quint32(hash);
}
} // namespace

QString TTermTable::DefinitionOf(const TEntry& entry) const
{
    if (entry.DefinitionLength == kText) {
        const auto it = FTextDefinitions.find(entry.Number);
        return it == FTextDefinitions.end() ? QString() : it->second;
    }
    if ((entry.DefinitionStart & kInFile) != 0) {
        QByteArray bytes;
        if (FSource == nullptr || !FSource->Read(entry.DefinitionStart & ~kInFile, entry.DefinitionLength, bytes) ||
            DefinitionCheck(bytes) != entry.Check)
            return QString();
        return Win1252::Decode(bytes);
    }
    return Win1252::Decode(QByteArrayView(FBytes).sliced(entry.DefinitionStart, entry.DefinitionLength));
}

void TTermTable::ForgetName(const TEntry& entry)
{
    if (entry.NameLength == kText)
        FTextNames.erase(entry.Number);
    else
        FDeadNameBytes += entry.NameLength;
}

void TTermTable::ForgetDefinition(const TEntry& entry)
{
    if (entry.DefinitionLength == kText)
        FTextDefinitions.erase(entry.Number);
    else if ((entry.DefinitionStart & kInFile) == 0)
        FDeadBytes += entry.DefinitionLength;
}

namespace {

// Text the code page holds and a 32-bit length counts.
bool FitsBytes(const QString& text)
{
    return text.size() <= std::numeric_limits<qint32>::max() && Win1252::CanEncode(text);
}

} // namespace

void TTermTable::SetName(TEntry& entry, const QString& name)
{
    ForgetName(entry);
    if (FitsBytes(name)) {
        entry.NameStart = FNames.size();
        entry.NameLength = qint32(name.size());
        FNames += Win1252::Encode(name);
    } else {
        entry.NameStart = 0;
        entry.NameLength = kText;
        FTextNames[entry.Number] = name;
    }
}

void TTermTable::SetDefinition(TEntry& entry, const QString& definition)
{
    ForgetDefinition(entry);
    if (FitsBytes(definition)) {
        entry.DefinitionStart = FBytes.size();
        entry.DefinitionLength = qint32(definition.size());
        FBytes += Win1252::Encode(definition);
    } else {
        entry.DefinitionStart = 0;
        entry.DefinitionLength = kText;
        FTextDefinitions[entry.Number] = definition;
    }
}

void TTermTable::CompactIfWasteful()
{
    constexpr qsizetype kTolerated = 64 * 1024;
    if (FDeadBytes > kTolerated && FDeadBytes > FBytes.size() / 2) {
        QByteArray live;
        live.reserve(FBytes.size() - FDeadBytes);
        for (TEntry& entry : FEntries) {
            if (entry.DefinitionLength == kText || (entry.DefinitionStart & kInFile) != 0)
                continue;
            const qsizetype start = live.size();
            live += QByteArrayView(FBytes).sliced(entry.DefinitionStart, entry.DefinitionLength);
            entry.DefinitionStart = start;
        }
        FBytes = std::move(live);
        FDeadBytes = 0;
    }
    if (FDeadNameBytes > kTolerated && FDeadNameBytes > FNames.size() / 2) {
        QByteArray live;
        live.reserve(FNames.size() - FDeadNameBytes);
        for (TEntry& entry : FEntries) {
            if (entry.NameLength == kText)
                continue;
            const qsizetype start = live.size();
            live += QByteArrayView(FNames).sliced(entry.NameStart, entry.NameLength);
            entry.NameStart = start;
        }
        FNames = std::move(live);
        FDeadNameBytes = 0;
    }
}

void TTermTable::StoreTerm(quint64 number, const QString& name, const QString& definition)
{
    // Files are usually written in ascending order, so a new largest number goes straight
    // to the end instead of being inserted.
    auto it = FEntries.end();
    if (!FEntries.empty() && number <= FEntries.back().Number)
        it = std::lower_bound(FEntries.begin(), FEntries.end(), number,
                              [](const TEntry& entry, quint64 n) { return entry.Number < n; });
    if (it == FEntries.end() || it->Number != number)
        it = FEntries.insert(it, TEntry{number, 0, 0, 0, 0});
    SetName(*it, name);
    SetDefinition(*it, definition);
    CompactIfWasteful();
}

TTerm TTermTable::Term(quint64 number) const
{
    const TEntry* entry = Find(number);
    return entry ? TTerm{NameOf(*entry), DefinitionOf(*entry)} : TTerm();
}

QString TTermTable::NameOf(quint64 number) const
{
    const TEntry* entry = Find(number);
    return entry ? NameOf(*entry) : QString();
}

quint64 TTermTable::Size() const
{
    if (FEntries.empty())
        return 0;
    const quint64 largest = FEntries.back().Number;
    return largest == std::numeric_limits<quint64>::max() ? largest : largest + 1;
}

TTermTable::TEntries::value_type TTermTable::TEntries::const_iterator::operator*() const
{
    const TEntry& entry = FTable->FEntries[FIndex];
    return {entry.Number, TTerm{FTable->NameOf(entry), FTable->DefinitionOf(entry)}};
}

void ReadTerms(QIODevice& stream, TTermTable& table, TTermsKeeping keeping)
{
    table.Clear();
    if (!stream.isReadable())
        throw ETermsFormatError(kUnableToReadTerms);
    // The definitions are nearly all of a glossary's bytes and only one is read at a time:
    // left in the file, they cost nothing until a term is shown.
    std::shared_ptr<const TTermsFileSource> source;
    qint64 start = 0;
    if (keeping == TTermsKeeping::InFile && !stream.isSequential()) {
        if (const auto* file = qobject_cast<const QFile*>(&stream)) {
            source = TTermsFileSource::Hold(*file);
            start = stream.pos();
        }
    }

    enum class TState
    {
        Number,
        Term,
        Definition
    };
    TState state = TState::Number;
    qint64 group = 0;
    // The group being read. It is stored when its definition is complete, or at the end when
    // the file cuts it short; the table is only handed out after the whole file is read, so
    // storing once per group leaves it as storing each field in turn would.
    quint64 number = 0;
    qsizetype nameStart = 0; // the group's name in the table's names
    qint32 nameLength = 0;

    // The file's bytes not yet cut into fields start at head; from searched on they have not
    // yet been looked at for a separator. The code page has one byte per character, so a
    // separator byte is a separator character, and the bytes are decoded one field at a
    // time. consumed counts the bytes dropped from the front of the buffer.
    // The buffer holds size bytes; it grows by doubling when a piece does not fit, which only
    // a field longer than a few pieces makes happen.
    qsizetype capacity = 4 * kTermsPieceSize;
    auto buffer = std::make_unique_for_overwrite<char[]>(std::size_t(capacity));
    qsizetype size = 0;
    qsizetype head = 0;
    qsizetype searched = 0;
    qint64 consumed = 0;
    bool atEnd = false;

    // The groups are collected in file order, each definition's bytes appended to the
    // table's buffer as they are, and put in number order once at the end, so that a file in
    // any order costs one sort, not an insertion per group.
    TTermTable loaded;
    std::vector<TTermTable::TEntry>& entries = loaded.FEntries;
    bool ascending = true;
    size_t inOrder = 0; // entries left in order by the last putInOrder
    // A later group with a number already seen replaces the earlier one.
    const auto putInOrder = [&]() {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TTermTable::TEntry& a, const TTermTable::TEntry& b) { return a.Number < b.Number; });
        size_t kept = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i + 1 < entries.size() && entries[i + 1].Number == entries[i].Number) {
                if ((entries[i].DefinitionStart & TTermTable::kInFile) == 0)
                    loaded.FDeadBytes += entries[i].DefinitionLength;
                loaded.FDeadNameBytes += entries[i].NameLength;
                continue;
            }
            entries[kept++] = std::move(entries[i]);
        }
        entries.erase(entries.begin() + qsizetype(kept), entries.end());
        ascending = true;
        inOrder = entries.size();
    };
    // offset: where the definition starts in the file.
    const auto store = [&](QByteArrayView definition, qint64 offset) {
        ascending = ascending && (entries.empty() || entries.back().Number < number);
        // A field is far shorter than 2 GB (kMaxTermsFieldLength).
        if (source && !definition.isEmpty()) {
            entries.push_back({number, nameStart, TTermTable::kInFile | qsizetype(start + offset), nameLength,
                               qint32(definition.size()), DefinitionCheck(definition)});
        } else {
            entries.push_back({number, nameStart, loaded.FBytes.size(), nameLength, qint32(definition.size())});
            loaded.FBytes += definition;
        }
        // A file that repeats numbers would otherwise hold an entry for every group of
        // it (a few bytes of file each): the repeats are dropped whenever the entries have
        // doubled since they were last put in order, which keeps them within twice the
        // terms there are at the cost of one sort more each time.
        if (!ascending && entries.size() >= 2 * inOrder + 4096)
            putInOrder();
    };
    // A file's definitions are nearly all of its bytes: room for them all at once, so the
    // buffer is not copied as it grows (capped, as a device may report any size).
    if (!stream.isSequential() && !source) {
        constexpr qint64 kMostReserved = 256 * 1024 * 1024;
        const qint64 left = stream.size() - stream.pos();
        if (left > 0)
            loaded.FBytes.reserve(qsizetype(std::min(left, kMostReserved)));
    }
    for (;;) {
        const char* const data = buffer.get();
        const auto* found =
            searched < size
                ? static_cast<const char*>(std::memchr(data + searched, kSeparator, std::size_t(size - searched)))
                : nullptr;
        if (!found) {
            if (atEnd)
                break; // what follows the last separator is ignored
            size -= head;
            std::memmove(buffer.get(), buffer.get() + head, std::size_t(size));
            consumed += head;
            head = 0;
            searched = size;
            if (size > kMaxTermsFieldLength)
                throw ETermsFormatError(
                    QStringLiteral("Malformed glossary file: the field at offset %1 is longer than %2 bytes.")
                        .arg(consumed)
                        .arg(kMaxTermsFieldLength)
                        .toStdString());
            // A short read does not end a pipe or socket; only a read that yields nothing does.
            if (size + kTermsPieceSize > capacity) {
                capacity = std::max(2 * capacity, size + kTermsPieceSize);
                auto grown = std::make_unique_for_overwrite<char[]>(std::size_t(capacity));
                std::memcpy(grown.get(), buffer.get(), std::size_t(size));
                buffer = std::move(grown);
            }
            const qint64 count = stream.read(buffer.get() + size, kTermsPieceSize);
            if (count < 0)
                throw ETermsFormatError(kUnableToReadTerms);
            size += count;
            atEnd = count == 0;
            continue;
        }
        const qsizetype end = found - data;
        const QByteArrayView field(data + head, end - head);
        switch (state) {
        case TState::Number:
            ++group;
            if (!ParseTermNumber(field, number))
                ThrowBadNumber(Win1252::Decode(field), group, consumed + head);
            state = TState::Term;
            break;
        case TState::Term:
            nameStart = loaded.FNames.size();
            nameLength = qint32(field.size());
            loaded.FNames += field;
            state = TState::Definition;
            break;
        case TState::Definition:
            store(field, consumed + head);
            nameLength = 0;
            state = TState::Number;
            break;
        }
        head = end + 1;
        searched = head;
    }
    // A group cut short keeps its complete fields.
    if (state == TState::Term) {
        nameLength = 0;
        store({}, 0);
    } else if (state == TState::Definition) {
        store({}, 0);
    }
    if (!ascending)
        putInOrder();
    entries.shrink_to_fit();
    loaded.CompactIfWasteful();
    loaded.FBytes.squeeze();
    loaded.FNames.squeeze();
    loaded.FSource = std::move(source);
    table = std::move(loaded);
}

void WriteTerms(QIODevice& stream, const TTermTable& table)
{
    const auto encode = [](quint64 number, const QString& text) {
        if (text.contains(QChar(kSeparator)) || !Win1252::CanEncode(text))
            throw ETermsFormatError(QStringLiteral("Term %1 holds a character that cannot be written to the "
                                                   "glossary file: %2")
                                        .arg(number)
                                        .arg(Quoted(text))
                                        .toStdString());
        return Win1252::Encode(text);
    };
    QByteArray bytes;
    for (const auto& [number, term] : table.Entries()) {
        bytes += QByteArray::number(number);
        bytes += char(kSeparator);
        bytes += encode(number, term.Name);
        bytes += char(kSeparator);
        bytes += encode(number, term.Definition);
        bytes += char(kSeparator);
    }
    if (stream.write(bytes) != bytes.size())
        throw ETermsFormatError(
            QStringLiteral("Unable to write the glossary: %1").arg(stream.errorString()).toStdString());
}

namespace {

[[noreturn]] void ThrowSource(const QString& sourceName, qsizetype line, const QString& message)
{
    throw ETermsSourceError(QStringLiteral("%1:%2: %3").arg(sourceName).arg(line).arg(message).toStdString());
}

bool IsTrimmed(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

QString TrimmedLine(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && IsTrimmed(line[begin]))
        ++begin;
    while (end > begin && IsTrimmed(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Replaces the escapes of one trimmed source line and checks that the result can be stored.
// endsWithBreak tells whether the line ended with the line break escape.
QString Unescape(const QString& text, const QString& sourceName, qsizetype line, bool& endsWithBreak)
{
    QString out;
    out.reserve(text.size());
    endsWithBreak = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        endsWithBreak = false;
        if (c != u'\\') {
            if (c.unicode() == kSeparator)
                ThrowSource(sourceName, line,
                            QStringLiteral("the character U+0001 separates fields of the glossary "
                                           "file and cannot be part of a text"));
            if (!Win1252::CanEncode(QString(c)))
                ThrowSource(sourceName, line,
                            QStringLiteral("the character %1 (U+%2) does not fit the Windows-1252 code page")
                                .arg(c)
                                .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                .toUpper());
            out += c;
            continue;
        }
        if (++i == text.size())
            ThrowSource(sourceName, line, QStringLiteral("a backslash ends the line; write \\\\ for a backslash"));
        const QChar e = text[i];
        if (e == u'n') {
            out += QStringLiteral("\r\n");
            endsWithBreak = true;
        } else if (e == u'\\' || e == u'@' || e == u'#') {
            out += e;
        } else if (e == u'x') {
            const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                ThrowSource(sourceName, line, QStringLiteral("\\x must be followed by two hexadecimal digits"));
            const char byte = char(high * 16 + low);
            if (byte == char(kSeparator))
                ThrowSource(sourceName, line,
                            QStringLiteral("\\x01 separates fields of the glossary file and cannot "
                                           "be part of a text"));
            out += Win1252::Decode(QByteArrayView(&byte, 1));
            i += 2;
        } else {
            ThrowSource(sourceName, line, QStringLiteral("unknown escape \\%1").arg(e));
        }
    }
    return out;
}

// The five bytes the code page leaves unassigned decode to the C1 controls of the same value.
bool IsUnassignedByte(char16_t c)
{
    return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

// Escapes one line's worth of text so that parsing gives it back: trimmed spaces at either
// end, control characters and the invisible no-break space and soft hyphen, backslashes and a leading '@' or '#' that
// would start a term or a comment.
QString Escape(const QString& text, bool atLineStart)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool edge = i == 0 || i == text.size() - 1;
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c < 0x20 || c == 0x7F || IsUnassignedByte(c) || c == 0xA0 || c == 0xAD || (c == u' ' && edge)) {
            out += QStringLiteral("\\x") + QStringLiteral("%1").arg(int(c), 2, 16, QLatin1Char('0')).toUpper();
        } else if ((c == u'@' || c == u'#') && i == 0 && atLineStart) {
            out += u'\\';
            out += QChar(c);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

struct TSourceTerm
{
    qsizetype Line = 0;
    quint64 Number = 0;
    QString Name;
    QString Definition;
    bool LastEndedWithBreak = false;
};

} // namespace

TTermTable ParseTermsSource(const QByteArray& utf8, const QString& sourceName)
{
    TTermTable table;
    QHash<quint64, qsizetype> numberLines;
    QHash<QString, qsizetype> nameLines;
    std::optional<TSourceTerm> current;

    const auto finish = [&]() {
        if (!current)
            return;
        const TSourceTerm& term = *current;
        if (term.Definition.isEmpty())
            ThrowSource(sourceName, term.Line, QStringLiteral("term %1 has no definition").arg(term.Number));
        table.StoreTerm(term.Number, term.Name, term.Definition);
        current.reset();
    };

    const QList<QByteArray> lines = utf8.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const qsizetype lineNumber = index + 1;
        QByteArrayView bytes = lines[index];
        if (index == 0 && bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString raw = decoder(bytes);
        if (decoder.hasError())
            ThrowSource(sourceName, lineNumber, QStringLiteral("the line is not valid UTF-8"));
        if (raw.startsWith(u'#'))
            continue;
        if (raw.startsWith(u'@')) {
            finish();
            qsizetype i = 1;
            while (i < raw.size() && raw[i] >= u'0' && raw[i] <= u'9')
                ++i;
            const QString digits = raw.mid(1, i - 1);
            if (digits.isEmpty() || (i < raw.size() && raw[i] != u' ' && raw[i] != u'\t'))
                ThrowSource(sourceName, lineNumber,
                            QStringLiteral("a term starts with '@', its number and a space, not \"%1\"").arg(raw));
            bool ok = false;
            const quint64 number = digits.size() <= 10 ? digits.toULongLong(&ok) : 0;
            if (!ok || number > kMaxSourceTermNumber)
                ThrowSource(sourceName, lineNumber,
                            QStringLiteral("term number %1 is larger than %2").arg(digits).arg(kMaxSourceTermNumber));
            if (number == 0)
                ThrowSource(sourceName, lineNumber, QStringLiteral("terms are numbered from 1; 0 cannot be shown"));
            if (const auto it = numberLines.constFind(number); it != numberLines.constEnd())
                ThrowSource(sourceName, lineNumber,
                            QStringLiteral("term number %1 is already used on line %2").arg(number).arg(*it));
            numberLines.insert(number, lineNumber);

            bool endsWithBreak = false;
            const QString name = Unescape(TrimmedLine(raw.mid(i)), sourceName, lineNumber, endsWithBreak);
            if (name.isEmpty())
                ThrowSource(sourceName, lineNumber, QStringLiteral("term %1 has no name").arg(number));
            const QString key = name.toCaseFolded();
            if (const auto it = nameLines.constFind(key); it != nameLines.constEnd())
                ThrowSource(sourceName, lineNumber,
                            QStringLiteral("the term \"%1\" is already defined on line %2").arg(name).arg(*it));
            nameLines.insert(key, lineNumber);
            current = TSourceTerm{lineNumber, number, name, QString(), false};
            continue;
        }
        const QString text = TrimmedLine(raw);
        if (text.isEmpty())
            continue;
        if (!current)
            ThrowSource(sourceName, lineNumber,
                        QStringLiteral("text before the first term; a term starts with "
                                       "'@' and its number"));
        bool endsWithBreak = false;
        const QString piece = Unescape(text, sourceName, lineNumber, endsWithBreak);
        if (!current->Definition.isEmpty() && !current->LastEndedWithBreak)
            current->Definition += u' ';
        current->Definition += piece;
        current->LastEndedWithBreak = endsWithBreak;
    }
    finish();
    return table;
}

QByteArray FormatTermsSource(const TTermTable& table)
{
    QString out;
    bool first = true;
    for (const auto& [number, term] : table.Entries()) {
        if (!first)
            out += u'\n';
        first = false;
        out += QStringLiteral("@%1 %2\n").arg(number).arg(Escape(term.Name, false));
        const QStringList segments = term.Definition.split(QStringLiteral("\r\n"));
        for (qsizetype i = 0; i < segments.size(); ++i) {
            QString line = Escape(segments[i], true);
            if (i + 1 < segments.size())
                line += QStringLiteral("\\n");
            if (!line.isEmpty())
                out += line + u'\n';
        }
    }
    return out.toUtf8();
}
