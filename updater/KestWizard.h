#pragma once

// A page-by-page wizard control of our own (not QWizard): it fills its parent, shows one page
// at a time with a painted header band (title, subtitle, optional icon), and below the pages
// a separator line and the buttons Back, Next, Finish, Cancel and Help. Each page says which
// buttons it shows and which it greys out. Moves follow the order in which the pages joined
// the wizard; the owner may redirect or refuse a move through OnNext and OnBack.
//
// Forms: a TKestWizard and its TKestWizardPage children can be placed in Qt Designer as
// promoted widgets. A page whose parent is a wizard joins it when constructed; Title,
// SubTitle, VisibleButtons and DisabledButtons are dynamic properties ("wbNext,wbCancel").
// Every wizard is loading from its construction until its owner calls Loaded() once, after
// the wizard and its pages are built: until then moves fire no OnHide or OnShow and show no
// page.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>

class QPainter;
class QPushButton;
class TKestWizard;
class TCustomKestWizardPage;

enum class TKestWizardButtons : quint8
{
    wbNext = 0,
    wbBack = 1,
    wbFinish = 2,
    wbCancel = 3,
    wbHelp = 4
};

// A set of the five buttons.
class TKestWizardButtonSet
{
public:
    constexpr TKestWizardButtonSet() = default;
    constexpr TKestWizardButtonSet(std::initializer_list<TKestWizardButtons> buttons)
    {
        for (const TKestWizardButtons button : buttons)
            FBits = static_cast<quint8>(FBits | Bit(button));
    }

    constexpr bool Contains(TKestWizardButtons button) const { return (FBits & Bit(button)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    // Union and difference.
    constexpr TKestWizardButtonSet operator+(TKestWizardButtonSet other) const
    {
        return FromBits(static_cast<quint8>(FBits | other.FBits));
    }
    constexpr TKestWizardButtonSet operator-(TKestWizardButtonSet other) const
    {
        return FromBits(static_cast<quint8>(FBits & ~other.FBits));
    }
    friend constexpr bool operator==(TKestWizardButtonSet, TKestWizardButtonSet) = default;

    // The form text: the names joined by commas ("wbNext,wbCancel"), in enumeration order.
    QString ToText() const;
    // Reads a form text; names are separated by commas, "|" or blanks, unknown ones ignored.
    static TKestWizardButtonSet FromText(const QString& text);

private:
    static constexpr quint8 Bit(TKestWizardButtons button) { return static_cast<quint8>(1u << quint8(button)); }
    static constexpr TKestWizardButtonSet FromBits(quint8 bits)
    {
        TKestWizardButtonSet set;
        set.FBits = bits;
        return set;
    }
    quint8 FBits = 0;
};

// The pages of a wizard in the order in which they joined. It refers to the pages and does
// not own them.
class TKestWizardPageList
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TCustomKestWizardPage* Items(int index) const { return FItems.at(index); }
    // -1 when absent.
    int IndexOf(const TCustomKestWizardPage* page) const;
    void Add(TCustomKestWizardPage* page) { FItems.append(page); }
    void Remove(TCustomKestWizardPage* page) { FItems.removeAll(page); }

private:
    QList<TCustomKestWizardPage*> FItems;
};

// The header band of a wizard; its settings apply to every page.
class TKestWizardHeader
{
public:
    // Height of the band at the top of every page.
    static constexpr int kHeight = 64;
    // Room kept free for the icon at the right of the texts, and the icon's offsets.
    static constexpr int kIconRoom = 59;
    static constexpr int kIconTop = 4;

    explicit TKestWizardHeader(TKestWizard* wizard);

    const QPixmap& Icon() const { return FIcon; }
    void SetIcon(const QPixmap& icon);
    const QColor& Color() const { return FColor; }
    void SetColor(const QColor& color);
    bool ShowBevel() const { return FShowBevel; }
    void SetShowBevel(bool show);
    bool ShowIcon() const { return FShowIcon; }
    void SetShowIcon(bool show);
    const QFont& TitleFont() const { return FTitleFont; }
    void SetTitleFont(const QFont& font);
    const QFont& SubtitleFont() const { return FSubtitleFont; }
    void SetSubtitleFont(const QFont& font);

    TKestWizard* Wizard() const { return FWizard; }
    bool Painting() const { return FPainting; }

    // The current page's header band is painted again at once.
    void Changed();

    // Where the texts and the icon go in the band r. The areas are the room the texts may
    // take (their bottoms open, here r's bottom); the rectangles are the texts as measured
    // with word wrap inside them.
    struct TLayout
    {
        bool IconShown = false;
        QRect TitleArea;
        QRect TitleRect;
        QRect SubtitleArea;
        QRect SubtitleRect;
        QPoint IconAt;
    };
    TLayout Layout(const QRect& r, const QString& title, const QString& subtitle) const;

    // Paints the band of the wizard's current page into r. A paint that arrives while one
    // runs is dropped.
    void Paint(QPainter& canvas, const QRect& r);

private:
    friend class TKestWizard;
    TKestWizard* FWizard;
    QPixmap FIcon;
    QColor FColor = Qt::white;
    bool FShowBevel = true;
    bool FShowIcon = true;
    QFont FTitleFont;
    QFont FSubtitleFont;
    bool FPainting = false;
};

// A page of a wizard. It fills the wizard's page area; its own controls go below the header
// band (y 64 and more).
class TCustomKestWizardPage : public QWidget
{
    Q_OBJECT

public:
    // A page created as the child of a wizard joins it.
    explicit TCustomKestWizardPage(QWidget* parent = nullptr);
    ~TCustomKestWizardPage() override;

    TKestWizard* Wizard() const { return FWizard; }
    // Leaves the old wizard and joins the new one (none: only leaves).
    void SetWizard(TKestWizard* wizard);

    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& title);
    const QString& SubTitle() const { return FSubTitle; }
    void SetSubTitle(const QString& subTitle);

    TKestWizardButtonSet VisibleButtons() const { return FVisibleButtons; }
    // The newly added one of Next and Finish wins (both added: Next), then UpdateButtons.
    void SetVisibleButtons(TKestWizardButtonSet buttons);
    TKestWizardButtonSet DisabledButtons() const { return FDisabledButtons; }
    void SetDisabledButtons(TKestWizardButtonSet buttons);

    // Applies this page's buttons to its wizard; nothing unless it is the current page.
    void UpdateButtons();

    virtual void DoShow();
    virtual void DoHide();
    // Paints the header band now; nothing unless the page belongs to a wizard.
    virtual void PaintHeader();

    std::function<void(TCustomKestWizardPage& sender)> OnShow;
    std::function<void(TCustomKestWizardPage& sender)> OnHide;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TKestWizard;
    TKestWizard* FWizard = nullptr;
    QString FTitle = QStringLiteral("Title");
    QString FSubTitle = QStringLiteral("Subtitle");
    TKestWizardButtonSet FVisibleButtons{TKestWizardButtons::wbNext, TKestWizardButtons::wbBack,
                                         TKestWizardButtons::wbCancel};
    TKestWizardButtonSet FDisabledButtons;
};

// The page placed on forms: its title, subtitle and buttons can be set as properties.
class TKestWizardPage : public TCustomKestWizardPage
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString SubTitle READ SubTitle WRITE SetSubTitle)
    Q_PROPERTY(QString VisibleButtons READ VisibleButtonsText WRITE SetVisibleButtonsText)
    Q_PROPERTY(QString DisabledButtons READ DisabledButtonsText WRITE SetDisabledButtonsText)

public:
    using TCustomKestWizardPage::TCustomKestWizardPage;

    QString VisibleButtonsText() const { return VisibleButtons().ToText(); }
    void SetVisibleButtonsText(const QString& text) { SetVisibleButtons(TKestWizardButtonSet::FromText(text)); }
    QString DisabledButtonsText() const { return DisabledButtons().ToText(); }
    void SetDisabledButtonsText(const QString& text) { SetDisabledButtons(TKestWizardButtonSet::FromText(text)); }
};

class TKestWizard : public QWidget
{
    Q_OBJECT

public:
    // Distance of the separator line from the bottom: the page area ends there.
    static constexpr int kLineFromBottom = 36;

    explicit TKestWizard(QWidget* parent = nullptr);
    ~TKestWizard() override;

    TCustomKestWizardPage* CurrentPage() const { return FCurrentPage; }
    // Moves to page: the old page's OnHide, the old page hidden, the new one shown, its
    // buttons applied, its OnShow. Nothing for the current page or a page of another wizard.
    void SetCurrentPage(TCustomKestWizardPage* page);
    TCustomKestWizardPage* InitialPage() const { return FInitialPage; }
    void SetInitialPage(TCustomKestWizardPage* page) { FInitialPage = page; }
    TKestWizardHeader& Header() { return *FHeader; }
    const TKestWizardHeader& Header() const { return *FHeader; }
    const TKestWizardPageList& Pages() const { return FPages; }

    // The page after (or before) page in list order; from none the first (or the last).
    TCustomKestWizardPage* FindNextPage(TCustomKestWizardPage* page, bool goForward) const;
    // Moves to FindNextPage(CurrentPage, goForward) without OnNext or OnBack.
    void SelectNextPage(bool goForward);

    void InsertPage(TCustomKestWizardPage* page);
    void RemovePage(TCustomKestWizardPage* page);

    virtual void DoCancel();
    virtual void DoFinish();
    virtual void DoNext();
    virtual void DoBack();
    virtual void DoHelp();

    // Once, after the wizard and its pages are built: lays out, makes InitialPage current
    // and shows the current page with its OnShow.
    void Loaded();
    bool Loading() const { return FLoading; }
    bool Destroying() const { return FDestroying; }

    // Lays out the buttons and the separator line and sizes the pages.
    void Resize();
    // Where the pages go: the wizard down to the separator line.
    QRect PageArea() const;

    QPushButton* BackButton() const { return FBack; }
    QPushButton* NextButton() const { return FNext; }
    QPushButton* FinishButton() const { return FFinish; }
    QPushButton* CancelButton() const { return FCancel; }
    QPushButton* HelpButton() const { return FHelp; }
    QWidget* SeparatorLine() const { return FLine; }
    // The button that answers Enter (Next or Finish, whichever is shown and not greyed), or none.
    QPushButton* DefaultButton() const;
    // Whether Cancel answers Escape.
    bool CancelHasRole() const { return FCancelRole; }

    using TPageEvent = std::function<void(TKestWizard& wizard, TCustomKestWizardPage*& nextPage)>;
    TPageEvent OnNext;
    TPageEvent OnBack;
    std::function<void(TKestWizard& sender)> OnFinish;
    std::function<void(TKestWizard& sender)> OnCancel;
    std::function<void(TKestWizard& sender)> OnHelp;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Enter presses the focused button, or else the default button; Escape the cancel button;
    // both stop here.
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TCustomKestWizardPage;
    // UpdateButtons of the current page.
    void ApplyButtons(TKestWizardButtonSet visible, TKestWizardButtonSet disabled);

    TKestWizardPageList FPages;
    TCustomKestWizardPage* FCurrentPage = nullptr;
    TCustomKestWizardPage* FInitialPage = nullptr;
    std::unique_ptr<TKestWizardHeader> FHeader;
    QPushButton* FBack = nullptr;
    QPushButton* FNext = nullptr;
    QPushButton* FFinish = nullptr;
    QPushButton* FCancel = nullptr;
    QPushButton* FHelp = nullptr;
    QWidget* FLine = nullptr;
    bool FCancelRole = false;
    bool FLoading = true;
    bool FDestroying = false;
};
