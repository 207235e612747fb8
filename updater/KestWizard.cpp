/*
 * Implements the wizard control: the text form of button sets, the page list, the header band,
 * pages joining and leaving, moves between pages, button layout and keys. InsertPage reparents a
 * joining page, hides it and sizes it to PageArea; SetCurrentPage swaps the visible page and has
 * the new one push its button sets into ApplyButtons. Title and header setters repaint only the
 * current page's band through PaintHeader, whose paint runs TKestWizardHeader::Paint under the
 * FPainting flag. FLoading holds back showing pages and OnShow/OnHide until Loaded; FDestroying
 * suppresses OnHide while the destructor empties the list.
 */
#include "updater/KestWizard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>

namespace {

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8;
constexpr int kButtonFromBottom = 4;
constexpr int kLineHeight = 5;

// In enumeration order, so ToText lists names that way; FromText compares words with these names
// exactly, case included.
constexpr std::pair<TKestWizardButtons, const char*> kButtonNames[] = {
    {TKestWizardButtons::wbNext, "wbNext"},     {TKestWizardButtons::wbBack, "wbBack"},
    {TKestWizardButtons::wbFinish, "wbFinish"}, {TKestWizardButtons::wbCancel, "wbCancel"},
    {TKestWizardButtons::wbHelp, "wbHelp"},
};

// An etched line along the top edge: shadow, then highlight.
class TSeparatorLine : public QWidget
{
public:
    explicit TSeparatorLine(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), palette().color(QPalette::Dark));
        painter.fillRect(QRect(0, 1, width(), 1), palette().color(QPalette::Light));
    }
};

// Sets a flag for the life of the object.
class TFlagScope
{
public:
    // The destructor clears the flag rather than restoring its earlier value; Paint makes one only
    // after checking that FPainting is false, so none are nested.
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

// The text measured with word wrap inside area, as drawing it would need: the area's top
// left corner, narrowed to the widest line, as high as the lines.
QRect MeasureText(const QFont& font, const QRect& area, const QString& text)
{
    const QFontMetrics metrics(font);
    // Same flags as Paint draws with; a word too long to break can measure wider than the area, so
    // the width is capped (130 measured in a 100 wide area gives 100), while the height is kept
    // and may pass the area's bottom.
    const QRect bounds = metrics.boundingRect(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return QRect(area.topLeft(), QSize(std::min(bounds.width(), area.width()), bounds.height()));
}

} // namespace

// --- TKestWizardButtonSet ----------------------------------------------------------------

QString TKestWizardButtonSet::ToText() const
{
    // Example: a set of wbCancel and wbNext gives "wbNext,wbCancel"; the empty set gives an empty
    // string.
    QStringList names;
    for (const auto& [button, name] : kButtonNames) {
        if (Contains(button))
            names.append(QLatin1String(name));
    }
    return names.join(QLatin1Char(','));
}

TKestWizardButtonSet TKestWizardButtonSet::FromText(const QString& text)
{
    TKestWizardButtonSet set;
    // A run of commas, bars and whitespace is one separator, and SkipEmptyParts drops the empty
    // words from leading or trailing ones. Example: " wbBack | wbNext,wbFoo" gives {wbBack,
    // wbNext}; wbFoo matches no name, and a repeated name adds nothing.
    static const QRegularExpression separators(QStringLiteral("[,|\\s]+"));
    for (const QString& word : text.split(separators, Qt::SkipEmptyParts)) {
        for (const auto& [button, name] : kButtonNames) {
            if (word == QLatin1String(name))
                set = set + TKestWizardButtonSet{button};
        }
    }
    return set;
}

// --- TKestWizardPageList -----------------------------------------------------------------

int TKestWizardPageList::IndexOf(const TCustomKestWizardPage* page) const
{
    // Returns the first match; InsertPage refuses a page already in this wizard, so a page appears
    // at most once.
    for (int i = 0; i < FItems.size(); ++i) {
        if (FItems.at(i) == page)
            return i;
    }
    return -1;
}

// --- TKestWizardHeader -------------------------------------------------------------------

TKestWizardHeader::TKestWizardHeader(TKestWizard* wizard)
    : FWizard(wizard), FTitleFont(QApplication::font()), FSubtitleFont(QApplication::font())
{
    // Only the title font changes, to bold at 10 points; the subtitle keeps the application font.
    FTitleFont.setPointSize(10);
    FTitleFont.setBold(true);
}

void TKestWizardHeader::SetIcon(const QPixmap& icon)
{
    FIcon = icon;
    Changed();
}

void TKestWizardHeader::SetColor(const QColor& color)
{
    if (color == FColor)
        return;
    FColor = color;
    Changed();
}

void TKestWizardHeader::SetShowBevel(bool show)
{
    if (show == FShowBevel)
        return;
    FShowBevel = show;
    Changed();
}

void TKestWizardHeader::SetShowIcon(bool show)
{
    if (show == FShowIcon)
        return;
    FShowIcon = show;
    Changed();
}

void TKestWizardHeader::SetTitleFont(const QFont& font)
{
    FTitleFont = font;
    Changed();
}

void TKestWizardHeader::SetSubtitleFont(const QFont& font)
{
    FSubtitleFont = font;
    Changed();
}

void TKestWizardHeader::Changed()
{
    // Without a current page nothing is drawn; the settings show at the next paint of whichever
    // page becomes current.
    if (FWizard != nullptr && FWizard->CurrentPage() != nullptr)
        FWizard->CurrentPage()->PaintHeader();
}

TKestWizardHeader::TLayout TKestWizardHeader::Layout(const QRect& r, const QString& title,
                                                     const QString& subtitle) const
{
    TLayout layout;
    // Room for the icon is kept only when showing is on and a pixmap is set; otherwise the texts
    // may reach 4 pixels from the right edge.
    layout.IconShown = FShowIcon && !FIcon.isNull();
    const int iconRoom = layout.IconShown ? kIconRoom : 0;
    // Right edges here are exclusive: the first pixel the text may not use.
    const int right = r.x() + r.width();

    // Example for r = (0,0,500,64) with the icon shown: the title area is (16,8), 421 wide
    // (500-4-59-16) and 56 high; a title measured 200 by 20 puts the subtitle area at (24,32), 413
    // wide and 32 high, and the icon at (441,4).
    const int titleLeft = r.x() + 16;
    const int titleTop = r.y() + 8;
    layout.TitleArea = QRect(titleLeft, titleTop, right - 4 - iconRoom - titleLeft, r.y() + r.height() - titleTop);
    layout.TitleRect = MeasureText(FTitleFont, layout.TitleArea, title);

    // The subtitle starts 4 below the measured title, so a title wrapped onto more lines pushes it
    // down; max keeps its height from going negative.
    const int subtitleLeft = layout.TitleRect.x() + 8;
    const int subtitleTop = layout.TitleRect.y() + layout.TitleRect.height() + 4;
    layout.SubtitleArea = QRect(subtitleLeft, subtitleTop, right - 4 - iconRoom - subtitleLeft,
                                std::max(0, r.y() + r.height() - subtitleTop));
    layout.SubtitleRect = MeasureText(FSubtitleFont, layout.SubtitleArea, subtitle);

    layout.IconAt = QPoint(right - kIconRoom, r.y() + kIconTop);
    return layout;
}

void TKestWizardHeader::Paint(QPainter& canvas, const QRect& r)
{
    // Nothing is drawn while a paint already runs or without a wizard and current page; the scope
    // below clears the flag when Paint returns.
    if (FPainting || FWizard == nullptr || FWizard->CurrentPage() == nullptr)
        return;
    const TFlagScope painting(FPainting);
    const TCustomKestWizardPage* page = FWizard->CurrentPage();

    canvas.fillRect(r, FColor);
    if (FShowBevel) {
        // An etched line along the bottom of the band: shadow above highlight, the left end
        // in shadow.
        const QPalette palette = FWizard->palette();
        const int bottom = r.y() + r.height();
        // bottom is exclusive, so these are r's last two rows, each one pixel wider than r. For r
        // = (0,0,500,64): dark at y 62 and light at y 63 over x 0 to 500, then pixel (0,63) dark.
        canvas.fillRect(QRect(r.x(), bottom - 2, r.width() + 1, 1), palette.color(QPalette::Dark));
        canvas.fillRect(QRect(r.x(), bottom - 1, r.width() + 1, 1), palette.color(QPalette::Light));
        canvas.fillRect(QRect(r.x(), bottom - 1, 1, 1), palette.color(QPalette::Dark));
    }

    const TLayout layout = Layout(r, page->Title(), page->SubTitle());
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    canvas.setPen(FWizard->palette().color(QPalette::WindowText));
    canvas.setFont(FTitleFont);
    canvas.fillRect(layout.TitleRect, FColor);
    canvas.drawText(layout.TitleRect, flags, page->Title());
    canvas.setFont(FSubtitleFont);
    canvas.fillRect(layout.SubtitleRect, FColor);
    canvas.drawText(layout.SubtitleRect, flags, page->SubTitle());
    if (layout.IconShown)
        canvas.drawPixmap(layout.IconAt, FIcon);
}

// --- TCustomKestWizardPage ---------------------------------------------------------------

TCustomKestWizardPage::TCustomKestWizardPage(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    // Only a TKestWizard parent makes the page join; with any other parent it stays outside every
    // wizard until SetWizard.
    if (auto* wizard = qobject_cast<TKestWizard*>(parent))
        wizard->InsertPage(this);
}

TCustomKestWizardPage::~TCustomKestWizardPage()
{
    // A wizard being destroyed has already removed its pages, so FWizard is null then and nothing
    // is called on it.
    if (FWizard != nullptr)
        FWizard->RemovePage(this);
}

void TCustomKestWizardPage::SetWizard(TKestWizard* wizard)
{
    if (wizard == FWizard)
        return;
    // Leaving does not change the widget parent: a page that only leaves stays a child widget of
    // its old wizard.
    if (FWizard != nullptr)
        FWizard->RemovePage(this);
    if (wizard != nullptr)
        wizard->InsertPage(this);
}

void TCustomKestWizardPage::SetTitle(const QString& title)
{
    if (title == FTitle)
        return;
    FTitle = title;
    PaintHeader();
}

void TCustomKestWizardPage::SetSubTitle(const QString& subTitle)
{
    if (subTitle == FSubTitle)
        return;
    FSubTitle = subTitle;
    PaintHeader();
}

void TCustomKestWizardPage::SetVisibleButtons(TKestWizardButtonSet buttons)
{
    using enum TKestWizardButtons;
    // FVisibleButtons starts with Next only, so by this rule it holds at most one of the two.
    // Example: from {wbNext,wbBack,wbCancel}, passing {wbBack,wbFinish,wbNext} adds only Finish,
    // which removes Next and keeps {wbBack,wbFinish}.
    const TKestWizardButtonSet added = buttons - FVisibleButtons;
    // Next and Finish share one place: the one just added wins, Next when both are.
    if (added.Contains(wbNext))
        buttons = buttons - TKestWizardButtonSet{wbFinish};
    else if (added.Contains(wbFinish))
        buttons = buttons - TKestWizardButtonSet{wbNext};
    FVisibleButtons = buttons;
    UpdateButtons();
}

void TCustomKestWizardPage::SetDisabledButtons(TKestWizardButtonSet buttons)
{
    // Taken as is: greying out both Next and Finish is allowed.
    FDisabledButtons = buttons;
    UpdateButtons();
}

void TCustomKestWizardPage::UpdateButtons()
{
    // Other pages keep their sets until SetCurrentPage or Loaded makes them current and calls
    // this.
    if (FWizard != nullptr && FWizard->CurrentPage() == this)
        FWizard->ApplyButtons(FVisibleButtons, FDisabledButtons);
}

void TCustomKestWizardPage::DoShow()
{
    if (OnShow)
        OnShow(*this);
}

void TCustomKestWizardPage::DoHide()
{
    if (OnHide)
        OnHide(*this);
}

void TCustomKestWizardPage::PaintHeader()
{
    // While Paint runs the request is dropped, so a setter called during painting starts no nested
    // repaint.
    if (FWizard == nullptr || FWizard->Header().Painting())
        return;
    // Straight away, not at the next paint: the band is all that is drawn again.
    if (isVisible())
        repaint(QRect(0, 0, width(), TKestWizardHeader::kHeight));
}

void TCustomKestWizardPage::paintEvent(QPaintEvent* event)
{
    // The base paint runs first; the band is then drawn over the top of the page, beneath its
    // child widgets.
    QWidget::paintEvent(event);
    if (FWizard == nullptr)
        return;
    QPainter painter(this);
    FWizard->Header().Paint(painter, QRect(0, 0, width(), TKestWizardHeader::kHeight));
}

// --- TKestWizard -------------------------------------------------------------------------

TKestWizard::TKestWizard(QWidget* parent) : QWidget(parent), FHeader(std::make_unique<TKestWizardHeader>(this))
{
    setWindowTitle(QString());
    const auto makeButton = [this](const char* caption) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->resize(kButtonWidth, kButtonHeight);
        // The wizard gives the roles itself; Qt's dialogs would move them with the focus.
        button->setAutoDefault(false);
        return button;
    };
    // Created in tab order.
    FBack = makeButton("< &Back");
    FNext = makeButton("&Next >");
    FFinish = makeButton("&Finish");
    FCancel = makeButton("&Cancel");
    FHelp = makeButton("&Help");
    FBack->setObjectName(QStringLiteral("BtnBack"));
    FNext->setObjectName(QStringLiteral("BtnNext"));
    FFinish->setObjectName(QStringLiteral("BtnFinish"));
    FCancel->setObjectName(QStringLiteral("BtnCancel"));
    FHelp->setObjectName(QStringLiteral("BtnHelp"));
    // Finish takes Next's geometry in Resize and stays hidden until a page's buttons are applied.
    FFinish->hide();
    connect(FBack, &QPushButton::clicked, this, [this] { DoBack(); });
    connect(FNext, &QPushButton::clicked, this, [this] { DoNext(); });
    connect(FFinish, &QPushButton::clicked, this, [this] { DoFinish(); });
    connect(FCancel, &QPushButton::clicked, this, [this] { DoCancel(); });
    connect(FHelp, &QPushButton::clicked, this, [this] { DoHelp(); });

    FLine = new TSeparatorLine(this);
    // Until Resize places the line its y is 0, so PageArea is empty and pages joining before then
    // get zero height; Resize, called by Loaded, sizes them again.
    FLine->setGeometry(0, 0, 0, kLineHeight);

    if (parent != nullptr)
        setGeometry(parent->rect());
    // The owner shows it.
    hide();
}

TKestWizard::~TKestWizard()
{
    // Set first so RemovePage skips OnHide; each call removes the last page, so the loop ends with
    // the list empty.
    FDestroying = true;
    // The pages leave first, without OnHide; Qt then destroys them with the other children.
    while (FPages.Count() > 0)
        RemovePage(FPages.Items(FPages.Count() - 1));
    // Paint and Changed return early on a null wizard.
    FHeader->FWizard = nullptr;
}

void TKestWizard::SetCurrentPage(TCustomKestWizardPage* page)
{
    if (page == FCurrentPage)
        return;
    // A page of no wizard or of another one is refused, as is the current page above.
    if (page != nullptr && page->FWizard != this)
        return;
    // OnHide runs while the old page is still visible and still current.
    if (TCustomKestWizardPage* old = FCurrentPage) {
        if (!FLoading && !FDestroying)
            old->DoHide();
        old->hide();
    }
    // While loading the old page is still hidden and the current page and buttons still change,
    // but the new page is not shown and no OnHide or OnShow fires; Loaded shows it later.
    FCurrentPage = page;
    if (page == nullptr)
        return;
    if (!FLoading)
        page->show();
    page->UpdateButtons();
    // OnShow runs after the buttons are applied, so a handler changing this page's buttons sees
    // them take effect at once.
    if (!FLoading)
        page->DoShow();
}

TCustomKestWizardPage* TKestWizard::FindNextPage(TCustomKestWizardPage* page, bool goForward) const
{
    const int count = FPages.Count();
    if (count == 0)
        return nullptr;
    // A page not in the list gives -1 and counts as none. With pages A, B, C: forward from B gives
    // C, from C nothing, from none A; back from A gives nothing, from none C.
    const int i = page != nullptr ? FPages.IndexOf(page) : -1;
    if (goForward) {
        if (i == -1)
            return FPages.Items(0);
        return i == count - 1 ? nullptr : FPages.Items(i + 1);
    }
    if (i == -1)
        return FPages.Items(count - 1);
    return i == 0 ? nullptr : FPages.Items(i - 1);
}

void TKestWizard::SelectNextPage(bool goForward)
{
    // At either end the current page stays.
    if (TCustomKestWizardPage* page = FindNextPage(FCurrentPage, goForward))
        SetCurrentPage(page);
}

void TKestWizard::InsertPage(TCustomKestWizardPage* page)
{
    // A page in another wizard leaves it first, which can run that wizard's OnHide if it was
    // current there.
    if (page == nullptr || page->FWizard == this)
        return;
    if (page->FWizard != nullptr)
        page->FWizard->RemovePage(page);
    // Appended, so moves follow joining order; hidden until it becomes current.
    FPages.Add(page);
    page->hide();
    page->FWizard = this;
    if (page->parentWidget() != this)
        page->setParent(this);
    page->setGeometry(PageArea());
}

void TKestWizard::RemovePage(TCustomKestWizardPage* page)
{
    if (page == nullptr || page->FWizard != this)
        return;
    FPages.Remove(page);
    page->FWizard = nullptr;
    // A removed initial page is forgotten, so Loaded does not select it.
    if (FInitialPage == page)
        FInitialPage = nullptr;
    // The wizard is left without a current page: no other is selected and the buttons keep their
    // last state.
    if (FCurrentPage == page) {
        if (!FLoading && !FDestroying)
            page->DoHide();
        page->hide();
        FCurrentPage = nullptr;
    }
}

void TKestWizard::DoCancel()
{
    if (OnCancel)
        OnCancel(*this);
}

void TKestWizard::DoFinish()
{
    if (OnFinish)
        OnFinish(*this);
}

void TKestWizard::DoNext()
{
    // At the last page Next does nothing and OnNext is not called.
    TCustomKestWizardPage* target = FindNextPage(FCurrentPage, true);
    if (target == nullptr)
        return;
    // OnNext gets the target by reference and may change it; setting it to the current page keeps
    // that page, since SetCurrentPage ignores it, and a page of another wizard is ignored too.
    if (OnNext)
        OnNext(*this, target);
    SetCurrentPage(target);
}

void TKestWizard::DoBack()
{
    // At the first page nothing happens and OnBack is not called.
    TCustomKestWizardPage* target = FindNextPage(FCurrentPage, false);
    if (target == nullptr)
        return;
    if (OnBack)
        OnBack(*this, target);
    SetCurrentPage(target);
}

void TKestWizard::DoHelp()
{
    if (OnHelp)
        OnHelp(*this);
}

void TKestWizard::Loaded()
{
    if (!FLoading)
        return;
    FLoading = false;
    Resize();
    // The page current while loading is hidden without OnHide; an initial page of no wizard or
    // another wizard is skipped.
    if (FInitialPage != nullptr && FInitialPage != FCurrentPage && FInitialPage->FWizard == this) {
        // Directly: a page that was current while loading gets no OnHide.
        if (FCurrentPage != nullptr)
            FCurrentPage->hide();
        FCurrentPage = FInitialPage;
    }
    // With neither an initial nor a current page nothing is shown and the buttons keep their state
    // from construction.
    if (TCustomKestWizardPage* page = FCurrentPage) {
        page->setGeometry(PageArea());
        page->show();
        page->UpdateButtons();
        page->DoShow();
    }
}

QRect TKestWizard::PageArea() const
{
    // Example: a 500 by 400 wizard after Resize has the line at y 364 and the page area
    // (0,0,500,364).
    return QRect(0, 0, width(), std::max(0, FLine->y()));
}

void TKestWizard::Resize()
{
    const int w = width();
    const int h = height();
    // Example for 500 by 400 with 75 by 25 buttons: Cancel at (417,371), Next and Finish at
    // (334,371), Back at x 259, Help at x 8; the line goes to y 364, full width.
    FCancel->move(w - FCancel->width() - kButtonGap, h - FCancel->height() - kButtonFromBottom);
    FNext->move(FCancel->x() - FNext->width() - kButtonGap, h - FNext->height() - kButtonFromBottom);
    FFinish->setGeometry(FNext->geometry());
    // Back touches Next.
    FBack->move(FNext->x() - FNext->width(), h - FNext->height() - kButtonFromBottom);
    FHelp->move(kButtonGap, h - FNext->height() - kButtonFromBottom);
    FLine->setGeometry(FLine->x(), h - kLineFromBottom, w, FLine->height());
    const QRect area = PageArea();
    for (int i = 0; i < FPages.Count(); ++i)
        FPages.Items(i)->setGeometry(area);
}

QPushButton* TKestWizard::DefaultButton() const
{
    // At most one of the two is default, since a page's visible set never holds both; none when
    // the shown one is greyed.
    for (QPushButton* button : {FNext, FFinish}) {
        if (button->isDefault())
            return button;
    }
    return nullptr;
}

void TKestWizard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Resize();
}

void TKestWizard::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad flag is masked so keypad Enter counts; any other modifier passes the key to the
    // base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Enter on a focused button presses that button (the buttons leave Enter to the
        // wizard, which would otherwise press Next while the focus is on Cancel); anywhere
        // else it presses the default button, when that can be pressed.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* button = focused != nullptr ? focused : DefaultButton();
        if (button != nullptr && button->isVisible() && button->isEnabled())
            button->click();
        // Accepted even when no button is pressed, so Enter stops at the wizard.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Without a cancel button Escape does nothing, and does not close the window either.
        if (FCancelRole && FCancel->isEnabled())
            FCancel->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TKestWizard::ApplyButtons(TKestWizardButtonSet visible, TKestWizardButtonSet disabled)
{
    using enum TKestWizardButtons;
    const std::pair<QPushButton*, TKestWizardButtons> buttons[] = {
        {FBack, wbBack}, {FNext, wbNext}, {FFinish, wbFinish}, {FCancel, wbCancel}, {FHelp, wbHelp}};
    for (const auto& [button, flag] : buttons) {
        // A button in both sets is shown greyed; one only in the disabled set stays hidden.
        button->setVisible(visible.Contains(flag));
        button->setEnabled(!disabled.Contains(flag));
    }
    FCancelRole = visible.Contains(wbCancel);
    // Only one of the two is shown; the shown one answers Enter, unless it is greyed: a
    // greyed button neither looks like the default one nor is pressed by Enter.
    FNext->setDefault(false);
    FFinish->setDefault(false);
    FNext->setDefault(visible.Contains(wbNext) && !disabled.Contains(wbNext));
    FFinish->setDefault(visible.Contains(wbFinish) && !disabled.Contains(wbFinish));
}
