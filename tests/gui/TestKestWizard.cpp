// The wizard control on its own: page order, moves and their events, the button rules, the
// keys, the layout and the header band.

#include "updater/KestWizard.h"

#include <QDialog>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

// Lets TKestWizardButtonSet travel in QTest data columns and through QFETCH.
Q_DECLARE_METATYPE(TKestWizardButtonSet)

namespace {

using enum TKestWizardButtons;

// A page that counts its paints, to see the header band painted at once.
class TCountingPage : public TKestWizardPage
{
public:
    using TKestWizardPage::TKestWizardPage;
    // Count of paintEvent calls; headerRepaintsAtOnce reads it before and after each change.
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Counts first, then paints through the base class, so what is drawn does not change.
        ++Paints;
        TKestWizardPage::paintEvent(event);
    }
};

// A wizard in a dialog with pages A, B, C, D, each logging its OnShow and OnHide.
struct TFixture
{
    // Top-level dialog that owns the wizard; destroying the fixture destroys the wizard and its
    // pages through Qt parenting.
    QDialog Window;
    // Owned by Window, not by the fixture.
    TKestWizard* Wizard;
    // Pages in creation order, the same order the wizard lists them in, as the findNextPage rows
    // expect.
    std::vector<TCountingPage*> Pages;
    // "show X" and "hide X" entries from the page handlers, plus the entries that moves appends
    // itself.
    QStringList Log;

    // Makes pageCount pages named A, B, C and so on; load false leaves the wizard in its loading
    // state for the loading case.
    explicit TFixture(int pageCount = 4, bool load = true)
    {
        // 437 by 323, the same size as the "update wizard" row of layout_data.
        Window.resize(437, 323);
        Wizard = new TKestWizard(&Window);
        for (int i = 0; i < pageCount; ++i) {
            auto* page = new TCountingPage(Wizard);
            // u'A' + i names page i: 0 is A, 3 is D.
            const QString name(QChar(u'A' + i));
            page->setObjectName(name);
            // The handlers capture this and write to Log, so they must not fire after the fixture
            // is gone.
            page->OnShow = [this, name](TCustomKestWizardPage&) { Log.append(QStringLiteral("show ") + name); };
            page->OnHide = [this, name](TCustomKestWizardPage&) { Log.append(QStringLiteral("hide ") + name); };
            Pages.push_back(page);
        }
        Wizard->show();
        // Loaded ends the loading state; before it, moves fire nothing, as the loading case
        // checks.
        if (load)
            Wizard->Loaded();
    }

    TCustomKestWizardPage* Page(int index) const
    {
        // Maps -1 and any other index out of range to nullptr, matching the -1 entries that mean
        // none in the data rows.
        return index < 0 || index >= int(Pages.size()) ? nullptr : Pages[size_t(index)];
    }
    int CurrentIndex() const { return Wizard->Pages().IndexOf(Wizard->CurrentPage()); }
};

} // namespace

// The cases are declared here and defined below; each _data slot feeds rows to the case of the
// same name.
class TestKestWizard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout_data();
    void layout();
    void findNextPage_data();
    void findNextPage();
    void visibleButtonsRule_data();
    void visibleButtonsRule();
    void buttonState_data();
    void buttonState();
    void moves_data();
    void moves();
    void loading();
    void membership();
    void destroyingFiresNoHide();
    void keys_data();
    void keys();
    void formProperties();
    void headerRepaintsAtOnce();
    void headerLayout_data();
    void headerLayout();
    void headerPaintsBand();
};

void TestKestWizard::layout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("buttonTop");
    QTest::addColumn<int>("cancel");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("back");
    QTest::addColumn<int>("lineTop");
    QTest::addColumn<int>("pageHeight");
    // Cancel sits 83 from the right edge (75 wide plus 8), and Next sits 83 left of Cancel. Back
    // is 75 left of Next, so it touches Next. Buttons end 4 above the bottom: 437 - 83 = 354 and
    // 323 - 29 = 294. The line starts 7 above the buttons, at 287.
    QTest::newRow("update wizard") << QSize(437, 323) << 294 << 354 << 271 << 196 << 287 << 287;
    // The same offsets at 600 by 400: 600 - 83 = 517, 400 - 29 = 371, and the line at 371 - 7 =
    // 364.
    QTest::newRow("larger") << QSize(600, 400) << 371 << 517 << 434 << 359 << 364 << 364;
}

void TestKestWizard::layout()
{
    QFETCH(QSize, size);
    QFETCH(int, buttonTop);
    QFETCH(int, cancel);
    QFETCH(int, next);
    QFETCH(int, back);
    QFETCH(int, lineTop);
    QFETCH(int, pageHeight);
    TFixture f;
    // The dialog is shown and exposed before the resize, so the geometry is checked on a live
    // window.
    f.Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.Window));
    // Only the wizard is resized, not the dialog; every position follows the wizard's size.
    f.Wizard->resize(size);
    const TKestWizard& w = *f.Wizard;
    for (QPushButton* button : {w.BackButton(), w.NextButton(), w.FinishButton(), w.CancelButton(), w.HelpButton()}) {
        QCOMPARE(button->size(), QSize(75, 25));
        QCOMPARE(button->y(), buttonTop);
    }
    QCOMPARE(w.CancelButton()->x(), cancel);
    QCOMPARE(w.NextButton()->x(), next);
    // Finish takes Next's rectangle; visibleButtonsRule shows that the two are never both set.
    QCOMPARE(w.FinishButton()->geometry(), w.NextButton()->geometry());
    QCOMPARE(w.BackButton()->x(), back);
    QCOMPARE(w.HelpButton()->x(), 8);
    // The separator spans the full width, is 5 high and starts at lineTop.
    QCOMPARE(w.SeparatorLine()->geometry(), QRect(0, lineTop, size.width(), 5));
    // Every page fills the area above the line, so its height equals lineTop.
    for (TCountingPage* page : f.Pages)
        QCOMPARE(page->geometry(), QRect(0, 0, size.width(), pageHeight));
}

void TestKestWizard::findNextPage_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("from"); // -1: none
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("expected"); // -1: none
    // From no page, forward gives the first page and back gives the last; a step past either end
    // gives none, and so does any step in an empty wizard.
    QTest::newRow("forward from none") << 4 << -1 << true << 0;
    QTest::newRow("back from none") << 4 << -1 << false << 3;
    QTest::newRow("forward") << 4 << 1 << true << 2;
    QTest::newRow("back") << 4 << 2 << false << 1;
    QTest::newRow("forward from last") << 4 << 3 << true << -1;
    QTest::newRow("back from first") << 4 << 0 << false << -1;
    QTest::newRow("empty forward") << 0 << -1 << true << -1;
    QTest::newRow("empty back") << 0 << -1 << false << -1;
}

void TestKestWizard::findNextPage()
{
    QFETCH(int, pages);
    QFETCH(int, from);
    QFETCH(bool, forward);
    QFETCH(int, expected);
    TFixture f(pages);
    // f.Page turns -1 into nullptr for both the start page and the expected page.
    QCOMPARE(f.Wizard->FindNextPage(f.Page(from), forward), f.Page(expected));
}

void TestKestWizard::visibleButtonsRule_data()
{
    QTest::addColumn<TKestWizardButtonSet>("old");
    QTest::addColumn<TKestWizardButtonSet>("assigned");
    QTest::addColumn<TKestWizardButtonSet>("stored");
    // SetVisibleButtons keeps Next and Finish apart. If an assignment adds one of them while the
    // other is already set, the newly added one wins. If both are added at once, Next is kept, and
    // an assignment that only removes buttons is stored as given.
    QTest::newRow("finish added loses next")
        << TKestWizardButtonSet{wbNext, wbBack} << TKestWizardButtonSet{wbNext, wbBack, wbFinish}
        << TKestWizardButtonSet{wbBack, wbFinish};
    QTest::newRow("next added loses finish")
        << TKestWizardButtonSet{wbFinish} << TKestWizardButtonSet{wbNext, wbFinish} << TKestWizardButtonSet{wbNext};
    QTest::newRow("both added: next") << TKestWizardButtonSet{wbCancel}
                                      << TKestWizardButtonSet{wbNext, wbFinish, wbCancel}
                                      << TKestWizardButtonSet{wbNext, wbCancel};
    QTest::newRow("removal only") << TKestWizardButtonSet{wbNext, wbBack, wbCancel} << TKestWizardButtonSet{wbCancel}
                                  << TKestWizardButtonSet{wbCancel};
}

void TestKestWizard::visibleButtonsRule()
{
    QFETCH(TKestWizardButtonSet, old);
    QFETCH(TKestWizardButtonSet, assigned);
    QFETCH(TKestWizardButtonSet, stored);
    // A page with no wizard is enough, since the rule lives in the page.
    TKestWizardPage page;
    // Clearing first makes old the only earlier set, whatever the page's default was.
    page.SetVisibleButtons({});
    page.SetVisibleButtons(old);
    // Confirms old was stored as given before the assignment under test.
    QCOMPARE(page.VisibleButtons(), old);
    page.SetVisibleButtons(assigned);
    QCOMPARE(page.VisibleButtons(), stored);
}

void TestKestWizard::buttonState_data()
{
    QTest::addColumn<TKestWizardButtonSet>("visible");
    QTest::addColumn<TKestWizardButtonSet>("disabled");
    QTest::addColumn<QString>("defaultButton"); // objectName, or empty for none
    QTest::addColumn<bool>("cancelRole");
    // Default page: Next is the default button and Cancel holds the cancel role.
    QTest::newRow("default page") << TKestWizardButtonSet{wbNext, wbBack, wbCancel} << TKestWizardButtonSet{}
                                  << "BtnNext" << true;
    // A greyed Next does not hold the default role.
    QTest::newRow("checking") << TKestWizardButtonSet{wbNext, wbBack, wbCancel} << TKestWizardButtonSet{wbNext, wbBack}
                              << "" << true;
    // Finish alone is the default; with Cancel hidden, nothing holds the cancel role. Back is
    // disabled here even though it is hidden.
    QTest::newRow("finish only") << TKestWizardButtonSet{wbFinish} << TKestWizardButtonSet{wbBack} << "BtnFinish"
                                 << false;
    // Cancel alone is not the default button, but it keeps the cancel role.
    QTest::newRow("cancel only") << TKestWizardButtonSet{wbCancel} << TKestWizardButtonSet{} << "" << true;
    // Neither Help nor Back takes the default role; the checks after the loop confirm that for
    // every row.
    QTest::newRow("help and back") << TKestWizardButtonSet{wbHelp, wbBack} << TKestWizardButtonSet{wbHelp} << ""
                                   << false;
}

void TestKestWizard::buttonState()
{
    QFETCH(TKestWizardButtonSet, visible);
    QFETCH(TKestWizardButtonSet, disabled);
    QFETCH(QString, defaultButton);
    QFETCH(bool, cancelRole);
    TFixture f;
    // Page 1 gets its sets before it becomes current, so the wizard applies them when the page
    // shows.
    f.Pages[1]->SetVisibleButtons({});
    f.Pages[1]->SetVisibleButtons(visible);
    f.Pages[1]->SetDisabledButtons(disabled);
    f.Wizard->SetCurrentPage(f.Pages[1]);
    const TKestWizard& w = *f.Wizard;
    const std::pair<QPushButton*, TKestWizardButtons> buttons[] = {{w.BackButton(), wbBack},
                                                                   {w.NextButton(), wbNext},
                                                                   {w.FinishButton(), wbFinish},
                                                                   {w.CancelButton(), wbCancel},
                                                                   {w.HelpButton(), wbHelp}};
    for (const auto& [button, flag] : buttons) {
        // Button by button: shown exactly when its flag is in the visible set, and enabled exactly
        // when its flag is not in the disabled set.
        QCOMPARE(!button->isHidden(), visible.Contains(flag));
        QCOMPARE(button->isEnabled(), !disabled.Contains(flag));
    }
    // DefaultButton may be null, which compares as an empty name; otherwise its objectName is
    // compared, for example BtnNext.
    QCOMPARE(w.DefaultButton() ? w.DefaultButton()->objectName() : QString(), defaultButton);
    QCOMPARE(w.CancelHasRole(), cancelRole);
    QVERIFY(!w.BackButton()->isDefault());
    QVERIFY(!w.HelpButton()->isDefault());

    // Buttons of a page that is not current leave the wizard alone.
    f.Pages[2]->SetVisibleButtons(TKestWizardButtonSet{wbHelp});
    QCOMPARE(w.HelpButton()->isHidden(), !visible.Contains(wbHelp));
}

namespace {
// Each value names one scenario for moves, played out by the switch there.
enum class TMove
{
    NextFromNone,
    BackFromNone,
    NextTwice,
    SameAgain,
    NextOnLast,
    BackOnFirst,
    NextKeptByHandler,
    NextRedirected,
    NextToNone,
    BackRedirected,
    NestedFromShow,
    OtherWizardsPage,
    SelectNext,
    SelectNextOnLast,
    RemoveCurrent,
};
} // namespace
// Lets TMove be used as a data column.
Q_DECLARE_METATYPE(TMove)

void TestKestWizard::moves_data()
{
    QTest::addColumn<TMove>("move");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("current"); // index, -1 for none
    // Log entries come from the pages' OnShow and OnHide ("show A", "hide A") and from the wizard
    // handlers ("next A>B"), in the order they fired.
    QTest::newRow("next from none shows the first") << TMove::NextFromNone << QStringList{"show A"} << 0;
    QTest::newRow("back from none shows the last") << TMove::BackFromNone << QStringList{"show D"} << 3;
    QTest::newRow("next, next") << TMove::NextTwice << QStringList{"show A", "hide A", "show B"} << 1;
    // Setting the same page as current twice shows it once and fires nothing more.
    QTest::newRow("the current page again") << TMove::SameAgain << QStringList{"show B"} << 1;
    // Next on the last page never calls OnNext: the log holds only the show; Back on the first
    // page behaves the same way.
    QTest::newRow("next on the last page") << TMove::NextOnLast << QStringList{"show D"} << 3;
    QTest::newRow("back on the first page") << TMove::BackOnFirst << QStringList{"show A"} << 0;
    // An OnNext that hands back the current page keeps it, with no hide and no show.
    QTest::newRow("OnNext keeps the page") << TMove::NextKeptByHandler << QStringList{"show B", "next B>C"} << 1;
    // OnNext is offered B as the target and may change it; here D is shown instead.
    QTest::newRow("OnNext redirects") << TMove::NextRedirected << QStringList{"show A", "next A>B", "hide A", "show D"}
                                      << 3;
    // Setting the target to nullptr hides A and leaves no page current.
    QTest::newRow("OnNext to none") << TMove::NextToNone << QStringList{"show A", "next A>B", "hide A"} << -1;
    QTest::newRow("OnBack redirects") << TMove::BackRedirected << QStringList{"show D", "back D>C", "hide D", "show A"}
                                      << 0;
    // A move started inside B's OnShow runs after the show: B is hidden, C is shown, and C ends
    // current.
    QTest::newRow("a move inside OnShow")
        << TMove::NestedFromShow << QStringList{"show A", "hide A", "show B", "hide B", "show C"} << 2;
    // A page that belongs to another wizard is refused: A stays current and is not hidden.
    QTest::newRow("a page of another wizard") << TMove::OtherWizardsPage << QStringList{"show A"} << 0;
    // SelectNextPage moves like Next but does not call OnNext.
    QTest::newRow("SelectNextPage fires no OnNext")
        << TMove::SelectNext << QStringList{"show A", "hide A", "show B"} << 1;
    QTest::newRow("SelectNextPage on the last page") << TMove::SelectNextOnLast << QStringList{"show D"} << 3;
    // Taking the current page out of the wizard fires its OnHide and leaves no page current.
    QTest::newRow("removing the current page") << TMove::RemoveCurrent << QStringList{"show B", "hide B"} << -1;
}

void TestKestWizard::moves()
{
    QFETCH(TMove, move);
    QFETCH(QStringList, log);
    QFETCH(int, current);
    TFixture f;
    TKestWizard& w = *f.Wizard;
    // Logs "kind current>target", with "none" for a null target, before the handler changes the
    // target.
    const auto logMove = [&f](const char* kind, TKestWizard& wizard, TCustomKestWizardPage* next) {
        f.Log.append(QStringLiteral("%1 %2>%3")
                         .arg(QLatin1String(kind), wizard.CurrentPage()->objectName(),
                              next ? next->objectName() : QStringLiteral("none")));
    };
    // A second wizard and its page, used only by the OtherWizardsPage row.
    TKestWizard other;
    TKestWizardPage otherPage(&other);
    switch (move) {
    case TMove::NextFromNone:
        w.DoNext();
        break;
    case TMove::BackFromNone:
        w.DoBack();
        break;
    case TMove::NextTwice:
        w.DoNext();
        w.DoNext();
        break;
    case TMove::SameAgain:
        w.SetCurrentPage(f.Pages[1]);
        w.SetCurrentPage(f.Pages[1]);
        break;
    case TMove::NextOnLast:
        w.SetCurrentPage(f.Pages[3]);
        w.OnNext = [&](TKestWizard& wizard, TCustomKestWizardPage*& next) { logMove("next", wizard, next); };
        w.DoNext();
        break;
    case TMove::BackOnFirst:
        w.SetCurrentPage(f.Pages[0]);
        w.OnBack = [&](TKestWizard& wizard, TCustomKestWizardPage*& next) { logMove("back", wizard, next); };
        w.DoBack();
        break;
    case TMove::NextKeptByHandler:
        w.SetCurrentPage(f.Pages[1]);
        w.OnNext = [&](TKestWizard& wizard, TCustomKestWizardPage*& next) {
            logMove("next", wizard, next);
            // Handing back the current page vetoes the move.
            next = wizard.CurrentPage();
        };
        w.DoNext();
        break;
    case TMove::NextRedirected:
    case TMove::NextToNone:
        w.SetCurrentPage(f.Pages[0]);
        w.OnNext = [&](TKestWizard& wizard, TCustomKestWizardPage*& next) {
            logMove("next", wizard, next);
            // One handler serves two rows; move picks the new target, null or page D.
            next = move == TMove::NextToNone ? nullptr : f.Pages[3];
        };
        w.DoNext();
        break;
    case TMove::BackRedirected:
        w.SetCurrentPage(f.Pages[3]);
        w.OnBack = [&](TKestWizard& wizard, TCustomKestWizardPage*& next) {
            logMove("back", wizard, next);
            next = f.Pages[0];
        };
        w.DoBack();
        break;
    case TMove::NestedFromShow:
        w.SetCurrentPage(f.Pages[0]);
        // Replaces B's logging OnShow with one that logs the same entry and then starts another
        // move.
        f.Pages[1]->OnShow = [&](TCustomKestWizardPage&) {
            f.Log.append(QStringLiteral("show B"));
            w.SelectNextPage(true);
        };
        w.DoNext();
        break;
    case TMove::OtherWizardsPage:
        w.SetCurrentPage(f.Pages[0]);
        // Offered a page of the other wizard; this is expected to change nothing.
        w.SetCurrentPage(&otherPage);
        break;
    case TMove::SelectNext:
        // OnNext is installed so that any call to it would appear in the log.
        w.OnNext = [&](TKestWizard& wizard, TCustomKestWizardPage*& next) { logMove("next", wizard, next); };
        w.SetCurrentPage(f.Pages[0]);
        w.SelectNextPage(true);
        break;
    case TMove::SelectNextOnLast:
        w.SetCurrentPage(f.Pages[3]);
        w.SelectNextPage(true);
        break;
    case TMove::RemoveCurrent:
        w.SetCurrentPage(f.Pages[1]);
        // SetWizard(nullptr) takes the page out of the wizard; the list shrinks to 3 and the page
        // is hidden.
        f.Pages[1]->SetWizard(nullptr);
        QCOMPARE(w.Pages().Count(), 3);
        QVERIFY(f.Pages[1]->isHidden());
        break;
    }
    QCOMPARE(f.Log, log);
    // current indexes w.Pages(), which holds only 3 items after RemoveCurrent; -1 means no page.
    QCOMPARE(w.CurrentPage(), current < 0 ? nullptr : w.Pages().Items(current));
    // Only the current page is shown.
    for (int i = 0; i < w.Pages().Count(); ++i)
        QCOMPARE(w.Pages().Items(i)->isHidden(), i != current);
}

void TestKestWizard::loading()
{
    // Three pages, left in the loading state.
    TFixture f(3, false);
    TKestWizard& w = *f.Wizard;
    // The loading state lasts until Loaded is called.
    QVERIFY(w.Loading());
    // While loading a move fires nothing and shows nothing.
    w.SetCurrentPage(f.Pages[2]);
    w.SetCurrentPage(f.Pages[1]);
    QVERIFY(f.Log.isEmpty());
    QVERIFY(f.Pages[1]->isHidden());
    // SetInitialPage picks the page that Loaded will show, in place of the one set while loading.
    w.SetInitialPage(f.Pages[0]);
    w.Loaded();
    // The initial page replaces the stored one without its OnHide, and shows once.
    QCOMPARE(f.Log, QStringList{"show A"});
    QCOMPARE(w.CurrentPage(), f.Pages[0]);
    QVERIFY(!f.Pages[0]->isHidden());
    QVERIFY(f.Pages[1]->isHidden());
    // A second Loaded neither shows a page again nor logs anything.
    w.Loaded();
    QCOMPARE(f.Log, QStringList{"show A"});
}

void TestKestWizard::membership()
{
    TFixture f(2);
    TKestWizard other;
    // Joining another wizard leaves the first one.
    f.Pages[0]->SetWizard(&other);
    QCOMPARE(f.Wizard->Pages().IndexOf(f.Pages[0]), -1);
    QCOMPARE(other.Pages().IndexOf(f.Pages[0]), 0);
    QCOMPARE(f.Pages[0]->parentWidget(), &other);
    QVERIFY(f.Pages[0]->isHidden());
    // Joining twice adds once.
    other.InsertPage(f.Pages[0]);
    QCOMPARE(other.Pages().Count(), 1);
    // A page destroyed leaves its list; an initial page removed is forgotten.
    other.SetInitialPage(f.Pages[0]);
    // Deleting the page removes it from the list and clears InitialPage, so no dangling pointer is
    // left.
    delete f.Pages[0];
    QCOMPARE(other.Pages().Count(), 0);
    QCOMPARE(other.InitialPage(), nullptr);
}

void TestKestWizard::destroyingFiresNoHide()
{
    // The fixture lives on the heap, so the wizard can be deleted while the log stays readable.
    auto f = std::make_unique<TFixture>(2);
    f->Wizard->SetCurrentPage(f->Pages[1]);
    // The log lives in the fixture, which outlives the wizard in this case.
    QStringList* log = &f->Log;
    // Deleting the wizard destroys its pages without firing OnHide, so the log keeps only "show
    // B".
    delete f->Wizard;
    QCOMPARE(*log, QStringList{"show B"});
}

void TestKestWizard::keys_data()
{
    QTest::addColumn<TKestWizardButtonSet>("visible");
    QTest::addColumn<TKestWizardButtonSet>("disabled");
    QTest::addColumn<QString>("focused"); // a button's name, or empty for the page
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("fired");
    // Next, Back and Cancel: the set the checking page shows.
    const TKestWizardButtonSet checking{wbNext, wbBack, wbCancel};
    // With no button focused, Return presses the default button.
    QTest::newRow("enter presses next") << checking << TKestWizardButtonSet{} << "" << int(Qt::Key_Return) << "next";
    QTest::newRow("enter presses finish")
        << TKestWizardButtonSet{wbFinish} << TKestWizardButtonSet{} << "" << int(Qt::Key_Return) << "finish";
    // Keypad Enter on a greyed Next fires nothing.
    QTest::newRow("enter on a greyed next")
        << TKestWizardButtonSet{wbNext, wbCancel} << TKestWizardButtonSet{wbNext} << "" << int(Qt::Key_Enter) << "";
    // The checking and downloading pages: Next and Back greyed, the focus on the page.
    QTest::newRow("enter while checking")
        << checking << TKestWizardButtonSet{wbNext, wbBack} << "" << int(Qt::Key_Return) << "";
    // A focused button takes Enter for itself, whatever the default button is.
    QTest::newRow("enter on a focused cancel presses cancel, not next")
        << checking << TKestWizardButtonSet{} << "BtnCancel" << int(Qt::Key_Return) << "cancel";
    QTest::newRow("keypad enter on a focused cancel while checking")
        << checking << TKestWizardButtonSet{wbNext, wbBack} << "BtnCancel" << int(Qt::Key_Enter) << "cancel";
    QTest::newRow("enter on the error page's cancel")
        << TKestWizardButtonSet{wbCancel} << TKestWizardButtonSet{} << "BtnCancel" << int(Qt::Key_Return) << "cancel";
    QTest::newRow("enter on a focused next")
        << checking << TKestWizardButtonSet{} << "BtnNext" << int(Qt::Key_Return) << "next";
    QTest::newRow("enter on a focused help")
        << TKestWizardButtonSet{wbNext, wbHelp} << TKestWizardButtonSet{} << "BtnHelp" << int(Qt::Key_Return) << "help";
    // Escape fires Cancel when Cancel is visible, and nothing otherwise.
    QTest::newRow("escape presses cancel")
        << TKestWizardButtonSet{wbNext, wbCancel} << TKestWizardButtonSet{} << "" << int(Qt::Key_Escape) << "cancel";
    QTest::newRow("escape without cancel")
        << TKestWizardButtonSet{wbFinish} << TKestWizardButtonSet{} << "" << int(Qt::Key_Escape) << "";
}

void TestKestWizard::keys()
{
    QFETCH(TKestWizardButtonSet, visible);
    QFETCH(TKestWizardButtonSet, disabled);
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(QString, fired);
    TFixture f(2);
    QStringList events;
    // OnNext keeps the current page, so Next fires without moving and one key gives one event.
    f.Wizard->OnNext = [&](TKestWizard&, TCustomKestWizardPage*& next) {
        events.append(QStringLiteral("next"));
        next = f.Wizard->CurrentPage();
    };
    f.Wizard->OnFinish = [&](TKestWizard&) { events.append(QStringLiteral("finish")); };
    f.Wizard->OnCancel = [&](TKestWizard&) { events.append(QStringLiteral("cancel")); };
    f.Wizard->OnHelp = [&](TKestWizard&) { events.append(QStringLiteral("help")); };
    // Cleared first so the given set is stored as given, as in buttonState.
    f.Pages[0]->SetVisibleButtons({});
    f.Pages[0]->SetVisibleButtons(visible);
    f.Pages[0]->SetDisabledButtons(disabled);
    f.Wizard->SetCurrentPage(f.Pages[0]);
    f.Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.Window));
    // Activated so key events reach the focused widget.
    f.Window.activateWindow();
    // The focus goes to the page itself unless the row names a button.
    QWidget* target = f.Pages[0];
    if (!focused.isEmpty())
        target = f.Wizard->findChild<QPushButton*>(focused);
    QVERIFY(target != nullptr);
    target->setFocus();
    // Key_Enter is the keypad key, so it is sent with KeypadModifier, as a real keypad would send
    // it.
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // Events are joined with commas: a single event gives its name, and none gives an empty
    // string.
    QCOMPARE(events.join(QLatin1Char(',')), fired);
    // The keys never reach the dialog: it stays open.
    QVERIFY(f.Window.isVisible());
    // A greyed button never holds the default role.
    for (QPushButton* button : f.Wizard->findChildren<QPushButton*>())
        QVERIFY2(!button->isDefault() || button->isEnabled(), qPrintable(button->objectName()));
}

void TestKestWizard::formProperties()
{
    TKestWizard wizard;
    // A page created with the wizard as its parent joins that wizard.
    auto* page = new TKestWizardPage(&wizard);
    QCOMPARE(page->Wizard(), &wizard);
    // A new page starts with the title "Title", the subtitle "Subtitle" and the buttons Next, Back
    // and Cancel.
    QCOMPARE(page->Title(), QStringLiteral("Title"));
    QCOMPARE(page->SubTitle(), QStringLiteral("Subtitle"));
    QCOMPARE(page->VisibleButtons(), (TKestWizardButtonSet{wbNext, wbBack, wbCancel}));
    // As a form sets them.
    QVERIFY(page->setProperty("VisibleButtons", QStringLiteral("wbBack,wbFinish")));
    QVERIFY(page->setProperty("DisabledButtons", QStringLiteral("wbBack")));
    QVERIFY(page->setProperty("Title", QStringLiteral("No Updates Available")));
    QCOMPARE(page->VisibleButtons(), (TKestWizardButtonSet{wbBack, wbFinish}));
    QCOMPARE(page->DisabledButtons(), TKestWizardButtonSet{wbBack});
    // Reading the property back gives the same string form.
    QCOMPARE(page->property("VisibleButtons").toString(), QStringLiteral("wbBack,wbFinish"));
    QCOMPARE(page->Title(), QStringLiteral("No Updates Available"));
}

void TestKestWizard::headerRepaintsAtOnce()
{
    TFixture f(2);
    f.Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.Window));
    f.Wizard->SetCurrentPage(f.Pages[0]);
    // Pending events, paints included, are processed so the count starts from a settled page.
    QCoreApplication::processEvents();
    TCountingPage* page = f.Pages[0];
    const int before = page->Paints;
    page->SetTitle(QStringLiteral("Checking for Updates"));
    // Painted during the call, without waiting for the event loop.
    QCOMPARE(page->Paints, before + 1);
    // Setting the same title again paints nothing.
    page->SetTitle(QStringLiteral("Checking for Updates"));
    QCOMPARE(page->Paints, before + 1);
    page->SetSubTitle(QStringLiteral("Something else"));
    QCOMPARE(page->Paints, before + 2);
    // Changing the header colour repaints the current page as well.
    f.Wizard->Header().SetColor(Qt::yellow);
    QCOMPARE(page->Paints, before + 3);
    // A page that is not shown paints nothing.
    const int hidden = f.Pages[1]->Paints;
    // Pages[1] is not shown, so its title change must not paint it.
    f.Pages[1]->SetTitle(QStringLiteral("Other"));
    QCOMPARE(f.Pages[1]->Paints, hidden);
}

void TestKestWizard::headerLayout_data()
{
    QTest::addColumn<bool>("showIcon");
    QTest::addColumn<bool>("hasIcon");
    QTest::addColumn<int>("rightMargin");
    // With the icon shown, the text areas end 63 from the right edge: the icon sits 59 from the
    // right, and 59 + 4 leaves a 4 pixel gap. Without an icon they end 4 from the edge.
    QTest::newRow("icon shown") << true << true << 63;
    // ShowIcon without a picture lays out as if there were no icon.
    QTest::newRow("ShowIcon without picture") << true << false << 4;
    QTest::newRow("icon hidden") << false << true << 4;
}

void TestKestWizard::headerLayout()
{
    QFETCH(bool, showIcon);
    QFETCH(bool, hasIcon);
    QFETCH(int, rightMargin);
    TKestWizard wizard;
    TKestWizardHeader& header = wizard.Header();
    header.SetShowIcon(showIcon);
    if (hasIcon) {
        QPixmap icon(48, 48);
        icon.fill(Qt::blue);
        header.SetIcon(icon);
    }
    // A band 64 high, as wide as the update wizard.
    const QRect band(0, 0, 437, 64);
    const auto layout = header.Layout(band, QStringLiteral("Application Update"),
                                      QStringLiteral("Check for and install any program updates."));
    QCOMPARE(layout.IconShown, showIcon && hasIcon);
    // The title starts at 16, 8; the subtitle is indented to 24 and starts 4 below the title's
    // actual rect.
    QCOMPARE(layout.TitleArea.topLeft(), QPoint(16, 8));
    QCOMPARE(layout.TitleArea.x() + layout.TitleArea.width(), 437 - rightMargin);
    QCOMPARE(layout.SubtitleArea.x(), 24);
    QCOMPARE(layout.SubtitleArea.y(), layout.TitleRect.y() + layout.TitleRect.height() + 4);
    QCOMPARE(layout.SubtitleArea.x() + layout.SubtitleArea.width(), 437 - rightMargin);
    // IconAt is worked out even when the icon is not shown.
    QCOMPARE(layout.IconAt, QPoint(437 - 59, 4));
    // A long title wraps within its area.
    const auto wrapped = header.Layout(band, QString(QStringLiteral("word ")).repeated(40), QString());
    QVERIFY(wrapped.TitleRect.height() > QFontMetrics(header.TitleFont()).height());
    QVERIFY(wrapped.TitleRect.width() <= wrapped.TitleArea.width());
}

void TestKestWizard::headerPaintsBand()
{
    TFixture f(1);
    f.Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.Window));
    f.Wizard->SetCurrentPage(f.Pages[0]);
    // A band colour easy to tell apart from the palette colours checked below.
    f.Wizard->Header().SetColor(QColor(0, 128, 0));
    // grab renders the page, header band included, into a pixmap.
    const QImage image = f.Pages[0]->grab().toImage();
    // Pixels are sampled two in from the right edge, to the right of any text.
    const int right = f.Pages[0]->width() - 2;
    // y 30 lies inside the band; rows 62 and 63 form its bottom edge, a Dark line above a Light
    // one.
    QCOMPARE(image.pixel(right, 30), QColor(0, 128, 0).rgb());
    QCOMPARE(image.pixel(right, 62), f.Wizard->palette().color(QPalette::Dark).rgb());
    QCOMPARE(image.pixel(right, 63), f.Wizard->palette().color(QPalette::Light).rgb());
    // Below the band the page's own background.
    QCOMPARE(image.pixel(right, 70), f.Pages[0]->palette().color(QPalette::Window).rgb());
}

// QTEST_MAIN runs every private slot; the moc include is needed for the Q_OBJECT class defined in
// this file.
QTEST_MAIN(TestKestWizard)
#include "TestKestWizard.moc"
