/*
 * Qt Test cases for the glossary format: a binary file of groups of number, name and definition
 * fields, each field closed by a 0x01 byte, and a plain text source that builds into that file.
 * The helpers in the anonymous namespace read bytes into a TTermTable through ReadTerms, either
 * from a buffer or with the definitions left in a temporary file, write a table back with
 * WriteTerms, and render a table as text so a failed comparison shows what differs. Each _data
 * function feeds rows to the test of the same name. The cases cover reading, storing, writing,
 * case-blind character search, parsing and dumping the source format, the glossary shipped beside
 * the built program, and the command-line tool. Several tests chain read, dump, parse and write,
 * and require the result to equal the starting bytes byte for byte.
 */
#include "catalogue/Win1252.h"
#include "core/FastStrings.h"
#include "core/TermsFile.h"
#include "tests/TestFiles.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A table written out as "number|name|definition" lines, so a failed comparison shows
// what differs.
QString Render(const TTermTable& table)
{
    QStringList lines;
    // Entries are visited in the table's own order, which the expected strings show to be
    // ascending by number, whatever order the file gave them.
    for (const auto& [number, term] : table.Entries())
        lines << QStringLiteral("%1|%2|%3").arg(number).arg(term.Name, term.Definition);
    return lines.join(u'\n');
}

// Reads with the default keeping from an in-memory buffer. The buffer must be opened first,
// because ReadTerms throws on a device that is not open.
TTermTable Read(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TTermTable table;
    ReadTerms(buffer, table);
    return table;
}

// The same bytes read from a file, its definitions left in it.
TTermTable ReadKeptInFile(const QByteArray& bytes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("terms.dat"));
    Bytes::WriteFileOrFail(path, bytes);
    QFile file(path);
    // QVERIFY and QFAIL return without a value, so this table-returning helper records the failure
    // with QTest::qFail instead.
    if (!file.open(QIODevice::ReadOnly))
        QTest::qFail("cannot open the glossary file", __FILE__, __LINE__);
    TTermTable table;
    ReadTerms(file, table, TTermsKeeping::InFile);
    // The table reads the definitions from its own hold on the file, whatever becomes of
    // the file object and its name.
    return table;
}

QByteArray Write(const TTermTable& table)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteTerms(buffer, table);
    return buffer.data();
}

// Hands out at most a few bytes per read, as a pipe or a socket may.
class TTrickleDevice : public QIODevice
{
public:
    // Opened in the constructor so that ReadTerms, which refuses an unopened device, can read it
    // at once.
    explicit TTrickleDevice(QByteArray data) : FData(std::move(data)) { open(QIODevice::ReadOnly); }
    // Sequential, as with a pipe: readers can neither seek nor rely on a total size.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Hands out at most 7 bytes per call, fewer near the end, and 0 once FPos reaches the
        // size. For example, the 36 bytes used below arrive as 7, 7, 7, 7, 7 and 1.
        const qint64 count = std::min<qint64>({maxSize, 7, FData.size() - FPos});
        std::memcpy(data, FData.constData() + FPos, std::size_t(count));
        FPos += count;
        return count;
    }
    // Read-only: every write is reported as an error.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FData;
    // Read position into FData; it only grows, so each byte is handed out once.
    qint64 FPos = 0;
};

// One group of the file layout.
QByteArray Group(const QByteArray& number, const QByteArray& name, const QByteArray& definition)
{
    // Each of the three fields, the last included, is closed by the separator. Rows that need a
    // cut-short group build it by hand instead.
    return number + '\x01' + name + '\x01' + definition + '\x01';
}

} // namespace

// QTest runs each private slot in declaration order. A slot with a _data twin runs once per row
// added there and fetches the columns by name.
class TestTermsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void readTerms_data();
    void readTerms();
    void readTermsAcrossPieces_data();
    void readTermsAcrossPieces();
    void readTermsFromTrickle();
    void readTermsRefusesBadNumber_data();
    void readTermsRefusesBadNumber();
    void readTermsRefusesUnreadable();
    void definitionsLeftInFile_data();
    void definitionsLeftInFile();

    void storeTerm();
    void storeTermNames();
    void writeTerms();
    void writeTermsRefusesUnstorableText_data();
    void writeTermsRefusesUnstorableText();

    void findCharNoCase_data();
    void findCharNoCase();

    void parseSource_data();
    void parseSource();
    void parseSourceRefuses_data();
    void parseSourceRefuses();
    void dumpBuildsBackIdentically_data();
    void dumpBuildsBackIdentically();

    void shippedGlossary();
    void commandLineRoundTrip();
};

void TestTermsFile::initTestCase()
{
    // Test mode points QStandardPaths at separate test locations, so nothing written there touches
    // the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
}

void TestTermsFile::readTerms_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // size is the table's Size(): one past the largest number stored, and 0 when the table is
    // empty.
    QTest::addColumn<quint64>("size");

    QTest::newRow("empty file") << QByteArray() << QString() << quint64(0);
    QTest::newRow("one group") << Group("1", "Beam", "A long member.") << "1|Beam|A long member." << quint64(2);
    // Entries come out ascending whatever order the file has: 5 then 2 renders 2 first, and Size
    // is 5 + 1 = 6.
    QTest::newRow("5 then 2") << Group("5", "Weld", "W.") + Group("2", "Axle", "A.") << "2|Axle|A.\n5|Weld|W."
                              << quint64(6);
    QTest::newRow("3 twice: later wins") << Group("3", "Old", "old text") + Group("3", "New", "new text")
                                         << "3|New|new text" << quint64(4);
    QTest::newRow("any order with repeats: the last of each wins")
        << Group("4", "Gear", "g1") + Group("2", "Axle", "a1") + Group("4", "Gearing", "g2") + Group("1", "Bolt", "b") +
               Group("2", "Axles", "a2")
        << "1|Bolt|b\n2|Axles|a2\n4|Gearing|g2" << quint64(5);
    // Group i gets number i % 3 + 1, and the last group for each number wins. Group 9999 gives
    // number 1, 9997 gives number 2 and 9998 gives number 3, as the expected text reads.
    QByteArray repeats;
    for (int i = 0; i < 10000; ++i)
        repeats += Group(QByteArray::number(i % 3 + 1), "T" + QByteArray::number(i), "D" + QByteArray::number(i));
    QTest::newRow("10,000 groups of three numbers")
        << repeats << "1|T9999|D9999\n2|T9997|D9997\n3|T9998|D9998" << quint64(4);
    // A final group cut off after its name still replaces number 5: its name becomes Late and its
    // definition is empty.
    QTest::newRow("cut-short repeat after a larger number")
        << Group("5", "Weld", "W.") + Group("2", "Axle", "A.") + "5\x01Late\x01"
        << "2|Axle|A.\n5|Late|" << quint64(6);
    QTest::newRow("ends after the term field") << QByteArray("1\x01Gear\x01") << "1|Gear|" << quint64(2);
    // A lone number field with its separator stores an entry with both texts empty, and Size
    // becomes 9 + 1.
    QTest::newRow("ends after the number field") << QByteArray("9\x01") << "9||" << quint64(10);
    // Bytes after the last separator are dropped. The half definition is not kept, but the name
    // before it is.
    QTest::newRow("trailing bytes without separator") << Group("1", "Cam", "C.") + "2\x01Shaft\x01half a defin"
                                                      << "1|Cam|C.\n2|Shaft|" << quint64(3);
    // A cut-short repeat empties both texts of the earlier entry rather than keeping them.
    QTest::newRow("cut-short repeat clears the earlier group") << Group("3", "Old", "old text") + "3\x01"
                                                               << "3||" << quint64(4);
    QTest::newRow("empty fields") << Group("1", "", "") << "1||" << quint64(2);
    QTest::newRow("number 0 is stored") << Group("0", "Zero", "Z.") << "0|Zero|Z." << quint64(1);
    // The number field accepts one leading sign and leading zeros. Minus is accepted on zero,
    // while the refusal rows below reject -3.
    QTest::newRow("plus sign") << Group("+7", "Bolt", "B.") << "7|Bolt|B." << quint64(8);
    QTest::newRow("minus zero is zero") << Group("-0", "Nut", "N.") << "0|Nut|N." << quint64(1);
    QTest::newRow("leading zeros") << Group("007", "Key", "K.") << "7|Key|K." << quint64(8);
    // Only one entry is rendered, although Size passes four billion.
    QTest::newRow("large number stays sparse")
        << Group("4000000000", "Far", "F.") << "4000000000|Far|F." << quint64(4000000001);
    // The number plus one does not fit in 64 bits, so here the expected size equals the number
    // itself.
    QTest::newRow("largest 64-bit number") << Group("18446744073709551615", "Last", "L.")
                                           << "18446744073709551615|Last|L." << quint64(18446744073709551615ULL);
    // Bytes are decoded through the code page, while CR LF pairs and the control byte 0x02 pass
    // through unchanged.
    QTest::newRow("code page text and line breaks")
        << Group("1", "Caf\xE9 \x80", "Line one.\r\nLine two \x96 \x02 end.")
        << QStringLiteral("1|Café €|Line one.\r\nLine two – \x02 end.") << quint64(2);
}

void TestTermsFile::readTerms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QFETCH(quint64, size);
    // Each row is read twice, into memory and with the definitions kept in the file, and both
    // reads must agree.
    const TTermTable table = Read(bytes);
    QCOMPARE(Render(table), expected);
    QCOMPARE(table.Size(), size);
    const TTermTable kept = ReadKeptInFile(bytes);
    QCOMPARE(Render(kept), expected);
    QCOMPARE(kept.Size(), size);
    // The names read by position, one buffer reused, are the names of the entries.
    QString read;
    // Positions 0 to Count() - 1 follow the same ascending order as Entries(), so the map iterator
    // advances in step with i.
    auto term = table.Entries().begin();
    for (qsizetype i = 0; i < table.Count(); ++i, ++term) {
        // ReadNameAt writes into the caller's string, so one buffer can serve every entry.
        table.ReadNameAt(i, read);
        QCOMPARE(read, term->second.Name);
        QCOMPARE(table.NameAt(i), term->second.Name);
        // HasNameAt is false exactly where the name is empty, as in the empty fields rows.
        QCOMPARE(table.HasNameAt(i), !term->second.Name.isEmpty());
    }
}

// The reader takes the file in pieces of 500 bytes; fields and separators that fall on and
// across the piece ends must come out whole.
// What a program stores comes back as it was: text the code page cannot hold, numbers in any
// order, and one entry replaced many times among others (the replaced texts are dropped on
// the way).
void TestTermsFile::storeTerm()
{
    TTermTable table;
    // These characters are outside the code page, and one of them lies beyond the 16-bit range; a
    // stored table must still hold them as text.
    const QString greek = QStringLiteral("\u03A9 \u4E2D \U0001F527");
    table.StoreTerm(3, QStringLiteral("Ohm"), greek);
    table.StoreTerm(1, QStringLiteral("Caf\u00E9"), QStringLiteral("\u20AC and \u2013"));
    table.StoreTerm(2, QStringLiteral("Spanner"), QString());
    QCOMPARE(Render(table), QStringLiteral("1|Caf\u00E9|\u20AC and \u2013\n2|Spanner|\n3|Ohm|") + greek);
    QCOMPARE(table.Term(3).Definition, greek);
    // A number never stored reads as an entry with empty texts, not as an error.
    QCOMPARE(table.Term(7).Name, QString());

    QString last;
    // Number 2 is replaced 2000 times between two other entries. Its definitions switch between
    // code page text and text outside it.
    for (int round = 0; round < 2000; ++round) {
        // Round 1999 has 1999 % 3 == 1, so the last definition carries no Greek text and is eight
        // copies of Revision 1999.
        last = QStringLiteral("Revision %1 ").arg(round).repeated(8) + (round % 3 == 0 ? greek : QString());
        table.StoreTerm(2, QStringLiteral("Spanner %1").arg(round), last);
    }
    QCOMPARE(table.Term(2).Definition, last);
    QCOMPARE(table.Term(2).Name, QStringLiteral("Spanner 1999"));
    QCOMPARE(table.Term(1).Definition, QStringLiteral("\u20AC and \u2013"));
    QCOMPARE(table.Term(3).Definition, greek);
    // Replacing never adds entries: the table still holds three, and position 1 is number 2.
    QCOMPARE(table.Count(), qsizetype(3));
    QCOMPARE(table.NumberAt(1), quint64(2));
    QCOMPARE(table.NameAt(1), QStringLiteral("Spanner 1999"));
}

// Names are kept like the definitions: as code page bytes, or as text when the code page
// cannot hold them; a name replaced many times leaves the others as they were.
void TestTermsFile::storeTermNames()
{
    // Starts from a table read from bytes, so stored names mix with names that came from a file.
    TTermTable table = Read(Group("1", "Caf\xE9", "C.") + Group("2", "Axle", "A.") + Group("3", "Bolt", "B."));
    const QString omega = QStringLiteral("Ohm \u03A9");
    QString last;
    // At round 1500, number 4 is added with a name outside the code page, partway through the
    // replacements of number 2. Round 2999 has 2999 % 5 == 4, so the final name of number 2 has no
    // omega.
    for (int round = 0; round < 3000; ++round) {
        last = QStringLiteral("Name %1 ").arg(round).repeated(4) + (round % 5 == 0 ? omega : QString());
        table.StoreTerm(2, last, QStringLiteral("Definition %1").arg(round));
        if (round == 1500)
            table.StoreTerm(4, omega, QStringLiteral("\u20AC"));
    }
    QCOMPARE(table.NameOf(2), last);
    QCOMPARE(Render(table),
             QStringLiteral("1|Caf\u00E9|C.\n2|%1|Definition 2999\n3|Bolt|B.\n4|%2|\u20AC").arg(last, omega));
    QCOMPARE(table.Count(), qsizetype(4));
    const QStringList names = {QStringLiteral("Caf\u00E9"), last, QStringLiteral("Bolt"), omega};
    for (qsizetype i = 0; i < table.Count(); ++i) {
        QCOMPARE(table.NameAt(i), names[i]);
        QCOMPARE(table.NameOf(table.NumberAt(i)), names[i]);
        // The buffer starts longer than any name, so a result that only overwrote its start would
        // fail the check.
        QString read = QStringLiteral("a longer text the name is read over");
        table.ReadNameAt(i, read);
        QCOMPARE(read, names[i]);
        QVERIFY(table.HasNameAt(i));
    }
    // A name outside the code page replaced by one inside it must read back as the new name.
    table.StoreTerm(4, QStringLiteral("Ohm"), QStringLiteral("\u20AC"));
    QCOMPARE(table.NameOf(4), QStringLiteral("Ohm"));
    // An absent number has an empty name.
    QCOMPARE(table.NameOf(5), QString());
}

void TestTermsFile::readTermsAcrossPieces_data()
{
    // definitionLength sets where the first group's closing separator falls. trailerLength appends
    // that many x bytes with no separator after the last group.
    QTest::addColumn<int>("definitionLength");
    QTest::addColumn<int>("trailerLength");

    // The first group's definition ends with its separator at byte 5 + length + 1.
    QTest::newRow("separator is the last byte of a piece") << 494 << 0;
    // The bytes 1, separator, Tt and separator take offsets 0 to 4, so the definition's separator
    // sits at offset 5 + length. A length of 494 puts it at 499, the last byte of the first piece;
    // 495 puts it at 500 and 496 at 501.
    QTest::newRow("separator is the first byte of the next piece") << 495 << 0;
    QTest::newRow("separator just after a piece starts") << 496 << 0;
    // A 1200-byte definition runs from offset 5 to offset 1204, so it touches the first three
    // pieces.
    QTest::newRow("definition spans three pieces") << 1200 << 0;
    QTest::newRow("file of exactly 500 bytes") << 494 - 9 << 0;
    QTest::newRow("file of exactly 1000 bytes") << 1000 - 5 - 1 - 9 << 0;
    QTest::newRow("trailing bytes end exactly on a piece") << 1000 - 5 - 1 - 9 - 7 << 7;
}

void TestTermsFile::readTermsAcrossPieces()
{
    QFETCH(int, definitionLength);
    QFETCH(int, trailerLength);
    QByteArray definition(definitionLength, 'd');
    // Distinct first and last bytes make a definition that lost or gained a byte at either end
    // fail the comparison.
    definition[0] = 'D';
    definition[definitionLength - 1] = 'E';
    // The trailer has no separator, so it is dropped as an unfinished field and the table keeps
    // two entries.
    const QByteArray bytes = Group("1", "Tt", definition) + Group("2", "Uu", "v") + QByteArray(trailerLength, 'x');

    // The same checks run on the buffered read and on the read that leaves the definitions in the
    // file.
    for (const TTermTable& table : {Read(bytes), ReadKeptInFile(bytes)}) {
        QCOMPARE(table.Entries().size(), std::size_t(2));
        QCOMPARE(table.Term(1).Name, QStringLiteral("Tt"));
        // The definition is plain ASCII, so fromLatin1 gives the same text that code page decoding
        // yields.
        QCOMPARE(table.Term(1).Definition, QString::fromLatin1(definition));
        QCOMPARE(table.Term(2).Name, QStringLiteral("Uu"));
        QCOMPARE(table.Term(2).Definition, QStringLiteral("v"));
    }
}

// A glossary whose definitions were left in its file: what becomes of the file afterwards.
void TestTermsFile::definitionsLeftInFile_data()
{
    // change names what is done to the file after it was read and closed; expected is the rendered
    // table afterwards.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");

    const QString read = QStringLiteral("1|Beam|A long member.\n2|Cam|C \u20AC.\n3|Gear|Toothed.");
    QTest::newRow("left alone") << "none" << read;
    // An update renames the new file over the old one, then reads it again: until then the
    // table shows what it read.
    QTest::newRow("renamed over") << "rename" << read;
    QTest::newRow("removed") << "remove" << read;
#ifdef Q_OS_WIN
    // The definitions stay in memory there.
    QTest::newRow("written over in place") << "overwrite" << read;
#else
    // Offsets into other text would show parts of other definitions: nothing is shown.
    QTest::newRow("written over in place") << "overwrite" << QStringLiteral("1|Beam|\n2|Cam|\n3|Gear|");
    // Only the definitions whose bytes are still where they were are shown.
    QTest::newRow("written over in place, the first definition kept")
        << "overwrite-partly" << QStringLiteral("1|Beam|A long member.\n2|Cam|\n3|Gear|");
#endif
    // Saved again unchanged (a new modification time): nothing to hide.
    QTest::newRow("saved again unchanged") << "resave" << read;
    // What the program stores is its own, whatever becomes of the file.
    QTest::newRow("stored, then written over")
        << "store" << QStringLiteral("1|Beam|Stored \u03A9.\n2|Cam|Stored too.\n3|Gear|Toothed.");
}

void TestTermsFile::definitionsLeftInFile()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("terms.dat"));
    QVERIFY(Bytes::WriteFile(path, Group("1", "Beam", "A long member.") + Group("2", "Cam", "C \x80.") +
                                       Group("3", "Gear", "Toothed.")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    TTermTable table;
    // The QFile is closed right after the read, which shows that the table does not depend on this
    // object staying open.
    ReadTerms(file, table, TTermsKeeping::InFile);
    file.close();

    // The replacement content has other texts and other lengths, so offsets kept from the first
    // file would land in different bytes.
    const QByteArray other = Group("1", "Axle", "Another text, longer than the first one.") + Group("2", "Bolt", "B.");
    if (change == u"rename") {
        // Written under another name and then renamed over the path, as an update does.
        const QString next = folder.filePath(QStringLiteral("terms.new"));
        QVERIFY(Bytes::WriteFile(next, other));
        // QFile::rename fails when the target exists, so the old file is removed first.
        QFile::remove(path);
        QVERIFY(QFile::rename(next, path));
    } else if (change == u"remove") {
        QVERIFY(QFile::remove(path));
    } else if (change == u"overwrite") {
        QTest::qWait(20); // a later modification time on file systems that keep coarse ones
        QVERIFY(Bytes::WriteFile(path, other));
    } else if (change == u"overwrite-partly") {
        QTest::qWait(20);
        // Cam's definition grows by two bytes. Beam's definition stays where it was, while Gear's
        // moves.
        QVERIFY(Bytes::WriteFile(path, Group("1", "Beam", "A long member.") + Group("2", "Cam", "Other.") +
                                           Group("3", "Gear", "Toothed.")));
    } else if (change == u"resave") {
        QTest::qWait(20);
        // Rewriting the same bytes changes only the modification time.
        QVERIFY(Bytes::WriteFile(path, Bytes::ReadFile(path)));
    } else if (change == u"store") {
        // Numbers 1 and 2 are stored before the file is overwritten with 200 x bytes, and number 3
        // after. Stored text must survive in both orders.
        table.StoreTerm(1, QStringLiteral("Beam"), QStringLiteral("Stored \u03A9."));
        table.StoreTerm(2, QStringLiteral("Cam"), QStringLiteral("Stored too."));
        QTest::qWait(20);
        QVERIFY(Bytes::WriteFile(path, QByteArray(200, 'x')));
        table.StoreTerm(3, QStringLiteral("Gear"), QStringLiteral("Toothed."));
    }
    QCOMPARE(Render(table), expected);
    // A copy reads the same.
    const TTermTable copy = table;
    QCOMPARE(Render(copy), expected);
}

// A device that hands out less than was asked for has not necessarily ended.
void TestTermsFile::readTermsFromTrickle()
{
    // Groups of 26 and 10 bytes arrive 7 at a time, so field and separator boundaries fall inside
    // short reads. A reader that stopped at the first short read would lose entries.
    TTrickleDevice device(Group("12", "Torque", "Turning effect.") + Group("3", "Load", "L."));
    TTermTable table;
    ReadTerms(device, table);
    QCOMPARE(Render(table), QStringLiteral("3|Load|L.\n12|Torque|Turning effect."));
}

void TestTermsFile::readTermsRefusesBadNumber_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("position");

    // position holds the 1-based index of the group. Rows that check only the index leave the
    // offset in the message unchecked.
    QTest::newRow("negative") << Group("-3", "T", "D") << "\"-3\""
                              << "term 1 (at offset 0)";
    QTest::newRow("empty") << Group("", "T", "D") << "\"\""
                           << "term 1 (at offset 0)";
    QTest::newRow("trailing letter") << Group("12a", "T", "D") << "\"12a\""
                                     << "term 1";
    QTest::newRow("sign alone") << Group("+", "T", "D") << "\"+\""
                                << "term 1";
    QTest::newRow("two signs") << Group("+-1", "T", "D") << "\"+-1\""
                               << "term 1";
    QTest::newRow("leading space") << Group(" 7", "T", "D") << "\" 7\""
                                   << "term 1";
    QTest::newRow("trailing space") << Group("7 ", "T", "D") << "\"7 \""
                                    << "term 1";
    QTest::newRow("hexadecimal") << Group("$1F", "T", "D") << "\"$1F\""
                                 << "term 1";
    QTest::newRow("decimal point") << Group("1.0", "T", "D") << "\"1.0\""
                                   << "term 1";
    // The byte decodes to a superscript two, a digit to Unicode, yet it is refused as a number.
    QTest::newRow("superscript digit") << Group("\xB2", "T", "D") << QStringLiteral("\"²\"") << "term 1";
    // One more than the largest 64-bit number accepted in the reading rows, so overflow is
    // refused.
    QTest::newRow("beyond 64 bits") << Group("18446744073709551616", "T", "D") << "\"18446744073709551616\""
                                    << "term 1";
    // The first group takes 1 + 1 + 2 + 1 + 2 + 1 = 8 bytes, so the bad number starts at offset 8.
    QTest::newRow("in the second group") << Group("1", "Ab", "Cd") + Group("x", "T", "D") << "\"x\""
                                         << "term 2 (at offset 8)";
    // Fields are assigned by position. 1, Gear and Def make term 1, so Shaft lands in term 2's
    // number field.
    QTest::newRow("a term's text read as a number") << QByteArray("1\x01Gear\x01"
                                                                  "Def\x01Shaft\x01")
                                                    << "\"Shaft\""
                                                    << "term 2";
}

void TestTermsFile::readTermsRefusesBadNumber()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, field);
    QFETCH(QString, position);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TTermTable table;
    // A stale entry is stored first. After a refused read the table must be empty, holding neither
    // old entries nor groups read before the bad one.
    table.StoreTerm(1, QStringLiteral("Stale"), QStringLiteral("From an earlier load."));
    try {
        ReadTerms(buffer, table);
        QFAIL("a malformed number field was accepted");
    } catch (const ETermsFormatError& error) {
        // The message must name the field, quote its text and say which term holds it.
        const QString message = QString::fromStdString(error.what());
        QVERIFY2(message.contains(QStringLiteral("number field")), qPrintable(message));
        QVERIFY2(message.contains(field), qPrintable(message));
        QVERIFY2(message.contains(position), qPrintable(message));
    }
    QVERIFY(table.Entries().empty());
}

void TestTermsFile::readTermsRefusesUnreadable()
{
    // The buffer is never opened, so reading must throw rather than yield an empty table.
    QBuffer closed;
    TTermTable table;
    QVERIFY_THROWS_EXCEPTION(ETermsFormatError, ReadTerms(closed, table));
}

void TestTermsFile::writeTerms()
{
    TTermTable table;
    // Stored out of order, with text the code page holds, a CR LF kept as is, and an empty
    // definition.
    table.StoreTerm(5, QStringLiteral("Weld"), QStringLiteral("Fused joint.\r\nSecond line."));
    table.StoreTerm(2, QStringLiteral("Café €"), QStringLiteral("–"));
    table.StoreTerm(4000000000, QStringLiteral("Far"), QString());
    // Output is ascending by number, each text is encoded to code page bytes, and the empty
    // definition is still closed by its separator.
    const QByteArray expected = Group("2", "Caf\xE9 \x80", "\x96") +
                                Group("5", "Weld", "Fused joint.\r\nSecond line.") + Group("4000000000", "Far", "");
    const QByteArray bytes = Write(table);
    QCOMPARE(bytes, expected);
    // Reading the written bytes back must give the stored table.
    QCOMPARE(Render(Read(bytes)), Render(table));
}

void TestTermsFile::writeTermsRefusesUnstorableText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("definition");
    // A name or definition that contains the separator, or a character the code page cannot
    // encode, cannot be written as a group.
    QTest::newRow("separator in the name") << QStringLiteral("A\x01"
                                                             "B")
                                           << QStringLiteral("D");
    QTest::newRow("separator in the definition") << QStringLiteral("A") << QStringLiteral("D\x01");
    QTest::newRow("outside the code page") << QStringLiteral("Ohm") << QStringLiteral("Symbol Ω.");
}

void TestTermsFile::writeTermsRefusesUnstorableText()
{
    QFETCH(QString, name);
    QFETCH(QString, definition);
    TTermTable table;
    table.StoreTerm(1, name, definition);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY_THROWS_EXCEPTION(ETermsFormatError, WriteTerms(buffer, table));
    // No bytes may reach the device, so a refused table leaves no partial output.
    QVERIFY(buffer.data().isEmpty());
}

void TestTermsFile::findCharNoCase_data()
{
    // Positions are 1-based, and an expected value of 0 means no match.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("ch");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");

    QTest::newRow("same case") << "abc" << QChar(u'b') << 1 << 2;
    QTest::newRow("lower finds upper") << "ABC" << QChar(u'b') << 1 << 2;
    QTest::newRow("upper finds lower") << "abc" << QChar(u'C') << 1 << 3;
    QTest::newRow("from a later start") << "abcabc" << QChar(u'a') << 2 << 4;
    QTest::newRow("start on the match") << "abcabc" << QChar(u'a') << 4 << 4;
    // A start of 0 or below is treated as 1, and a start one past the length finds nothing.
    QTest::newRow("start 0 counts as 1") << "abc" << QChar(u'a') << 0 << 1;
    QTest::newRow("negative start counts as 1") << "abc" << QChar(u'a') << -5 << 1;
    QTest::newRow("start on the last character") << "abc" << QChar(u'c') << 3 << 3;
    QTest::newRow("start beyond the end") << "abc" << QChar(u'c') << 4 << 0;
    QTest::newRow("empty text") << "" << QChar(u'a') << 1 << 0;
    QTest::newRow("absent") << "abc" << QChar(u'z') << 1 << 0;
    QTest::newRow("separator byte") << "ab\x01"
                                       "c\x01"
                                    << QChar(u'\x01') << 1 << 3;
    // Starting at 2 skips the A, and the separator at position 2 does not match either case of a.
    QTest::newRow("separator is no letter") << "A\x01" << QChar(u'a') << 2 << 0;
    QTest::newRow("accented letters") << "caf\u00C9" << QChar(u'\u00E9') << 1 << 4;
    // Case pairs follow the code page. Both letters of each pair in these rows can be encoded, so
    // each letter finds the other.
    QTest::newRow("y diaeresis and its capital in 0x9F") << "\u0178" << QChar(u'\u00FF') << 1 << 1;
    QTest::newRow("s caron") << "\u0161" << QChar(u'\u0160') << 1 << 1;
    QTest::newRow("oe ligature") << "\u0152" << QChar(u'\u0153') << 1 << 1;
    // Micro sign and capital mu are not a pair here, so neither finds the other. Sharp s likewise
    // matches only itself, not SS.
    QTest::newRow("micro sign has no capital in the code page") << "\u039C" << QChar(u'\u00B5') << 1 << 0;
    QTest::newRow("micro sign finds itself") << "x\u00B5" << QChar(u'\u00B5') << 1 << 2;
    QTest::newRow("sharp s stays") << "SS\u00DF" << QChar(u'\u00DF') << 1 << 3;
    // Characters outside the code page get no case folding: dotless i does not find I, while a
    // character outside the code page still finds itself.
    QTest::newRow("dotless i is outside the code page") << "I" << QChar(u'\u0131') << 1 << 0;
    QTest::newRow("divide sign is no letter") << "\u00D7" << QChar(u'\u00F7') << 1 << 0;
    QTest::newRow("outside the code page finds itself") << "a\u2603" << QChar(u'\u2603') << 1 << 2;
}

void TestTermsFile::findCharNoCase()
{
    QFETCH(QString, text);
    QFETCH(QChar, ch);
    QFETCH(int, start);
    QFETCH(int, expected);
    QCOMPARE(FindCharNoCase(text, ch, start), expected);
}

void TestTermsFile::parseSource_data()
{
    // expected renders the parsed table, so each row shows the text that the source rules produce.
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("expected");

    // A line starting with @ and a number opens a term. The rest of that line is its name, and the
    // lines after it form the definition.
    QTest::newRow("one term") << QByteArray("@1 Beam\nA long member.\n") << "1|Beam|A long member.";
    // Each definition line is trimmed at both ends, and the lines are joined with one space.
    QTest::newRow("wrapped and indented lines join with one space")
        << QByteArray("@1 Beam\n  A long\n\tmember   \n   carrying load.\n") << "1|Beam|A long member carrying load.";
    // The CR before each LF is dropped, and so is the space after Beam.
    QTest::newRow("CR LF line ends") << QByteArray("@1 Beam \r\nA long\r\nmember.\r\n") << "1|Beam|A long member.";
    // Lines starting with # and blank lines are skipped, even inside a definition, so the two
    // sentences about the gear join across them.
    QTest::newRow("comments and blank lines")
        << QByteArray("# glossary\n\n@2 Gear\n\nToothed wheel.\n# aside\nMeshes.\n\n@1 Cam\nC.\n")
        << "1|Cam|C.\n2|Gear|Toothed wheel. Meshes.";
    QTest::newRow("tab after the number") << QByteArray("@3\tNut\nN.") << "3|Nut|N.";
    // The two characters \n are an escape for a CR LF pair, and no joining space follows an
    // escaped break.
    QTest::newRow("line break escape") << QByteArray("@1 T\nFirst.\\n\nSecond.\\nThird.\n")
                                       << "1|T|First.\r\nSecond.\r\nThird.";
    // A doubled backslash gives one backslash, \@ and \# give the bare characters, and \x with two
    // hex digits gives that code page byte, decoded as the binary file would be.
    QTest::newRow("other escapes") << QByteArray("@1 A\\\\B\n\\@home \\#1 \\x20x\\x09\\xE9\\x80\n")
                                   << QStringLiteral("1|A\\B|@home #1  x\té€");
    QTest::newRow("UTF-8 text") << QByteArray("@1 Caf\xC3\xA9\n\xE2\x80\x93 \xC2\xB0"
                                              "C\n")
                                << QStringLiteral("1|Café|– °C");
    // A leading UTF-8 byte order mark is skipped.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF@1 T\nD\n") << "1|T|D";
    // Only an @ in the first column opens a term.
    QTest::newRow("indented @ is text") << QByteArray("@1 T\n  @home\n") << "1|T|@home";
    // Source numbers may go up to 2147483647, the largest signed 32-bit value, far below the
    // binary file's 64-bit limit.
    QTest::newRow("largest number") << QByteArray("@2147483647 T\nD\n") << "2147483647|T|D";
}

void TestTermsFile::parseSource()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, expected);
    QCOMPARE(Render(ParseTermsSource(source, QStringLiteral("terms.txt"))), expected);
}

void TestTermsFile::parseSourceRefuses_data()
{
    QTest::addColumn<QByteArray>("source");
    // where is the file:line: prefix the message must start with; the line is the one the error is
    // charged to.
    QTest::addColumn<QString>("where");

    QTest::newRow("text before the first term") << QByteArray("# c\nStray text\n@1 T\nD\n") << "terms.txt:2:";
    QTest::newRow("number 0") << QByteArray("@0 Zero\nD\n") << "terms.txt:1:";
    QTest::newRow("number too large") << QByteArray("@1 T\nD\n@2147483648 Big\nD\n") << "terms.txt:3:";
    QTest::newRow("number far too large") << QByteArray("@99999999999999999999999 Big\nD\n") << "terms.txt:1:";
    QTest::newRow("duplicate number") << QByteArray("@4 A\nD\n@4 B\nD\n") << "terms.txt:3:";
    QTest::newRow("duplicate name ignoring case") << QByteArray("@1 Stress\nD\n@2 STRESS\nD\n") << "terms.txt:3:";
    QTest::newRow("no name") << QByteArray("@1 T\nD\n@3   \nD\n") << "terms.txt:3:";
    QTest::newRow("no definition") << QByteArray("@1 T\n\n# none\n@2 U\nD\n") << "terms.txt:1:";
    QTest::newRow("no definition at the end") << QByteArray("@1 T\nD\n@2 U\n") << "terms.txt:3:";
    QTest::newRow("letters for a number") << QByteArray("@x Foo\nD\n") << "terms.txt:1:";
    // Space or tab must separate the number from the name.
    QTest::newRow("no space after the number") << QByteArray("@12Foo\nD\n") << "terms.txt:1:";
    // The source is UTF-8, but every character must also fit the code page that the binary file
    // uses.
    QTest::newRow("outside Windows-1252") << QByteArray("@1 Ohm\nSymbol \xCE\xA9.\n") << "terms.txt:2:";
    // The separator is refused whether escaped or raw, because in the binary file it would end a
    // field early.
    QTest::newRow("separator escape") << QByteArray("@1 T\nA\\x01B\n") << "terms.txt:2:";
    QTest::newRow("raw separator") << QByteArray("@1 T\x01\nD\n") << "terms.txt:1:";
    // Only the escapes shown in the accepting rows exist: \t is unknown, and \x needs two hex
    // digits.
    QTest::newRow("unknown escape") << QByteArray("@1 T\nA\\tB\n") << "terms.txt:2:";
    QTest::newRow("short hexadecimal escape") << QByteArray("@1 T\nA\\x4\n") << "terms.txt:2:";
    QTest::newRow("backslash at the end") << QByteArray("@1 T\nA\\\n") << "terms.txt:2:";
    // Bytes that are not valid UTF-8 are refused, even though the code page could hold them.
    QTest::newRow("not UTF-8") << QByteArray("@1 T\nD\n@2 Caf\xE9\nD\n") << "terms.txt:3:";
}

void TestTermsFile::parseSourceRefuses()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, where);
    try {
        ParseTermsSource(source, QStringLiteral("terms.txt"));
        QFAIL("faulty source was accepted");
    } catch (const ETermsSourceError& error) {
        const QString message = QString::fromStdString(error.what());
        // Only the location prefix is checked, so the wording after it may change.
        QVERIFY2(message.startsWith(where), qPrintable(message));
    }
}

// Whatever a glossary file holds, its dump builds back into the same bytes, provided every
// term has a name and a definition.
void TestTermsFile::dumpBuildsBackIdentically_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // Every byte value from 2 to 255, leaving out 0 and the separator 1.
    QByteArray everyByte;
    for (int b = 2; b < 256; ++b)
        everyByte += char(b);
    QTest::newRow("plain") << Group("1", "Beam", "A long member.") + Group("20", "Axle", "A.");
    QTest::newRow("every byte in the definition") << Group("1", "T", everyByte);
    QTest::newRow("every byte in the name") << Group("1", everyByte, "D");
    // Leading, trailing and doubled spaces must survive, although the parser trims definition
    // lines. The dump must therefore write them in a form the parser gives back.
    QTest::newRow("spaces at the ends and doubled")
        << Group("1", " Padded name ", "  two  spaces  ") + Group("2", "T", " ");
    QTest::newRow("line breaks") << Group("1", "T", "a\r\nb\r\n\r\nc\r\n") + Group("2", "U", "\r\n") +
                                        Group("3", "V", "\r\n\r\n x \r\n");
    // A CR or an LF standing alone, outside a CR LF pair, must come back as it was.
    QTest::newRow("lone CR and LF") << Group("1", "T", "a\rb\nc\n\r");
    // Text that starts with @, # or a backslash, which the parser would otherwise read as a term,
    // a comment or an escape.
    QTest::newRow("characters that start lines") << Group("1", "@T", "@a\r\n#b\r\n\\c\\");
    QTest::newRow("comment-like name") << Group("1", "# T", "x");
    QTest::newRow("escape-like text") << Group("1", "T", "\\n \\x41 \\\\");
    QTest::newRow("invisible characters") << Group("1", "T",
                                                   "a\xA0"
                                                   "b\xAD"
                                                   "c\x81\x8D\x8F\x90\x9D");
}

void TestTermsFile::dumpBuildsBackIdentically()
{
    QFETCH(QByteArray, bytes);
    // Read, dump to source, parse that source and write it again; the result must equal the
    // starting bytes.
    const QByteArray source = FormatTermsSource(Read(bytes));
    QCOMPARE(Write(ParseTermsSource(source, QStringLiteral("dump"))), bytes);
    // The dump is plain text a diff can show: no control characters besides line ends.
    for (char c : source)
        QVERIFY2(c == '\n' || static_cast<unsigned char>(c) >= 0x20, source.constData());
}

void TestTermsFile::shippedGlossary()
{
    // The glossary shipped beside the built program, found through the build directory that the
    // environment names.
    const QString path = qEnvironmentVariable("MORVEX_BIN_DIR") + QStringLiteral("/terms.dat");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        QFAIL(qPrintable(QStringLiteral("The shipped glossary %1 is missing").arg(path)));
    const QByteArray bytes = file.readAll();
    const TTermTable table = Read(bytes);

    // At least 400 entries, and no number 0, which the source parser would refuse.
    QVERIFY2(table.Entries().size() >= 400, qPrintable(QString::number(table.Entries().size())));
    QVERIFY(!table.Entries().contains(0));
    for (const auto& [number, term] : table.Entries()) {
        // Every name and definition must have non-blank text, as the source format needs for the
        // round trip below.
        QVERIFY2(!term.Name.trimmed().isEmpty(), qPrintable(QString::number(number)));
        QVERIFY2(!term.Definition.trimmed().isEmpty(), qPrintable(term.Name));
    }
    // Dumping and rebuilding the shipped file must reproduce it byte for byte.
    QCOMPARE(Write(ParseTermsSource(FormatTermsSource(table), QStringLiteral("dump"))), bytes);

    // The file beside the program is the one the source in the tree builds.
    QFile source(qEnvironmentVariable("MORVEX_SOURCE_DIR") + QStringLiteral("/data/terms.txt"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    // Building the source kept in the tree must give the shipped bytes, so the two cannot drift
    // apart.
    QCOMPARE(Write(ParseTermsSource(source.readAll(), QStringLiteral("terms.txt"))), bytes);
}

// The tool's two glossary commands, through their real entry point.
void TestTermsFile::commandLineRoundTrip()
{
    // The tool's path is built from the build directory, and without the tool the test is skipped,
    // not failed.
    const QString morvex = Bytes::ProgramFile(qEnvironmentVariable("MORVEX_BIN_DIR"), QStringLiteral("morvex"));
    if (!QFile::exists(morvex))
        QSKIP("the command-line tool is not built");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // Includes a CR LF, code page bytes and a trailing space, each of which the dump and the build
    // must carry through.
    const QByteArray bytes = Group("2", "Gear", "Toothed wheel.\r\nMeshes.") + Group("10", "Caf\xE9", "\x80 ");
    QFile original(dir.filePath(QStringLiteral("original.dat")));
    QVERIFY(original.open(QIODevice::WriteOnly));
    original.write(bytes);
    original.close();

    QProcess dump;
    // dump-terms writes the source to standard output, which is saved as terms.txt for the build
    // step.
    dump.start(morvex, {QStringLiteral("data"), QStringLiteral("dump-terms"), original.fileName()});
    // waitForFinished uses Qt's default timeout of 30 seconds and returns false if the process has
    // not ended by then.
    QVERIFY(dump.waitForFinished());
    QCOMPARE(dump.exitCode(), 0);
    QFile source(dir.filePath(QStringLiteral("terms.txt")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(Bytes::PrintedText(dump.readAllStandardOutput()));
    source.close();

    const QString rebuilt = dir.filePath(QStringLiteral("rebuilt.dat"));
    QProcess build;
    build.start(morvex, {QStringLiteral("data"), QStringLiteral("build-terms"), source.fileName(), QStringLiteral("-o"),
                         rebuilt});
    QVERIFY(build.waitForFinished());
    QCOMPARE(build.exitCode(), 0);
    QFile result(rebuilt);
    QVERIFY(result.open(QIODevice::ReadOnly));
    // The rebuilt file must equal the original bytes exactly.
    QCOMPARE(result.readAll(), bytes);

    // A faulty source is refused with its line and leaves no output behind.
    QVERIFY(source.open(QIODevice::Append));
    // Number 2 is already in the dump, so the parser refuses this appended term as a duplicate.
    source.write("\n@2 Duplicate\nD\n");
    source.close();
    const QString refused = dir.filePath(QStringLiteral("refused.dat"));
    QProcess bad;
    bad.start(morvex, {QStringLiteral("data"), QStringLiteral("build-terms"), source.fileName(), QStringLiteral("-o"),
                       refused});
    QVERIFY(bad.waitForFinished());
    QVERIFY(bad.exitCode() != 0);
    // The error goes to standard error, prefixed with the source file name and line, as in
    // parseSourceRefuses.
    QVERIFY2(bad.readAllStandardError().contains("terms.txt:"), "the message names the source line");
    // A refused build must leave no output file, not even an empty or partial one.
    QVERIFY(!QFile::exists(refused));
}

// Expands to a main that creates a QCoreApplication without a GUI and runs every slot of
// TestTermsFile.
QTEST_GUILESS_MAIN(TestTermsFile)
#include "TestTermsFile.moc"
