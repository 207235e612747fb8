/*
 * Exercises the preferences dialog against a real main window built on a throw-away data folder.
 * initTestCase writes a small unit catalogue, a glossary and a pop-up help file there, and init
 * builds a fresh window and dialog for every test through MakeWindow. Each test sets the window's
 * NumberFormat, Precision and UpdateCheck fields, shows the dialog without a modal loop and drives
 * its controls by object name. It then checks the format example, the digits caption, the pages
 * and help numbers, and what OK or a rejecting close leaves in the window. Messages and pop-up
 * help go through hooks, so nothing waits for a click; the dialog is always destroyed before the
 * main window it was built on.
 */
#include "app/MainForm.h"
#include "app/PopupHelp.h"
#include "app/kestmsgdlg.h"
#include "core/TermsFile.h"
#include "prefs/prefs.h"
#include "tests/SettingsSandbox.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

class TestPrefsForm : public QObject
{
    Q_OBJECT

private:
    // Holds both the sandboxed settings and the data folder for the whole run, so the files
    // written once in initTestCase are there for every test's new window; QTemporaryDir removes it
    // when the object goes.
    QTemporaryDir FDir;
    // FDir's path with a trailing slash: file names are appended to it directly, and the main
    // window receives it in that form as its data folder.
    QString FDataFolder;
    // Help numbers passed to the pop-up help hook, in order of arrival; init empties it so each
    // test sees only its own.
    QList<int> FPopups;
    std::unique_ptr<TMainForm> FMainForm;
    // Built on FMainForm; every teardown path (MakeWindow, cleanup, cleanupTestCase) resets it
    // before the window.
    std::unique_ptr<TPrefsForm> FPrefs;

    // Looks the control up by object name among all the dialog's descendants. A missing name ends
    // the whole run with qFatal rather than failing one test, so callers never receive null.
    template <typename T> T* Control(const char* name) const
    {
        auto* control = FPrefs->findChild<T*>(QString::fromLatin1(name));
        if (!control)
            qFatal("no control %s", name);
        return control;
    }

    QString Example() const { return Control<QLabel>("LblFormatEg")->text(); }
    QString PrecisionCaption() const { return Control<QLabel>("LblPrecision")->text(); }
    // The line edit inside the digits spin box, so tests can type or set raw text the way a user
    // does, including text the spin box's range would not accept.
    QLineEdit* PrecisionText() const { return Control<QSpinBox>("SpinPrecision")->findChild<QLineEdit*>(); }

    // Clicks a radio button on its circle, where a click always lands.
    void Click(const QString& radio)
    {
        auto* button = Control<QRadioButton>(radio.toLatin1().constData());
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // Shows the dialog without a modal loop; the buttons close it as exec() would.
    void Open()
    {
        FPrefs->show();
        // QVERIFY here returns only from this helper: a window that is never exposed records a
        // failure, but the calling test carries on.
        QVERIFY(QTest::qWaitForWindowExposed(FPrefs.get()));
    }

    // Replaces the window and its dialog, passing arguments as the window's command line (pages
    // passes the read-only switch). The old dialog goes first; the new window is constructed
    // before the assignment destroys the old one.
    void MakeWindow(const QStringList& arguments = {})
    {
        FPrefs.reset();
        FMainForm = std::make_unique<TMainForm>(FDataFolder, arguments);
        // A window that asks to terminate while starting fails here, before any dialog is built on
        // it.
        QVERIFY(!FMainForm->TerminateRequested());
        FPrefs = std::make_unique<TPrefsForm>(FMainForm.get());
        // Builds the dialog's widgets without showing it; showLoadsTheWindowsValues looks controls
        // up before the first Open, which depends on this.
        FPrefs->EnsureUi();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Redirects the standard writable locations to Qt's test folders, so the account's real
        // files are not touched by the run.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(FDir.isValid());
        SandboxSettings(FDir.filePath(QStringLiteral("settings")));
        FDataFolder = FDir.path() + QLatin1Char('/');

        // A small catalogue and glossary, enough for a working main window.
        TConvCategories catalogue;
        TConvCategory* length = catalogue.AddCategory(QStringLiteral("Length"));
        length->AddUnit(QStringLiteral("Metre"), false, 1.0);
        length->AddUnit(QStringLiteral("Foot"), false, 3.28083989501312);
        QFile units(FDataFolder + QStringLiteral("units.dat"));
        QVERIFY(units.open(QIODevice::WriteOnly));
        units.write("11");
        catalogue.SaveToStream(units, TUnitFilter::ufAll);
        units.close();

        TTermTable terms;
        terms.StoreTerm(1, QStringLiteral("Torque"), QStringLiteral("A turning force."));
        QFile termsFile(FDataFolder + QStringLiteral("terms.dat"));
        QVERIFY(termsFile.open(QIODevice::WriteOnly));
        WriteTerms(termsFile, terms);
        termsFile.close();

        // The main window uses the pop-up help file of its data folder.
        QFile hints(FDataFolder + QStringLiteral("morvexhints.hlp"));
        QVERIFY(hints.open(QIODevice::WriteOnly));
        // Topics 201 and 203 carry the What's This texts spinBoxKeepsItsOwnMenu expects; 207 is
        // the number all three update-frequency buttons share.
        hints.write("[Topics]\n201=Digits text.\n203=Automatic text.\n207=Reminder text.\n");
        hints.close();
        SetPopupHelpFile(hints.fileName());

        // Answers Ok to any message, so a stray box never waits for a click, and logs it as a
        // warning so it shows in the test output.
        SetMessageDlgHook([](const QString& text, TMsgDlgType) {
            qWarning("unexpected message: %s", qPrintable(text));
            return QMessageBox::Ok;
        });
        // Records the number instead of showing help. The lambda captures this, so cleanupTestCase
        // removes both hooks before the test object goes.
        SetPopupHelpHook([this](int number, const QPoint&) { FPopups.append(number); });
    }

    void cleanupTestCase()
    {
        // Dialog before window, as in cleanup, then the hooks that point into this object.
        FPrefs.reset();
        FMainForm.reset();
        SetMessageDlgHook({});
        SetPopupHelpHook({});
    }

    void init()
    {
        // Each test starts from a new window and dialog, so field values, checked buttons and the
        // current page never carry over from the one before.
        MakeWindow();
        // Emptied after MakeWindow, so only help numbers raised during the test itself count.
        FPopups.clear();
    }

    void cleanup()
    {
        // The dialog goes first, as at shut-down.
        FPrefs.reset();
        FMainForm.reset();
    }

    // The example number is shown in four notations; from the rows it is about 123456789.0123456:
    // two decimals give .01, four give .0123, and 15 total digits leave nine integer plus six
    // decimal digits, rounded to .012346. Fixed notations count decimal digits and use the decimal
    // caption; automatic and scientific count total digits.
    void formatExample_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("example");
        QTest::addColumn<QString>("caption");

        const QString total = QString::fromLatin1(kTotalDigitsCaption);
        const QString decimal = QString::fromLatin1(kDecimalDigitsCaption);
        QTest::newRow("fixed, 2") << "rdoFixedNoThou" << 2 << "123456789.01" << decimal;
        QTest::newRow("fixed, 0") << "rdoFixedNoThou" << 0 << "123456789" << decimal;
        QTest::newRow("fixed, 20") << "rdoFixedNoThou" << 20 << "123456789.01" << decimal;
        QTest::newRow("thousands, 2") << "rdoFixedThou" << 2 << "123,456,789.01" << decimal;
        QTest::newRow("thousands, 4") << "rdoFixedThou" << 4 << "123,456,789.0123" << decimal;
        // Automatic with 7 total digits gives exponent form, written without the plus sign
        // scientific uses; with 15, enough for all nine integer digits, it stays plain.
        QTest::newRow("automatic, 7") << "rdoAuto" << 7 << "1.234568E008" << total;
        QTest::newRow("automatic, 15") << "rdoAuto" << 15 << "123456789.012346" << total;
        QTest::newRow("scientific, 7") << "rdoScientific" << 7 << "1.234568E+008" << total;
        // Scientific with 0 digits still shows two significant digits, 1.2.
        QTest::newRow("scientific, 0") << "rdoScientific" << 0 << "1.2E+008" << total;
    }

    void formatExample()
    {
        QFETCH(QString, notation);
        QFETCH(int, precision);
        QFETCH(QString, example);
        QFETCH(QString, caption);
        Open();
        // The dialog's own choice counts, not the window's.
        FMainForm->NumberFormat = 0;
        FMainForm->Precision = 15;
        Click(notation);
        Control<QSpinBox>("SpinPrecision")->setValue(precision);
        QCOMPARE(Example(), example);
        QCOMPARE(PrecisionCaption(), caption);
    }

    // The rows pin down both encodings: NumberFormat 0 automatic, 1 fixed, 2 fixed with thousands,
    // 3 scientific; UpdateCheck 0 never, 1 monthly, 2 every two months. Each example is the
    // example number in that notation and precision, e.g. thousands with 1 digit gives
    // 123,456,789.0.
    void showLoadsTheWindowsValues_data()
    {
        QTest::addColumn<int>("numberFormat");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("updateCheck");
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("example");

        QTest::newRow("automatic") << 0 << 7 << 1 << "rdoAuto"
                                   << "RdoUpdateMonthly"
                                   << "1.234568E008";
        QTest::newRow("fixed") << 1 << 3 << 0 << "rdoFixedNoThou"
                               << "RdoUpdateNever"
                               << "123456789.012";
        QTest::newRow("thousands") << 2 << 1 << 2 << "rdoFixedThou"
                                   << "RdoUpdate2Monthly"
                                   << "123,456,789.0";
        QTest::newRow("scientific") << 3 << 3 << 1 << "rdoScientific"
                                    << "RdoUpdateMonthly"
                                    << "1.23E+008";
    }

    void showLoadsTheWindowsValues()
    {
        QFETCH(int, numberFormat);
        QFETCH(int, precision);
        QFETCH(int, updateCheck);
        QFETCH(QString, notation);
        QFETCH(QString, frequency);
        QFETCH(QString, example);
        FMainForm->NumberFormat = quint8(numberFormat);
        FMainForm->Precision = precision;
        FMainForm->UpdateCheck = updateCheck;
        // Left on another page and notation by an earlier showing.
        Control<QRadioButton>(numberFormat == 3 ? "rdoAuto" : "rdoScientific")->setChecked(true);
        // Index 1 is left current; opening must bring back the first page, TabFormats.
        Control<QTabWidget>("PageControl1")->setCurrentIndex(1);
        Open();
        QVERIFY(Control<QRadioButton>(notation.toLatin1().constData())->isChecked());
        QVERIFY(Control<QRadioButton>(frequency.toLatin1().constData())->isChecked());
        QCOMPARE(Control<QSpinBox>("SpinPrecision")->value(), precision);
        QCOMPARE(Example(), example);
        QCOMPARE(Control<QTabWidget>("PageControl1")->currentWidget()->objectName(), QStringLiteral("TabFormats"));
    }

    void precisionRefreshesTheExampleAtOnce()
    {
        // Fixed notation with 2 decimals: the example starts at 123456789.01.
        FMainForm->NumberFormat = 1;
        FMainForm->Precision = 2;
        Open();
        QCOMPARE(Example(), QStringLiteral("123456789.01"));
        QLineEdit* text = PrecisionText();
        text->selectAll();
        // Typing 5 over the selected 2 changes the example without the spin box committing
        // anything: 123456789.01235 is the number at five decimals.
        QTest::keyClicks(text, QStringLiteral("5"));
        QCOMPARE(Example(), QStringLiteral("123456789.01235"));
        // Text that is not a number counts as 0 digits.
        text->clear();
        QCOMPARE(Example(), QStringLiteral("123456789"));
        // The window itself is untouched until OK.
        QCOMPARE(FMainForm->Precision, 2);
    }

    // Three ways to close without OK: the Cancel button, the Escape key and the window's close
    // box, reached here through QWidget::close.
    void closingWithoutOkChangesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }

    void closingWithoutOkChangesNothing()
    {
        QFETCH(QString, how);
        FMainForm->NumberFormat = 2;
        FMainForm->Precision = 4;
        FMainForm->UpdateCheck = 2;
        // Snapshot of the window's formatting state, compared after closing to show it was not
        // rebuilt from the dialog.
        const TFormatSettings before = FMainForm->FormatSettings();
        Open();
        // All three controls are changed first, so each stored value has something to discard.
        Click(QStringLiteral("rdoScientific"));
        Control<QSpinBox>("SpinPrecision")->setValue(11);
        Click(QStringLiteral("RdoUpdateNever"));

        if (how == QLatin1String("cancel"))
            QTest::mouseClick(Control<QPushButton>("BtnCancel"), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(FPrefs.get(), Qt::Key_Escape);
        else
            FPrefs->close();
        QVERIFY(!FPrefs->isVisible());
        // Every way must leave Rejected as the dialog's result.
        QCOMPARE(FPrefs->result(), int(QDialog::Rejected));
        QCOMPARE(FMainForm->NumberFormat, quint8(2));
        QCOMPARE(FMainForm->Precision, 4);
        QCOMPARE(FMainForm->UpdateCheck, 2);
        QCOMPARE(FMainForm->FormatSettings().NumberFormat, before.NumberFormat);

        // Opened again, the dialog shows the old values.
        Open();
        QVERIFY(Control<QRadioButton>("rdoFixedThou")->isChecked());
        QVERIFY(Control<QRadioButton>("RdoUpdate2Monthly")->isChecked());
        // The line edit's text is read rather than value(), so the 11 set before closing must be
        // gone from the box itself.
        QCOMPARE(PrecisionText()->text(), QStringLiteral("4"));
        // Thousands with 4 decimals, as before the changes.
        QCOMPARE(Example(), QStringLiteral("123,456,789.0123"));
    }

    // Each row picks a notation and frequency and types a precision; the last three columns are
    // what the window must then hold, in the encodings of showLoadsTheWindowsValues_data.
    // Precisions 0 and 20 are the ends of the accepted range.
    void okStoresTheValues_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("numberFormat");
        QTest::addColumn<int>("updateCheck");

        QTest::newRow("automatic, monthly") << "rdoAuto"
                                            << "RdoUpdateMonthly" << 7 << 0 << 1;
        QTest::newRow("fixed, never") << "rdoFixedNoThou"
                                      << "RdoUpdateNever" << 0 << 1 << 0;
        QTest::newRow("thousands, two months") << "rdoFixedThou"
                                               << "RdoUpdate2Monthly" << 20 << 2 << 2;
        QTest::newRow("scientific") << "rdoScientific"
                                    << "RdoUpdateMonthly" << 12 << 3 << 1;
    }

    void okStoresTheValues()
    {
        QFETCH(QString, notation);
        QFETCH(QString, frequency);
        QFETCH(int, precision);
        QFETCH(int, numberFormat);
        QFETCH(int, updateCheck);
        // The starting values differ from every row in at least one field, so each row stores a
        // real change.
        FMainForm->NumberFormat = 2;
        FMainForm->Precision = 5;
        FMainForm->UpdateCheck = 2;
        Open();
        Click(notation);
        Click(frequency);
        // Typed into the line edit over the selection, as a user would.
        PrecisionText()->selectAll();
        QTest::keyClicks(PrecisionText(), QString::number(precision));
        QTest::mouseClick(Control<QPushButton>("BtnOK"), Qt::LeftButton);

        QVERIFY(!FPrefs->isVisible());
        QCOMPARE(FPrefs->result(), int(QDialog::Accepted));
        QCOMPARE(int(FMainForm->NumberFormat), numberFormat);
        QCOMPARE(FMainForm->UpdateCheck, updateCheck);
        QCOMPARE(FMainForm->Precision, precision);
        // The window formats with the new values from now on.
        QCOMPARE(int(FMainForm->FormatSettings().NumberFormat), numberFormat);
        QCOMPARE(FMainForm->FormatSettings().Precision, precision);
    }

    // What OK makes of raw text in the digits box: numbers in range are kept, values above 20
    // become 20, and anything negative, non-numeric or empty becomes 0.
    void precisionBroughtIntoRangeAtOk_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("precision");
        QTest::newRow("in range") << "9" << 9;
        QTest::newRow("above range") << "25" << 20;
        QTest::newRow("far above range") << "4000000000" << 0; // not a 32-bit number at all
        QTest::newRow("negative") << "-3" << 0;
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void precisionBroughtIntoRangeAtOk()
    {
        // Text typed into the box and OK pressed while the box still has the focus: the box
        // has not yet brought the text into its range.
        QFETCH(QString, typed);
        QFETCH(int, precision);
        FMainForm->Precision = 5;
        Open();
        // QLineEdit::setText does not run the validator, so letters or a minus sign land in the
        // box unchanged.
        PrecisionText()->setText(typed);
        // Whatever the text, the example still shows something.
        QVERIFY(!Example().isEmpty());
        // Called directly, so no focus change lets the spin box interpret the text first; the
        // dialog itself must bring it into range.
        FPrefs->BtnOKClick();
        QCOMPARE(FMainForm->Precision, precision);
    }

    // The read-only switch on the window's command line makes ReadOnly() true and takes the
    // custom-units page away.
    void pages_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("customShown");
        QTest::newRow("read/write") << QStringList() << true;
        QTest::newRow("read-only") << QStringList{QStringLiteral("/ReadOnly")} << false;
    }

    void pages()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, customShown);
        MakeWindow(arguments);
        QCOMPARE(FMainForm->ReadOnly(), !customShown);
        Open();
        auto* pages = Control<QTabWidget>("PageControl1");
        QStringList tabs;
        // Tab texts of every page, shown or hidden.
        for (int i = 0; i < pages->count(); ++i)
            tabs.append(pages->tabText(i));
        QStringList expected = {QStringLiteral("Number Formats"), QStringLiteral("Auto Update")};
        if (customShown)
            expected.append(QStringLiteral("Custom Units"));
        // Every tab counts, hidden or not: a hidden tab is still reached by Ctrl+Tab.
        QCOMPARE(tabs, expected);
        // Without the page, neither its widget, its page object nor its layout host exist.
        QCOMPARE(FPrefs->findChild<QWidget*>(QStringLiteral("TabCustom")) != nullptr, customShown);
        QCOMPARE(FPrefs->CustomUnitsPage() != nullptr, customShown);
        QCOMPARE(FPrefs->CustomHostLayout() != nullptr, customShown);
        if (customShown)
            QCOMPARE(FPrefs->CustomHostLayout()->objectName(), QStringLiteral("CustomHostLayout"));

        // The keyboard walks the pages there are and nothing else.
        FPrefs->activateWindow();
        pages->setFocus();
        QStringList visited;
        // Four steps are one more than the most pages there are, so the walk wraps round at least
        // once.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(pages, Qt::Key_Tab, Qt::ControlModifier);
            visited.append(pages->tabText(pages->currentIndex()));
        }
        for (const QString& tab : visited)
            QVERIFY2(expected.contains(tab), qPrintable(tab));
        QCOMPARE(visited.contains(QStringLiteral("Custom Units")), customShown);
        // The page's controls, reached by mnemonic or What's This, do not exist either.
        QCOMPARE(FPrefs->findChild<QWidget*>(QStringLiteral("BtnNew")) != nullptr, customShown);
        QCOMPARE(FPrefs->findChild<QWidget*>(QStringLiteral("VSUnits")) != nullptr, customShown);

        // OK and Cancel work without the page; OK hands over the number format.
        pages->setCurrentIndex(0);
        Click(QStringLiteral("rdoScientific"));
        FPrefs->BtnOKClick();
        QCOMPARE(FPrefs->result(), int(QDialog::Accepted));
        // 3 is scientific in the window's encoding.
        QCOMPARE(FMainForm->NumberFormat, quint8(3));
        Open();
        // Escape must close the dialog whether or not the custom page exists.
        QTest::keyClick(FPrefs.get(), Qt::Key_Escape);
        QVERIFY(!FPrefs->isVisible());
    }

    void helpTopicOfThePage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("topic");
        // TabCustom exists in this test because init builds a read/write window.
        QTest::newRow("formats") << "TabFormats"
                                 << "APrefs";
        QTest::newRow("update") << "TabUpdate"
                                << "APrefsUpdate";
        QTest::newRow("custom") << "TabCustom"
                                << "APrefsCustom";
    }

    void helpTopicOfThePage()
    {
        QFETCH(QString, page);
        QFETCH(QString, topic);
        Open();
        auto* pages = Control<QTabWidget>("PageControl1");
        pages->setCurrentWidget(FPrefs->findChild<QWidget*>(page));
        // The topic follows whichever page is current.
        QCOMPARE(FPrefs->HelpTopic(), topic);
    }

    void whatsThisNumbers_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("number");
        // Help numbers by control; the three frequency buttons share one.
        QTest::newRow("precision label") << "LblPrecision" << 201;
        QTest::newRow("automatic") << "rdoAuto" << 203;
        QTest::newRow("scientific") << "rdoScientific" << 204;
        QTest::newRow("fixed") << "rdoFixedNoThou" << 205;
        QTest::newRow("thousands") << "rdoFixedThou" << 206;
        QTest::newRow("never") << "RdoUpdateNever" << 207;
        QTest::newRow("monthly") << "RdoUpdateMonthly" << 207;
        QTest::newRow("two months") << "RdoUpdate2Monthly" << 207;
    }

    void whatsThisNumbers()
    {
        QFETCH(QString, control);
        QFETCH(int, number);
        Open();
        auto* widget = FPrefs->findChild<QWidget*>(control);
        QVERIFY(widget);
        // Brings the control's page to the front before the right click.
        Control<QTabWidget>("PageControl1")->setCurrentWidget(widget->parentWidget());

        // Right click: the help menu opens holding the control's number.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        // Sent straight to the control, as a right click at (2, 2) would arrive.
        QApplication::sendEvent(widget, &event);
        QMenu* menu = FPrefs->HelpPopup();
        // QTRY_VERIFY gives the menu time to appear in case it is shown through the event loop.
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(FPrefs->HelpPopupContext(), number);
        QAction* whatsThis = menu->findChild<QAction*>(QStringLiteral("Whatsthis1"));
        QVERIFY(whatsThis);
        QCOMPARE(whatsThis->text(), QStringLiteral("&What's This?"));
        // Hidden first, then triggered directly, so the test needs no click inside the menu's own
        // loop.
        menu->hide();
        whatsThis->trigger();
        // Exactly one pop-up, with the control's number.
        QCOMPARE(FPopups, QList<int>{number});
    }

    void spinBoxKeepsItsOwnMenu()
    {
        // The digits box has help number 201 for the context-help button only.
        Open();
        auto* spin = Control<QSpinBox>("SpinPrecision");
        // The number is kept as a property for the context-help button, and the What's This text
        // comes from topic 201 of the help file written in initTestCase.
        QCOMPARE(spin->property("helpContext").toInt(), 201);
        QCOMPARE(spin->whatsThis(), QStringLiteral("Digits text."));
        // No custom policy, so a right click still opens the spin box's own edit menu rather than
        // the help menu.
        QVERIFY(spin->contextMenuPolicy() != Qt::CustomContextMenu);
        QCOMPARE(Control<QRadioButton>("rdoAuto")->whatsThis(), QStringLiteral("Automatic text."));
    }
};

// A hand-written main instead of QTEST_MAIN, so the locale is set before QApplication is
// constructed.
int main(int argc, char** argv)
{
    // The examples are written with a point and comma separators.
    qputenv("LC_ALL", "C");
    QApplication app(argc, argv);
    TestPrefsForm test;
    // Records the source folder for QFINDTESTDATA lookups.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestPrefsForm.moc"
