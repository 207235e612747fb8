// Every window and dialog of the program, walked control by control offscreen: what a screen
// reader announces for each focusable control, and which labels are links.

#include "tests/gui/MainFormFixture.h"

#include "app/ElidedLabel.h"
#include "app/HelpWindow.h"
#include "app/MakerLinks.h"
#include "app/about.h"
#include "app/kestmsgdlg.h"
#include "prefs/prefs.h"
#include "updater/KestWizard.h"
#include "updater/update.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The controls under window that take the focus and that a screen reader would announce
// without a name. The text box inside a spin box or a combo box is part of that control and
// is announced with it.
QStringList NamelessControls(QWidget* window)
{
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    QStringList nameless;
    for (QWidget* widget : widgets) {
        if (widget->focusPolicy() == Qt::NoFocus || widget->isWindow())
            continue;
        QWidget* parent = widget->parentWidget();
        if (qobject_cast<QAbstractSpinBox*>(parent) != nullptr || qobject_cast<QComboBox*>(parent) != nullptr)
            continue;
        // A combo box's drop-down is a window of its own that the combo box announces.
        if (widget->window() != window)
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty())
            nameless.append(QStringLiteral("%1 (%2)").arg(widget->objectName(), widget->metaObject()->className()));
    }
    return nameless;
}

// A caption as drawn: without its mnemonic marks.
QString Drawn(const QString& caption)
{
    QString text = caption;
    text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xE000), QLatin1Char('&'));
    return text;
}

QString Describe(const QWidget* widget)
{
    return QStringLiteral("%1 (%2) %3x%4")
        .arg(widget->objectName(), QLatin1String(widget->metaObject()->className()))
        .arg(widget->width())
        .arg(widget->height());
}

// What the user cannot read whole in window as it is shown: a label whose text is wider or
// taller than the label, a list row wider than its list (the unit lists shorten their names
// on purpose), a control of the program's that lies outside its parent, and a window
// smaller than its contents need.
QStringList UnreadableTexts(QWidget* window)
{
    QStringList faults;
    const QSize needed = window->minimumSizeHint();
    if (window->width() < needed.width() || window->height() < needed.height())
        faults.append(
            QStringLiteral("window %1 needs %2x%3").arg(Describe(window)).arg(needed.width()).arg(needed.height()));
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->objectName().isEmpty() ||
            widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QWidget* parent = widget->parentWidget();
        // Controls of the program's own forms; the insides of scroll areas scroll.
        if (parent != nullptr && qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) == nullptr &&
            !parent->rect().contains(widget->geometry()))
            faults.append(QStringLiteral("%1 at %2,%3 outside %4")
                              .arg(Describe(widget))
                              .arg(widget->x())
                              .arg(widget->y())
                              .arg(Describe(parent)));
        // A label that shortens its text shows it whole in its tooltip; the texts walked here
        // are the program's usual ones, which fit.
        if (auto* elided = qobject_cast<TElidedLabel*>(widget); elided != nullptr && elided->IsElided())
            faults.append(QStringLiteral("%1 shortens \"%2\"").arg(Describe(elided), elided->text()));
        if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && !label->text().isEmpty() &&
                                                         label->pixmap().isNull() && !label->inherits("TElidedLabel")) {
            const QRect area = label->contentsRect();
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height())
                    faults.append(QStringLiteral("%1 needs %2 px of height for \"%3\"")
                                      .arg(Describe(label))
                                      .arg(label->heightForWidth(label->width()))
                                      .arg(label->text()));
            } else {
                QTextDocument document;
                document.setHtml(label->text());
                const QString text = Qt::mightBeRichText(label->text()) || label->textFormat() == Qt::RichText
                                         ? document.toPlainText()
                                         : Drawn(label->text());
                int widest = 0;
                for (const QString& line : text.split(QLatin1Char('\n')))
                    widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
                if (widest > area.width())
                    faults.append(
                        QStringLiteral("%1 needs %2 px for \"%3\"").arg(Describe(label)).arg(widest).arg(text));
            }
        }
        // The read-only panes show the program's texts without scrolling.
        if (auto* pane = qobject_cast<QPlainTextEdit*>(widget);
            pane != nullptr && pane->isReadOnly() && !pane->toPlainText().isEmpty() &&
            (pane->verticalScrollBar()->maximum() > 0 || pane->horizontalScrollBar()->maximum() > 0))
            faults.append(QStringLiteral("%1 scrolls to show \"%2\"").arg(Describe(pane), pane->toPlainText()));
        if (auto* list = qobject_cast<QListView*>(widget); list != nullptr && list->model() != nullptr) {
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                QStyleOptionViewItem option;
                option.initFrom(list);
                option.rect = list->visualRect(index);
                const int needs = list->itemDelegate()->sizeHint(option, index).width();
                if (needs > list->viewport()->width() && !list->itemDelegate()->inherits("TUnitListDelegate"))
                    faults.append(QStringLiteral("%1 row \"%2\" needs %3 px")
                                      .arg(Describe(list), index.data().toString())
                                      .arg(needs));
            }
        }
    }
    return faults;
}

// The names of the labels under window that a screen reader announces as links.
QStringList Links(QWidget* window)
{
    QStringList links;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        if (accessible != nullptr && accessible->role() == QAccessible::Link)
            links.append(label->objectName() + QLatin1Char('=') + accessible->text(QAccessible::Name));
    }
    links.sort();
    return links;
}

} // namespace

class TestWindowWalk : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Fixture::TSettingsSandbox> FSettings;
    QTemporaryDir FDir;
    QString FFolder;
    std::unique_ptr<TMainForm> FMain;
    Fixture::TUrlRecorder FUrls;

    // Runs check with each page of the main window shown.
    void EachMainPage(const std::function<void(const QString& name)>& check)
    {
        auto* pages = FMain->findChild<QTabWidget*>(QStringLiteral("PageControl"));
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QCoreApplication::processEvents();
            check(QStringLiteral("main window, ") + pages->tabText(i));
        }
        pages->setCurrentIndex(0);
    }

    // Runs check on every window and dialog of the program, each as the user sees it.
    void EachWindow(const std::function<void(const QString& name, QWidget* window)>& check)
    {
        EachMainPage([&](const QString& name) { check(name, FMain.get()); });

        for (const QStringList& arguments : {QStringList(), QStringList{QStringLiteral("/readonly")}}) {
            Fixture::TMessageRecorder messages;
            auto window = std::make_unique<TMainForm>(FFolder, arguments);
            TPrefsForm prefs(window.get());
            prefs.show();
            QVERIFY(QTest::qWaitForWindowExposed(&prefs));
            auto* prefsPages = prefs.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
            for (int i = 0; i < prefsPages->count(); ++i) {
                prefsPages->setCurrentIndex(i);
                check(QStringLiteral("preferences %1, %2").arg(arguments.join(u' '), prefsPages->tabText(i)), &prefs);
            }
            prefs.hide();
        }

        {
            TAboutForm about(FMain.get());
            about.show();
            QVERIFY(QTest::qWaitForWindowExposed(&about));
            check(QStringLiteral("about box"), &about);
        }

        {
            TUpdateForm wizard(FMain.get());
            wizard.show();
            QVERIFY(QTest::qWaitForWindowExposed(&wizard));
            // The longest texts the wizard writes while it works, with the shipped updates'
            // names.
            const auto set = [&wizard](const char* name, const QString& text) {
                auto* label = wizard.findChild<QLabel*>(QLatin1String(name));
                QVERIFY2(label != nullptr, name);
                label->setText(text);
            };
            const QString longest = QStringLiteral("Morvex Tools Glossary Data");
            set("LblUpdateState", QStringLiteral("Authenticating:"));
            set("LblUpdateName", longest + QStringLiteral(" (99999KB of 99999KB, 9999KB/sec)"));
            set("LblSize", QStringLiteral("299997 KB"));
            set("LblOverallStatus", QStringLiteral("Of 3 updates, 2 were successfully installed and 1 had errors."));
            for (const char* list : {"LstUpdates", "LstUpdates2"}) {
                auto* rows = wizard.findChild<QListWidget*>(QLatin1String(list));
                QVERIFY(rows != nullptr);
                for (const QString& component :
                     {QStringLiteral("Morvex Tools Application"), QStringLiteral("Morvex Tools Unit Data"), longest}) {
                    auto* row = new QListWidgetItem(component + QStringLiteral(" (99999KB)"), rows);
                    if (QLatin1String(list) == QLatin1String("LstUpdates")) {
                        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
                        row->setCheckState(Qt::Unchecked);
                    } else {
                        row->setIcon(wizard.style()->standardIcon(QStyle::SP_DialogApplyButton));
                    }
                }
            }
            // Every page, shown without its work (the pages that check or download run it
            // when they are shown by the wizard).
            const QList<TKestWizardPage*> wizardPages = wizard.findChildren<TKestWizardPage*>();
            QVERIFY(!wizardPages.isEmpty());
            for (TKestWizardPage* page : wizardPages) {
                for (TKestWizardPage* other : wizardPages)
                    other->setVisible(other == page);
                QCoreApplication::processEvents();
                check(QStringLiteral("update wizard, ") + page->objectName(), &wizard);
            }
        }

        const QString helpFile =
            qEnvironmentVariable("MORVEX_BIN_DIR") + QLatin1Char('/') + QString::fromLatin1(kHelpFileName);
        if (QFile::exists(helpFile)) {
            THelpWindow help;
            QVERIFY(help.Load(helpFile));
            help.ShowTopic(QStringLiteral("AContents"));
            help.show();
            QVERIFY(QTest::qWaitForWindowExposed(&help));
            check(QStringLiteral("help window"), &help);
        } else {
            qWarning("no help file at %s", qPrintable(helpFile));
        }

        // A message box, as the program shows its messages.
        bool boxChecked = false;
        QTimer::singleShot(0, this, [&] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box != nullptr);
            check(QStringLiteral("message box"), box);
            boxChecked = true;
            box->close();
        });
        BeepMessageDlg(QStringLiteral("A question?"), TMsgDlgType::mtConfirmation,
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QVERIFY(boxChecked);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        for (const char* scheme : {"mailto", "https", "http"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &FUrls, "Open");
        FSettings = std::make_unique<Fixture::TSettingsSandbox>();
        QVERIFY(FDir.isValid());
        FFolder = FDir.path() + QLatin1Char('/');
        Fixture::WriteStandardData(FFolder);
        FMain = Fixture::StartForm(FFolder);
        QVERIFY(!FMain->TerminateRequested());
    }

    void cleanupTestCase()
    {
        FMain.reset();
        for (const char* scheme : {"mailto", "https", "http"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    // A screen reader announces every control that takes the focus by a name.
    void everyFocusableControlHasAName()
    {
        QStringList failures;
        EachWindow([&](const QString& name, QWidget* window) {
            for (const QString& control : NamelessControls(window))
                failures.append(name + QStringLiteral(": ") + control);
        });
        failures.removeDuplicates();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // Every text the program writes can be read whole, at the screen's pixels per inch
    // (96, and 120 and 144 in the runs named after them), in the window as it opens and at
    // its smallest.
    void everyTextIsReadableWhole()
    {
        QStringList failures;
        EachWindow([&](const QString& name, QWidget* window) {
            for (const QString& fault : UnreadableTexts(window))
                failures.append(name + QStringLiteral(": ") + fault);
        });
        // The main window at its minimum size.
        const QSize size = FMain->size();
        FMain->resize(FMain->minimumSize());
        QCoreApplication::processEvents();
        EachMainPage([&](const QString& name) {
            for (const QString& fault : UnreadableTexts(FMain.get()))
                failures.append(name + QStringLiteral(" at its minimum size: ") + fault);
        });
        FMain->resize(size);
        failures.removeDuplicates();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // Names read as the user reads the captions, and the help texts become descriptions.
    void namesAndDescriptions_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("category box, by its label") << "CmbCats"
                                                    << "Unit Category";
        QTest::newRow("input list, by its label") << "LstFromUnits"
                                                  << "Input Unit";
        QTest::newRow("output unit box, by its label") << "EditToUnit"
                                                       << "Output Unit";
        QTest::newRow("output list") << "LstToUnits"
                                     << "Output unit list";
        QTest::newRow("input value") << "EditFromValue"
                                     << "Input value";
        QTest::newRow("term search, by its label") << "EditTerm"
                                                   << "Search for a term";
        QTest::newRow("terms") << "LstTerms"
                               << "Terms";
        QTest::newRow("definition") << "MemoTerm"
                                    << "Definition";
        QTest::newRow("tool button without its leading blank") << "BtnCalculator"
                                                               << "Calculator";
    }

    void namesAndDescriptions()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        auto* widget = FMain->findChild<QWidget*>(control);
        QVERIFY(widget != nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible != nullptr);
        // Qt announces a combo box on Linux by its text, and its label through the relation
        // "labelled by": the name given is kept for the platforms that read it.
        if (qobject_cast<QComboBox*>(widget) != nullptr)
            QCOMPARE(widget->accessibleName(), name);
        else
            QCOMPARE(accessible->text(QAccessible::Name), name);
        // A control with a "What's This?" text has it as its description.
        if (!widget->whatsThis().isEmpty())
            QCOMPARE(accessible->text(QAccessible::Description), widget->whatsThis());
    }

    // The addresses and the clickable logos are links, and pressing one opens what a click
    // opens.
    void linksAreLinks()
    {
        QStringList links = Links(FMain.get());
        QVERIFY2(links.size() == 4, qPrintable(links.join(u' ')));
        for (const char* logo : {"ImgLogo=Morvex website", "ImgLogo2=Morvex website"})
            QVERIFY2(links.contains(QLatin1String(logo)), qPrintable(links.join(u' ')));
        for (const QString& link : links)
            QVERIFY2(!link.section(u'=', 1).isEmpty(), qPrintable(link));

        TAboutForm about(FMain.get());
        QCOMPARE(Links(&about).size(), 2);
        TUpdateForm wizard(FMain.get());
        const QStringList wizardLinks = Links(&wizard);
        QCOMPARE(wizardLinks.size(), 2);
        QVERIFY(wizardLinks.filter(QStringLiteral("LblSupport=")).size() == 1);

        // Pressed through the screen reader, the footer and the logo open the web site.
        for (const char* name : {"LblFooter1", "ImgLogo"}) {
            FUrls.Urls.clear();
            QAccessibleInterface* accessible =
                QAccessible::queryAccessibleInterface(FMain->findChild<QLabel*>(QLatin1String(name)));
            QVERIFY(accessible->actionInterface() != nullptr);
            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QCOMPARE(FUrls.Urls, QList<QUrl>{QUrl(MakerLinks::WebSite())});
        }
    }
};

int main(int argc, char** argv)
{
    // The screen's pixels per inch, read by Qt when the application starts: 96 unless the
    // run is one of those at 120 or 144 (without Qt's own scaling, as a desktop set to a
    // larger text size shows the program).
    const QByteArray dpi = qgetenv("MORVEX_TEST_FONT_DPI");
    qputenv("QT_FONT_DPI", dpi.isEmpty() ? QByteArray("96") : dpi);
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    TestWindowWalk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestWindowWalk.moc"
