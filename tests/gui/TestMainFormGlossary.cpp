// The glossary page: loading terms.dat, the term list, searching, showing and copying a term,
// reloading, and the files that end the program.
#include "app/BandedScrollBarStyle.h"
#include "prefs/prefs.h"
#include "tests/gui/MainFormFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStringListModel>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

using namespace Fixture;

// Qt Test cases for the glossary page of TMainForm. Each case writes its files into a fresh
// temporary directory and starts its own form, and cleanup() takes both down again.
class TestMainFormGlossary : public QObject
{
    Q_OBJECT

private:
    // Made anew in init() for each test, so every case reads only its own units.dat and terms.dat.
    std::unique_ptr<QTemporaryDir> FDir;
    // The form under test. It stays empty until Start() or a test builds it.
    std::unique_ptr<TMainForm> FForm;

    // Each accessor looks up the form's widget by object name on every call, so it still works
    // after the form is replaced.
    QListView* Terms() const { return Child<QListView>(*FForm, "LstTerms"); }
    QLineEdit* Search() const { return Child<QLineEdit>(*FForm, "EditTerm"); }
    QLineEdit* TermLabel() const { return Child<QLineEdit>(*FForm, "LblTerm"); }
    QPlainTextEdit* Memo() const { return Child<QPlainTextEdit>(*FForm, "MemoTerm"); }

    // Writes the standard units next to the given glossary bytes, then starts the form on that
    // directory, since the form reads units.dat from there as well.
    void Start(const QByteArray& terms)
    {
        WriteFile(FDir->filePath(QStringLiteral("units.dat")), UnitsFile(StandardUnits()));
        WriteFile(FDir->filePath(QStringLiteral("terms.dat")), terms);
        FForm = StartForm(FDir->path());
    }

    // A single settings sandbox serves the whole run. termListBeforeFirstPaint() writes and
    // deletes its file directly.
    std::unique_ptr<TSettingsSandbox> FSettings;

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode is switched on before the sandbox is made, so the standard locations the form
        // uses are the test ones.
        QStandardPaths::setTestModeEnabled(true);
        FSettings = std::make_unique<TSettingsSandbox>();
    }

    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
    }

    void cleanup()
    {
        // The form is reset before the directory it was started on.
        FForm.reset();
        FDir.reset();
    }

    // Each row gives the raw terms.dat bytes, the names the list must show in order, the term
    // shown at start with its definition, and the expected size of the term table. A record is a
    // number, a name and a definition, each closed by a 0x01 byte. The size is one more than the
    // largest number read: numbers 5 and 2 give 6, and 4000000000 gives 4000000001.
    void loading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("shownTerm"); // empty: no term shown
        QTest::addColumn<QString>("shownDefinition");
        QTest::addColumn<quint64>("tableSize");

        QTest::newRow("one group") << TermsFile({{"1", "Stress", "Force per area."}}) << QStringList{"Stress"}
                                   << "Stress"
                                   << "Force per area." << quint64(2);
        QTest::newRow("numbers out of order")
            << TermsFile({{"5", "strain", "Relative deformation."}, {"2", "Load", "A force on a structure."}})
            << QStringList{"Load", "strain"} << "Load"
            << "A force on a structure." << quint64(6);
        // Both records carry number 3. Only the second name is listed, so a repeated number
        // overwrites the earlier term instead of adding a row.
        QTest::newRow("later number replaces earlier")
            << TermsFile({{"3", "Old", "Old text."}, {"3", "New", "New text."}}) << QStringList{"New"} << "New"
            << "New text." << quint64(4);
        // The definition field is absent. The term is still listed and shown, with an empty
        // definition.
        QTest::newRow("file ends after the term") << QByteArray("1\x01"
                                                                "Creep\x01")
                                                  << QStringList{"Creep"} << "Creep"
                                                  << "" << quint64(2);
        // The cut-off record "2 Fati" adds no name, but its number still counts: the table size is
        // 3, one more than 2.
        QTest::newRow("trailing bytes ignored") << QByteArray("1\x01"
                                                              "Creep\x01"
                                                              "Slow strain.\x01"
                                                              "2\x01"
                                                              "Fati")
                                                << QStringList{"Creep"} << "Creep"
                                                << "Slow strain." << quint64(3);
        QTest::newRow("empty file") << QByteArray() << QStringList{} << ""
                                    << "" << quint64(0);
        // Aardvark sorts first and has number 0. With it at the head of the list, no term is shown
        // at start, not even Zinc.
        QTest::newRow("number 0 is listed, never shown")
            << TermsFile({{"0", "Aardvark", "Not a term."}, {"1", "Zinc", "A metal."}})
            << QStringList{"Aardvark", "Zinc"} << ""
            << "" << quint64(2);
        // The table is sparse: a large number costs no more than a small one.
        QTest::newRow("large number") << TermsFile({{"4000000000", "Far", "Far away."}}) << QStringList{"Far"} << "Far"
                                      << "Far away." << quint64(4000000001);

        // A file of exactly two 500-byte pieces.
        QByteArray exact = TermsFile({{"1", "Alpha", QByteArray(480, 'a')}, {"2", "Beta", QByteArray()}});
        // The 9 covers "3", "Gamma" and the three 0x01 closers of that record. The Gamma
        // definition therefore fills the file to exactly 1000 bytes, which loading() checks.
        exact += TermsFile({{"3", "Gamma", QByteArray(1000 - exact.size() - 9, 'g')}});
        QTest::newRow("multiple of 500 bytes") << exact << QStringList{"Alpha", "Beta", "Gamma"} << "Alpha"
                                               << QString(480, QLatin1Char('a')) << quint64(4);
    }

    void loading()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, listed);
        QFETCH(QString, shownTerm);
        QFETCH(QString, shownDefinition);
        QFETCH(quint64, tableSize);

        // Checks this row's premise, so a miscount in loading_data() cannot let the row pass
        // without a file that ends on a 500-byte boundary.
        if (QByteArray(QTest::currentDataTag()) == "multiple of 500 bytes")
            QCOMPARE(file.size(), 1000);
        // The recorder is made before Start() so it catches any message shown while loading. A
        // readable glossary must produce none.
        TMessageRecorder messages;
        Start(file);
        QVERIFY(messages.Messages.empty());
        QVERIFY(!FForm->TerminateRequested());
        QCOMPARE(ItemTexts(Terms()), listed);
        QCOMPARE(FForm->Terms().Size(), tableSize);
        // The label is visible exactly when a term is expected. The definition is compared only in
        // that case.
        QCOMPARE(!TermLabel()->isHidden(), !shownTerm.isEmpty());
        if (!shownTerm.isEmpty()) {
            QCOMPARE(TermLabel()->text(), shownTerm);
            QCOMPARE(Memo()->toPlainText(), shownDefinition);
        }
        // The glossary loaded, so the units did too.
        QVERIFY(FForm->FromUnit != nullptr);
    }

    // Terms are listed in the catalogue's order of names, also where that order is not the
    // order of the letters' codes (accented letters under a collating locale).
    void orderFollowsNameComparison_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("German") << "de_DE";
    }

    void orderFollowsNameComparison()
    {
        QFETCH(QString, locale);

        // Sets the locale that CompareNames uses before the form sorts. The list must then match a
        // sort of the same names by CompareNames under that locale.
        SetNamesLocale(QLocale(locale));
        const QStringList names = {"Zebra", "\u00e9clair", "Eagle", "apple", "\u00c9a", "b", "Apple", "eclair"};
        std::vector<TTermRow> rows;
        for (int i = 0; i < names.size(); ++i)
            rows.push_back({QByteArray::number(i + 1), names[i].toLatin1(), "x"});
        Start(TermsFile(rows));
        QStringList expected = names;
        // stable_sort keeps the file order of names that CompareNames rates equal, so the expected
        // order is fixed even where it returns 0.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const QString& a, const QString& b) { return CompareNames(a, b) < 0; });
        const QStringList listed = ItemTexts(Terms());
        // The locale is restored before QCOMPARE, because a failing QCOMPARE returns at once and
        // would leave the German collation in place for later tests.
        SetNamesLocale(QLocale::system());
        QCOMPARE(listed, expected);
    }

    void search_data()
    {
        QTest::addColumn<QStringList>("typed"); // typed one after the other
        QTest::addColumn<QString>("shown");

        QTest::newRow("lower-case start") << QStringList{"be"} << "Beam";
        QTest::newRow("first of a shared start") << QStringList{"b"} << "Beam";
        QTest::newRow("longer start") << QStringList{"bend"} << "Bending moment";
        // "benx" matches nothing, so the list stays on the term that "ben" found.
        QTest::newRow("no term continues") << QStringList{"ben", "x"} << "Bending moment";
        // With no match, the selection stays on the first term, Beam.
        QTest::newRow("nothing matches") << QStringList{"q"} << "Beam";
        // "\b" stands for Backspace in search(). Three of them empty the box again after "vis".
        QTest::newRow("emptied box shows the first") << QStringList{"vis", "\b\b\b"} << "Beam";
    }

    void search()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, shown);

        Start(StandardTerms());
        // Mirrors the box: each typed key is appended and each Backspace removes one character.
        QString expectedText;
        for (const QString& keys : typed) {
            for (const QChar key : keys) {
                if (key == QLatin1Char('\b')) {
                    QTest::keyClick(Search(), Qt::Key_Backspace);
                    expectedText.chop(1);
                } else {
                    QTest::keyClicks(Search(), QString(key));
                    expectedText += key;
                }
            }
        }
        // The list selection and the label must agree on the shown term.
        QCOMPARE(SelectedText(Terms()), shown);
        QCOMPARE(TermLabel()->text(), shown);
        // The program never changes what the user typed.
        QCOMPARE(Search()->text(), expectedText);
    }

    void showsTermOnSelection_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << "click";
        QTest::newRow("double click") << "double";
        QTest::newRow("arrow key") << "key";
    }

    void showsTermOnSelection()
    {
        QFETCH(QString, how);

        Start(StandardTerms());
        // Pins the order of StandardTerms, so row 1 is Bending moment whichever way it is chosen.
        QCOMPARE(ItemTexts(Terms()), QStringList({"Beam", "Bending moment", "Torque", "Viscosity"}));
        if (how == QLatin1String("key")) {
            // Down from the start's selection of the first row lands on row 1.
            QTest::keyClick(Terms(), Qt::Key_Down);
        } else {
            // The centre of row 1, in viewport coordinates as the mouse events need.
            const QPoint at = Terms()->visualRect(Terms()->model()->index(1, 0)).center();
            if (how == QLatin1String("double")) {
                QTest::mouseDClick(Terms()->viewport(), Qt::LeftButton, {}, at);
            } else {
                QTest::mouseClick(Terms()->viewport(), Qt::LeftButton, {}, at);
            }
        }
        QCOMPARE(TermLabel()->text(), QStringLiteral("Bending moment"));
        QCOMPARE(Memo()->toPlainText(), QStringLiteral("The moment that bends a beam at a section."));
        // Bending moment carries number 3 in StandardTerms, so the selection is reported by its
        // file number, not by its row.
        QCOMPARE(FForm->SelectedTermNumber(), std::optional<quint64>(3));
    }

    void definitionLineBreaks()
    {
        Start(StandardTerms());
        // Term 4's definition holds a line break. The memo must show it as two paragraphs.
        QVERIFY(FForm->SelectTerm(4));
        QCOMPARE(Memo()->toPlainText(), QStringLiteral("A fluid's resistance to shear.\nMeasured in pascal seconds."));
        QCOMPARE(Memo()->document()->blockCount(), 2);
        // 9 and -1 name no term. SelectTerm returns false and the earlier selection, 4, stays.
        QVERIFY(!FForm->SelectTerm(9));
        QVERIFY(!FForm->SelectTerm(-1));
        QCOMPARE(FForm->SelectedTermNumber(), std::optional<quint64>(4));
    }

    // A definition is shown from its start, whatever the user did in the one before: the caret
    // at its first character, nothing selected, the box scrolled to its top; and a term shown
    // again after another keeps no trace of either.
    void newDefinitionShownFromStart_data()
    {
        QTest::addColumn<qint64>("next");
        QTest::newRow("another term") << qint64(2);
        QTest::newRow("the same term again") << qint64(1);
    }

    void newDefinitionShownFromStart()
    {
        QFETCH(qint64, next);

        // 80 lines, each closed by CR LF, long enough that the memo needs a vertical scroll bar.
        QByteArray longDefinition;
        for (int line = 1; line <= 80; ++line)
            longDefinition += "Line " + QByteArray::number(line) + " of a long definition.\r\n";
        Start(TermsFile({{"1", "Long term", longDefinition}, {"2", "Short term", "One line."}}));
        // Brings the memo's page to the front and shows the window, so the memo has a real size
        // and its scroll bar a range above 0.
        auto* pages = Child<QTabWidget>(*FForm, "PageControl");
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->widget(i)->isAncestorOf(Memo()))
                pages->setCurrentIndex(i);
        }
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        QVERIFY(FForm->SelectTerm(1));
        QTextCursor caret = Memo()->textCursor();
        // Selects characters 40 to 60 and then scrolls to the bottom. Showing a definition must
        // wipe out all of this state.
        caret.setPosition(40);
        caret.setPosition(60, QTextCursor::KeepAnchor);
        Memo()->setTextCursor(caret);
        Memo()->verticalScrollBar()->setValue(Memo()->verticalScrollBar()->maximum());
        // Proves the scroll really happened, so the later check for 0 means something.
        QVERIFY(Memo()->verticalScrollBar()->value() > 0);

        // For "the same term again", term 1 is selected twice in a row, and that too must reset
        // the memo.
        if (next != 1)
            QVERIFY(FForm->SelectTerm(next));
        QVERIFY(FForm->SelectTerm(1));
        // Each CR LF pair in the file shows as a single line break.
        QCOMPARE(Memo()->toPlainText(),
                 QString::fromLatin1(longDefinition).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        QCOMPARE(Memo()->textCursor().position(), 0);
        QVERIFY(!Memo()->textCursor().hasSelection());
        QCOMPARE(Memo()->verticalScrollBar()->value(), 0);
    }

    // The term list draws its rows itself, for speed: pixel for pixel as the standard drawing
    // of the style does, for a selected row with and without the focus, for rows about it,
    // and for a name too long for the list; also when the rows are painted again.
    void termRowsPaintAsTheStyle_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<bool>("narrowed"); // painted once, then narrower
        QTest::newRow("first row, focused list") << 0 << true << false << false;
        QTest::newRow("first row, list without focus") << 0 << false << false << false;
        QTest::newRow("long name, focused list") << 2 << true << false << false;
        QTest::newRow("long name, list without focus") << 2 << false << false << false;
        QTest::newRow("last row, focused list") << 4 << true << false << false;
        QTest::newRow("narrowed after a paint") << 0 << false << false << true;
        // Right to left the texts stand at the right: their places follow the list's width.
        QTest::newRow("right to left") << 0 << false << true << false;
        QTest::newRow("right to left, narrowed after a paint") << 0 << false << true << true;
    }

    void termRowsPaintAsTheStyle()
    {
        QFETCH(int, selected);
        QFETCH(bool, focus);
        QFETCH(bool, rightToLeft);
        QFETCH(bool, narrowed);

        // Term 3's name is wider than the list and term 5 ends in a Latin-1 byte, so elided text
        // and non-ASCII text are both drawn.
        Start(TermsFile({{"1", "Anchor", "A fixing."},
                         {"2", "Beam", "A bar."},
                         {"3", "Bending moment of a beam loaded at both ends and along its whole span", "A moment."},
                         {"4", "Torque", "A moment about an axis."},
                         {"5", "Viscosit\xe9", "A fluid's resistance to shear."}}));
        auto* pages = Child<QTabWidget>(*FForm, "PageControl");
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->widget(i)->isAncestorOf(Terms()))
                pages->setCurrentIndex(i);
        }
        FForm->show();
        // Waits for the window to become active, since the colours of a selected row depend on
        // focus and activation.
        QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
        // Confirms the long name really overflows the viewport; otherwise the long-name rows would
        // not test elision.
        QVERIFY(Terms()->fontMetrics().horizontalAdvance(ItemTexts(Terms()).at(2)) > Terms()->viewport()->width());
        // The selection is set first, then the focus is moved and waited for, since the painting
        // depends on both.
        Terms()->setCurrentIndex(Terms()->model()->index(selected, 0));
        if (focus) {
            Terms()->setFocus();
            QTRY_VERIFY(Terms()->hasFocus());
        } else {
            Search()->setFocus();
            QTRY_VERIFY(Search()->hasFocus());
        }

        if (rightToLeft)
            Terms()->setLayoutDirection(Qt::RightToLeft);
        // The first grab is taken at the start width. When narrowed, the list shrinks by 40 pixels
        // and is grabbed again, so rows once painted wider must repaint correctly at the new
        // width.
        QImage drawn = Terms()->viewport()->grab().toImage();
        if (narrowed) {
            const int width = Terms()->width();
            Terms()->setFixedWidth(width - 40);
            QTRY_COMPARE(Terms()->width(), width - 40);
            drawn = Terms()->viewport()->grab().toImage();
        }
        // A second grab with nothing changed checks that repainting draws the same image.
        const QImage drawnAgain = Terms()->viewport()->grab().toImage();
        // The form's delegate is swapped for a plain QStyledItemDelegate to get the style's own
        // drawing, then put back. The view does not own `standard`, which dies at the end of this
        // function.
        QAbstractItemDelegate* own = Terms()->itemDelegate();
        QStyledItemDelegate standard;
        Terms()->setItemDelegate(&standard);
        const QImage byStyle = Terms()->viewport()->grab().toImage();
        Terms()->setItemDelegate(own);
        QCOMPARE(drawn, byStyle);
        QCOMPARE(drawnAgain, byStyle);
    }

    // The lists' scroll bars are drawn in bands of rows, for speed: pixel for pixel as the
    // style draws them whole, at any place of the handle, pressed or under the mouse, at
    // heights that are no multiple of a band, shifted by whole pixels, and on a device of two
    // pixels a point; and drawn whole where a band's edge would fall inside a pixel.
    void scrollBarsPaintAsTheStyle_data()
    {
        // Per row: bar size, value, page step, the active sub-control, enabled state, painter
        // shift and device pixel ratio.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("pageStep");
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QPointF>("shift");
        QTest::addColumn<qreal>("ratio");
        const QSize tall(17, 203);
        const int none = QStyle::SC_None;
        QTest::newRow("handle at the top") << tall << 0 << 100 << none << true << QPointF() << 1.0;
        QTest::newRow("handle in the middle") << tall << 500 << 100 << none << true << QPointF() << 1.0;
        QTest::newRow("handle at the bottom") << tall << 1000 << 100 << none << true << QPointF() << 1.0;
        QTest::newRow("handle pressed") << tall << 400 << 100 << int(QStyle::SC_ScrollBarSlider) << true << QPointF()
                                        << 1.0;
        QTest::newRow("arrow under the mouse")
            << tall << 400 << 100 << int(QStyle::SC_ScrollBarAddLine) << true << QPointF() << 1.0;
        QTest::newRow("long handle") << tall << 200 << 900 << none << true << QPointF() << 1.0;
        QTest::newRow("long handle pressed, tall bar")
            << QSize(17, 611) << 200 << 700 << int(QStyle::SC_ScrollBarSlider) << true << QPointF() << 1.0;
        QTest::newRow("disabled") << tall << 400 << 100 << none << false << QPointF() << 1.0;
        QTest::newRow("one band and a row")
            << QSize(17, TBandedScrollBarStyle::kGrooveRows + 1) << 300 << 100 << none << true << QPointF() << 1.0;
        QTest::newRow("shifted by whole pixels") << tall << 700 << 100 << none << true << QPointF(3, 5) << 1.0;
        QTest::newRow("shifted by half a pixel") << tall << 700 << 100 << none << true << QPointF(0, 0.5) << 1.0;
        QTest::newRow("two pixels a point") << tall << 300 << 100 << none << true << QPointF() << 2.0;
        QTest::newRow("one and a half pixels a point") << tall << 300 << 100 << none << true << QPointF() << 1.5;
    }

    void scrollBarsPaintAsTheStyle()
    {
        QFETCH(QSize, size);
        QFETCH(int, value);
        QFETCH(int, pageStep);
        QFETCH(int, active);
        QFETCH(bool, enabled);
        QFETCH(QPointF, shift);
        QFETCH(qreal, ratio);

        // The bar is never shown. It is only the widget passed to the styles and the source of the
        // option's range and steps.
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 1000);
        bar.setPageStep(pageStep);
        bar.setValue(value);
        bar.setEnabled(enabled);
        bar.resize(size);
        // The option is filled by hand for a vertical bar over 0 to 1000 at the row's value, so
        // both styles get the very same input.
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.subControls = QStyle::SC_All;
        option.orientation = Qt::Vertical;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = value;
        option.sliderValue = value;
        option.singleStep = bar.singleStep();
        option.pageStep = bar.pageStep();
        option.activeSubControls = QStyle::SubControl(active);
        // The pressed row adds State_Sunken to the active handle, so both styles draw the pressed
        // look.
        if (active == QStyle::SC_ScrollBarSlider)
            option.state |= QStyle::State_Sunken;

        const auto draw = [&](const QStyle& style) {
            // The image is the bar plus an 8-point margin, scaled by the ratio. At 1.5, 17 by 203
            // becomes 37.5 by 316.5, rounded to 38 by 317 pixels. The margin leaves room for the
            // 3,5 shift, and the magenta fill makes both images start alike.
            QImage image((QSizeF(size) * ratio + QSizeF(8, 8) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::magenta);
            QPainter painter(&image);
            painter.translate(shift);
            style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bar);
            return image;
        };
        // Two separately created fusion styles: the plain one is the reference and the other is
        // wrapped by the banded style.
        const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("fusion")));
        const TBandedScrollBarStyle banded(QStyleFactory::create(QStringLiteral("fusion")));
        const QImage whole = draw(*plain);
        // Something was drawn, so that two empty pictures do not pass.
        QVERIFY(whole != QImage(whole.size(), whole.format()));
        QCOMPARE(draw(banded), whole);
    }

    // The term list's scroll bar repaints only the rows its handle left and took when a search
    // scrolls the list: what is on screen afterwards is what a whole repaint shows, also when
    // the handle reaches either end.
    void scrollBarRepaintsWhatMoved()
    {
        // 400 rows, named by first letter 'A' + (i-1)/16, second letter 'a' + (i-1)%16, then the
        // number. Row 1 is "Aa1", row 17 "Ba17" and row 400 "Yp400", so each two-letter search
        // picks a single row.
        std::vector<std::array<QByteArray, 3>> rows;
        for (int i = 1; i <= 400; ++i) {
            const QByteArray name = QByteArray(1, char('A' + (i - 1) / 16)) + QByteArray(1, char('a' + (i - 1) % 16)) +
                                    QByteArray::number(i);
            rows.push_back({QByteArray::number(i), name, "A term."});
        }
        QByteArray file;
        for (const auto& row : rows)
            file += TermsFile({{row[0].constData(), row[1].constData(), row[2].constData()}});
        Start(file);
        auto* pages = Child<QTabWidget>(*FForm, "PageControl");
        // The reference page is made current before showing, startup is completed, and the test
        // waits until the bar is visible with a range.
        pages->setCurrentWidget(Child<QWidget>(*FForm, "SheetRef"));
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        FForm->CompleteStartup();
        QScrollBar* bar = Terms()->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible() && bar->maximum() > 0);

        // Flushes pending paints, then grabs the bar's area from the screen, which is what the
        // user actually sees.
        const auto onScreen = [&] {
            QCoreApplication::processEvents();
            const QPoint at = bar->mapTo(FForm.get(), QPoint(0, 0));
            return FForm->screen()->grabWindow(FForm->winId(), at.x(), at.y(), bar->width(), bar->height()).toImage();
        };
        for (const char* search : {"Ga", "Gb", "Hc", "Pa", "Ab", "Yp", "Aa", "Mf", "Mg"}) {
            const int before = bar->value();
            Search()->setText(QString::fromLatin1(search));
            const QImage shown = onScreen();
            // update() forces a whole repaint of the bar, whose result is the reference for the
            // partial repaint grabbed just before.
            bar->update();
            const QImage whole = onScreen();
            // Every search except "Aa" must move the handle, or the partial repaint would not be
            // exercised.
            QVERIFY2(bar->value() != before || QByteArray(search) == "Aa", search);
            QVERIFY2(shown == whole, search);
        }
    }

    // A list given the quick scroll bar still does what the view does at a scroll: a model
    // that has more rows is asked for them when the list reaches its end.
    void quickScrollBarKeepsTheViewsWork()
    {
        // A model that reports more rows three times and only counts the fetches, adding no rows.
        class TGrowingRows : public QStringListModel
        {
        public:
            using QStringListModel::QStringListModel;
            int Fetched = 0;
            bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && Fetched < 3; }
            void fetchMore(const QModelIndex&) override { ++Fetched; }
        };
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names << QStringLiteral("Row %1").arg(i);
        TGrowingRows rows(names);
        QListView list;
        list.setModel(&rows);
        list.resize(200, 120);
        TQuickScrollBar* bar = TQuickScrollBar::Replace(&list);
        // Replace must install the new bar as the list's vertical scroll bar.
        QCOMPARE(list.verticalScrollBar(), bar);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The count is taken after showing, since showing may already fetch. Reaching the bottom
        // must then ask exactly once more.
        const int fetched = rows.Fetched;
        list.scrollToBottom();
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(rows.Fetched, fetched + 1);
    }

    void copyTerm_data()
    {
        QTest::addColumn<QByteArray>("definition");
        QTest::addColumn<QString>("clipboard");

        // Clipboard layout: the name, a colon, CR LF, a blank line, the definition with its CR LF
        // kept, and a closing CR LF. An empty definition ends after the blank line.
        QTest::newRow("two lines") << QByteArray("First line.\r\nSecond line.")
                                   << "Hoop stress:\r\n\r\nFirst line.\r\nSecond line.\r\n";
        QTest::newRow("one line") << QByteArray("Only line.") << "Hoop stress:\r\n\r\nOnly line.\r\n";
        QTest::newRow("empty definition") << QByteArray() << "Hoop stress:\r\n\r\n";
    }

    void copyTerm()
    {
        QFETCH(QByteArray, definition);
        QFETCH(QString, clipboard);

        Start(TermsFile({{"7", "Hoop stress", definition}}));
        FForm->CopyTerm();
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    void reloadTerms()
    {
        Start(StandardTerms());
        QTest::keyClicks(Search(), QStringLiteral("tor"));
        // "tor" selects Torque. After the reload, the box keeps its text but the shown term is the
        // new list's first, Anchor.
        QCOMPARE(TermLabel()->text(), QStringLiteral("Torque"));
        WriteFile(FDir->filePath(QStringLiteral("terms.dat")),
                  TermsFile({{"1", "Torque", "A moment about an axis."}, {"9", "Anchor", "A fixing."}}));
        FForm->ReloadTerms();
        QCOMPARE(ItemTexts(Terms()), QStringList({"Anchor", "Torque"}));
        QCOMPARE(TermLabel()->text(), QStringLiteral("Anchor"));
        QCOMPARE(Search()->text(), QStringLiteral("tor"));
        QVERIFY(!FForm->TerminateRequested());
    }

    // A glossary that cannot be read ends the program before anything else is loaded.
    void unreadableGlossary_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");

        // Every row expects an error starting with kUnableToOpenTerms: the file missing, a number
        // with a letter in it, or a negative number.
        const QString unable = QLatin1String(kUnableToOpenTerms);
        QTest::newRow("missing") << true << QByteArray() << unable;
        // The valid first record does not survive, because the list must end up empty.
        QTest::newRow("number not a number") << false << TermsFile({{"1", "A", "a"}, {"x2", "B", "b"}}) << unable;
        QTest::newRow("negative number") << false << TermsFile({{"-3", "A", "a"}}) << unable;
    }

    void unreadableGlossary()
    {
        QFETCH(bool, missing);
        QFETCH(QByteArray, file);
        QFETCH(QString, message);

        TMessageRecorder messages;
        // units.dat is present and valid, so the empty unit list at the end shows that loading
        // stopped before the units.
        WriteFile(FDir->filePath(QStringLiteral("units.dat")), UnitsFile(StandardUnits()));
        if (!missing)
            WriteFile(FDir->filePath(QStringLiteral("terms.dat")), file);
        FForm = StartForm(FDir->path());
        QVERIFY(FForm->TerminateRequested());
        QCOMPARE(int(messages.Messages.size()), 1);
        QVERIFY2(messages.Messages[0].Text.startsWith(message), qPrintable(messages.Messages[0].Text));
        QCOMPARE(messages.Messages[0].Type, TMsgDlgType::mtError);
        QCOMPARE(FForm->Catalogue().Count(), 0);
        QCOMPARE(Terms()->model()->rowCount(), 0);
        QCOMPARE(Child<QListView>(*FForm, "LstFromUnits")->model()->rowCount(), 0);
    }

    void failedReloadEmptiesTheList()
    {
        Start(StandardTerms());
        // The recorder is made after Start(), so only messages from the reload are counted.
        TMessageRecorder messages;
        QFile::remove(FDir->filePath(QStringLiteral("terms.dat")));
        FForm->ReloadTerms();
        QCOMPARE(int(messages.Messages.size()), 1);
        QCOMPARE(messages.Messages[0].Text, QLatin1String(kUnableToOpenTerms));
        QVERIFY(FForm->TerminateRequested());
        QCOMPARE(Terms()->model()->rowCount(), 0);
        // Searching and copying on the emptied list run without checks; the test only needs them
        // to go through.
        QTest::keyClicks(Search(), QStringLiteral("b"));
        FForm->CopyTerm();
    }

    // The term list is filled after the window's first paint: whatever needs the glossary
    // before that finds the list filled in order, with the term of the settings selected, and
    // a window closed before it ever painted saves that term again.
    void termListBeforeFirstPaint_data()
    {
        // Per row: what touches the glossary before any paint, the term then expected on show, and
        // the term number expected in settings after the form is destroyed.
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("saved");
        QTest::newRow("glossary page shown") << "page"
                                             << "Bending moment" << 3;
        QTest::newRow("search typed") << "search"
                                      << "Torque" << 1;
        QTest::newRow("term copied") << "copy"
                                     << "Bending moment" << 3;
        QTest::newRow("closed unpainted") << "none"
                                          << "" << 3;
    }

    void termListBeforeFirstPaint()
    {
        QFETCH(QString, use);
        QFETCH(QString, shown);
        QFETCH(int, saved);
        WriteFile(FDir->filePath(QStringLiteral("units.dat")), UnitsFile(StandardUnits()));
        WriteFile(FDir->filePath(QStringLiteral("terms.dat")), StandardTerms());
        // The settings name term 3, Bending moment, as the one to show at start.
        QSettings(FSettings->FileName(), QSettings::IniFormat).setValue(QStringLiteral("Term"), 3);
        {
            // The form is built directly and never shown, so it never paints. The inner block
            // destroys prefs before the form is reset.
            FForm = std::make_unique<TMainForm>(FDir->path());
            TPrefsForm prefs(FForm.get());
            if (use == QLatin1String("page")) {
                Child<QTabWidget>(*FForm, "PageControl")->setCurrentWidget(Child<QWidget>(*FForm, "SheetRef"));
            } else if (use == QLatin1String("search")) {
                Search()->setText(QStringLiteral("tor"));
            } else if (use == QLatin1String("copy")) {
                FForm->CopyTerm();
                // The clipboard text before its first colon is the name of the copied term.
                QCOMPARE(QGuiApplication::clipboard()->text().section(QLatin1Char(':'), 0, 0), shown);
            }
            // "closed unpainted" checks nothing here; only the saved term after destruction.
            if (!shown.isEmpty()) {
                QCOMPARE(ItemTexts(Terms()), QStringList({"Beam", "Bending moment", "Torque", "Viscosity"}));
                QCOMPARE(SelectedText(Terms()), shown);
                QCOMPARE(TermLabel()->text(), shown);
            }
        }
        FForm.reset();
        // Destroying the form writes the selected term back: 1 after the Torque search, otherwise
        // still 3.
        QCOMPARE(QSettings(FSettings->FileName(), QSettings::IniFormat).value(QStringLiteral("Term")).toInt(), saved);
        // Removes the settings file so the next row starts without a saved term.
        QFile::remove(FSettings->FileName());
    }
};

// QTEST_MAIN creates the GUI application that the widgets, clipboard and screen grabs need.
QTEST_MAIN(TestMainFormGlossary)
#include "TestMainFormGlossary.moc"
