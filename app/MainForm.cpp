// The main window's creation, messages, layout and destruction. The converter page is in
// MainForm_Converter.cpp, the glossary in MainForm_Glossary.cpp.
#include "app/MainForm.h"
#include "app/HelpWindow.h"
#include "ui_MainForm.h"

#include "app/BandedScrollBarStyle.h"
#include "app/BuiltInPicture.h"
#include "app/FormScale.h"
#include "app/ListTypeAhead.h"
#include "app/MakerLinks.h"
#include "app/PopupHelp.h"
#include "app/RowListModel.h"
#include "app/TextRowDelegate.h"
#include "app/UnitListDelegate.h"
#include "app/kestmsgdlg.h"
#include "app/lrgfonts.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/ReferenceUnit.h"
#include "core/ReadOnlyMode.h"
#include "core/Version.h"
#include "prefs/prefs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHash>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

// The resources live in the window library; a static library needs them named once.
static void InitResources()
{
    Q_INIT_RESOURCE(morvex);
}

namespace {

constexpr const char* kCaptionPrefix = "Morvex Tools - ";

// The window is designed for this client area at 96 pixels per inch.
constexpr QSize kDesignedClient(611, 297);
// Its designed outer minimum is 619 x 343; of the height, 46 pixels were caption, menu and
// frame, which a Qt window does not count (its menu bar is measured separately).
constexpr int kDesignedMinimumWidth = 611;
constexpr int kDesignedMinimumHeightBase = 273;
constexpr int kDesignedNonClientHeight = 343 - 297;

// A read-only box that is to read as a label: no white field of an edit box, but whatever
// its parent paints beneath it (a group box draws its own shade), in every state.
// The width of a text in a font, remembered: the recent units' drop-down is measured again
// whenever its entries move, which is at nearly every keystroke of the type-ahead, and
// measuring a text means shaping it. The texts are the categories and the names the user
// chose, few; the memory is dropped when it grows large all the same.
int TextWidth(const QFontMetrics& metrics, const QString& fontKey, const QString& text)
{
    static QHash<QString, int> widths;
    constexpr qsizetype kMostRemembered = 4096;
    const QString key = fontKey + QLatin1Char('\n') + text;
    if (const auto found = widths.constFind(key); found != widths.cend())
        return *found;
    if (widths.size() >= kMostRemembered)
        widths.clear();
    const int width = metrics.horizontalAdvance(text);
    widths.insert(key, width);
    return width;
}

void LookLikeLabel(QLineEdit* box)
{
    QPalette palette = box->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Base, Qt::transparent);
    box->setPalette(palette);
}

} // namespace

TMainForm::TMainForm(const QString& dataFolder, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TMainForm>())
{
    // Every data file lives beside the program. The glossary is read meanwhile: it is the
    // largest file, and nothing but its own page needs it before the window shows.
    const QString folder = dataFolder.isEmpty() ? QCoreApplication::applicationDirPath() : dataFolder;
    FDataFolder = QDir::fromNativeSeparators(folder);
    if (!FDataFolder.endsWith(QLatin1Char('/')))
        FDataFolder += QLatin1Char('/');
    FTermsReader = std::make_unique<TTermsFileReader>(FDataFolder + QStringLiteral("terms.dat"), TTermsKeeping::InFile);
    // The units are read before the controls are built, and the input list's order of all
    // units is found while they are; unless reading them would convert files of the old
    // layout, which waits for the glossary's verdict. Their failure is shown after the
    // glossary's, in FormCreate.
    DetectReadOnly(arguments);
    FCatalogue = std::make_unique<TConvCategories>();
    if (!CatalogueLoadConverts(FDataFolder, FReadOnly)) {
        FEarlyUnits = LoadCatalogueFiles(*FCatalogue, FDataFolder, FReadOnly);
        if (FEarlyUnits->Ok)
            FAllUnitsSorter = std::make_unique<TRowSorter>(AllUnitRows());
    }
    InitResources();
    ui->setupUi(this);
    FFromRows = new TRowListModel(this);
    FToRows = new TRowListModel(this);
    FTermRows = new TRowListModel(this);
    ui->LstFromUnits->setModel(FFromRows);
    ui->LstToUnits->setModel(FToRows);
    ui->LstTerms->setModel(FTermRows);
    FFromTypeAhead = new TListTypeAhead(FFromRows);
    FToTypeAhead = new TListTypeAhead(FToRows);
    FTermTypeAhead = new TListTypeAhead(FTermRows);
    ConnectHandlers();
    ConnectCommands();
    FormCreate();
}

TMainForm::~TMainForm()
{
    // The preferences dialog saves the settings when it goes, which needs the whole window:
    // it must go first, also when its owner forgot to free it.
    delete findChild<TPrefsForm*>(QString(), Qt::FindDirectChildrenOnly);
    FormDestroy();
}

TConvCategories& TMainForm::Catalogue()
{
    return *FCatalogue;
}

TFormatSettings TMainForm::FormatSettings() const
{
    TFormatSettings settings;
    settings.NumberFormat = NumberFormat;
    settings.Precision = Precision;
    settings.Separators = SystemSeparators();
    return settings;
}

TDisplayPreferences TMainForm::DisplayPreferences() const
{
    return {NumberFormat, Precision, UpdateCheck};
}

void TMainForm::SetDisplayPreferences(const TDisplayPreferences& preferences)
{
    NumberFormat = preferences.NumberFormat;
    Precision = preferences.Precision;
    UpdateCheck = preferences.UpdateCheck;
}

void TMainForm::FormCreate()
{
    setWindowTitle(QLatin1String(kCaptionPrefix) + MakerLinks::WebSite());

    // Help files; the help itself is opened by the commands.
    SetPopupHelpFile(FDataFolder + QStringLiteral("morvexhints.hlp"));
    FHtmlHelpPath = FDataFolder + QString::fromLatin1(kHelpFileName);
    // Number format and reminder until the settings are restored.
    NumberFormat = 0;
    UpdateCheck = 1;
    // The conversion box places its controls itself, as designed for 96 pixels per inch; on
    // a large-fonts screen its texts are larger, and its places grow with them.
    const double boxScale = std::max(ScreenScaleX(), ScreenScaleY());
    FormScale::ScaleChildren(ui->BoxConversion, boxScale, 0);
    ui->BoxConversion->setMinimumSize(FormScale::ScaledSize(ui->BoxConversion->minimumSize(), boxScale, 0, 0));
    // The designed client area, scaled for large-fonts screens.
    const QSize client = ScaledClientSize(kDesignedClient, ScreenScaleX(), ScreenScaleY());
    ResizeClient(client.width(), client.height());
    ReadVersionInfo();
    FLogoPicture = ui->ImgLogo->pixmap();
    // Changes of the value boxes during start-up run no conversion; the first
    // conversion clears the guard.
    FromUnit = nullptr;
    ToUnit = nullptr;
    CategoryFilter = nullptr;
    Precision = 15;
    Updating = true;
    NoSearch = false;
    // The glossary first: without it the program ends, and nothing else is shown or
    // written (the units read already are dropped). The term list is on the second page,
    // which the first paint does not show: it is filled right after that paint, or when
    // something needs it earlier (CompleteStartup).
    const bool termsRead = TakeTerms(FTermsReader->Take());
    FTermsReader.reset();
    const std::optional<TLoadResult> units = std::exchange(FEarlyUnits, std::nullopt);
    if (termsRead) {
        FTermListPending = true;
        if (units) {
            RememberSelection();
            ClearUnitLists();
            ListCatalogue(CatalogueLoaded(*units));
        } else {
            ReloadCatalogue();
        }
    } else {
        FAllUnitsSorter.reset();
        FCatalogue->Clear();
    }
    // The logo area.
    ui->PBoxBrand->hide();
    ui->ImgLogo2->setPixmap(FLogoPicture);
    int minimumHeight = kDesignedMinimumHeightBase;
    if (!ui->PBoxBrand->isHidden())
        minimumHeight += ui->PBoxBrand->height();
    if (!ui->ImgLogo->isHidden())
        minimumHeight += ui->ImgLogo->pixmap().height();
    const int menuHeight = menuWidget() != nullptr ? menuWidget()->sizeHint().height() : 0;
    setMinimumSize(kDesignedMinimumWidth, minimumHeight - kDesignedNonClientHeight + menuHeight);
    KeepContentsWhole();
    // The converter page comes first.
    ui->PageControl->setCurrentWidget(ui->SheetUnits);
    StartUpdateReminder();
}

void TMainForm::FormDestroy()
{
    // The lists hold pointers into the catalogue: empty them before it goes.
    ClearUnitLists();
    FCatalogue.reset();
    FLogoPicture = QPixmap();
}

void TMainForm::ConnectHandlers()
{
    const QString website = MakerLinks::WebSite();
    ui->ImgLogo->setPixmap(BuiltInPicture(QStringLiteral(":/images/logo.png")));
    ui->ImgLogo->setToolTip(website);
    // The address as people write it, without the scheme and the final slash.
    QString shown = website;
    shown.remove(QRegularExpression(QStringLiteral("^[a-z]+://"))).remove(QRegularExpression(QStringLiteral("/$")));
    const QString link = QStringLiteral("<a href=\"%1\">%2</a>").arg(website, shown.toHtmlEscaped());
    ui->LblFooter1->setText(link);
    ui->LblTermFooter2->setText(link);
    ui->ImgLogo2->setToolTip(website);

    // The combo's own completion would fight the type-ahead of the page.
    ui->CmbFromUnit->setCompleter(nullptr);
    // Both unit lists shorten a long name the same way, keeping its symbol.
    TUnitListDelegate::Apply(ui->LstFromUnits);
    TUnitListDelegate::Apply(ui->LstToUnits);
    // The term list scrolls at each keystroke of the search box: its rows' texts are laid out
    // once, not at every paint.
    ui->LstTerms->setItemDelegate(new TTextRowDelegate(ui->LstTerms));
    // Keystrokes scroll the lists: their scroll bars repaint only the rows the handle left and
    // took.
    for (QListView* list : {ui->LstFromUnits, ui->LstToUnits, ui->LstTerms})
        TQuickScrollBar::Replace(list);
    // The two boxes above the lists ask for no more room than a short name: sized to their
    // longest entry, the category box would widen the output column and squeeze the input
    // list. Their drop-downs are as wide as their longest entry instead.
    for (QComboBox* combo : {ui->CmbCats, ui->CmbFromUnit}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(8);
        // Entries added one by one widen the drop-down by what they need, so that filling the
        // box measures each entry once; a removed or renamed entry may have been the widest,
        // and then all are measured again. Changes of what an entry holds leave it alone.
        // Until the first paint nothing is measured: no drop-down can open before it, and the
        // start-up's fills are measured once after it (CompleteStartup), which gives the
        // widths measuring each change would have given.
        QAbstractItemModel* entries = combo->model();
        const auto fitAll = [this, combo] {
            if (!FDropDownsPending)
                FitDropDown(combo, 0, combo->count() - 1, false);
        };
        connect(entries, &QAbstractItemModel::rowsInserted, this,
                [this, combo](const QModelIndex&, int first, int last) {
                    if (!FDropDownsPending)
                        FitDropDown(combo, first, last, true);
                });
        connect(entries, &QAbstractItemModel::rowsRemoved, this, fitAll);
        connect(entries, &QAbstractItemModel::modelReset, this, fitAll);
        connect(entries, &QAbstractItemModel::dataChanged, this,
                [fitAll](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                    if (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole))
                        fitAll();
                });
    }
    // The factor line and the term's name are edit boxes only so that they can be selected
    // and copied.
    LookLikeLabel(ui->EditFactor);
    LookLikeLabel(ui->LblTerm);

    connect(ui->CmbCats, &QComboBox::currentIndexChanged, this, [this] {
        if (!FSelecting)
            CmbCatsChange();
    });
    // The lists keep their models, and so their selection models, for the window's life.
    connect(ui->LstFromUnits->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FSelecting)
            LstFromUnitsClick();
    });
    connect(ui->LstToUnits->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FSelecting)
            LstToUnitsClick();
    });
    connect(ui->LstTerms->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FSelecting)
            LstTermsClick();
    });
    connect(ui->LstTerms, &QAbstractItemView::doubleClicked, this, [this] { LstTermsDblClick(); });
    connect(ui->CmbFromUnit, &QComboBox::editTextChanged, this, [this] {
        if (!FRecentUpdating)
            CmbFromUnitChange();
    });
    // A name picked from the recent list is the page's to show: from its start.
    connect(ui->CmbFromUnit, &QComboBox::activated, this, [this] {
        if (ui->CmbFromUnit->lineEdit() != nullptr)
            ui->CmbFromUnit->lineEdit()->setCursorPosition(0);
    });
    connect(ui->EditToUnit, &QLineEdit::textChanged, this, [this] { EditToUnitChange(); });
    connect(ui->EditFromValue, &QLineEdit::textChanged, this, [this] { EditFromValueChange(); });
    connect(ui->EditToValue, &QLineEdit::textChanged, this, [this] { EditToValueChange(); });
    connect(ui->EditTerm, &QLineEdit::textChanged, this, [this] { EditTermChange(); });

    ui->BoxConversion->installEventFilter(this);
    ui->CmbFromUnit->installEventFilter(this);
    if (ui->CmbFromUnit->lineEdit() != nullptr)
        ui->CmbFromUnit->lineEdit()->installEventFilter(this);
    ui->EditToUnit->installEventFilter(this);
    ui->EditFromValue->installEventFilter(this);
    ui->EditToValue->installEventFilter(this);
    for (QListView* list : {ui->LstFromUnits, ui->LstToUnits, ui->LstTerms})
        list->installEventFilter(this);
}

void TMainForm::FitDropDown(QComboBox* combo, int first, int last, bool grow)
{
    QAbstractItemView* view = combo->view();
    const QFont font = view->font();
    const QFontMetrics metrics(font);
    const QString fontKey = font.key();
    int widest = 0;
    for (int i = std::max(first, 0); i <= last && i < combo->count(); ++i)
        widest = std::max(widest, TextWidth(metrics, fontKey, combo->itemText(i)));
    // The row's margins, the frame and room for a scroll bar.
    const int extra = 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                      4 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    view->setMinimumWidth(grow ? std::max(view->minimumWidth(), widest + extra) : widest + extra);
}

void TMainForm::ScrollSelectionIntoView(QListView* list)
{
    if (const QModelIndex current = list->currentIndex(); current.isValid())
        list->scrollTo(current, QAbstractItemView::PositionAtCenter);
}

void TMainForm::KeepContentsWhole()
{
    // The designed minimum was measured with the narrow 8-point font of the design; with the
    // system's font, or at more pixels per inch, the pages need more, and a smaller window
    // would cut off the bottom of the conversion box and the lists.
    const QSize needed = minimumSizeHint();
    if (needed.width() > minimumWidth() || needed.height() > minimumHeight())
        setMinimumSize(minimumSize().expandedTo(needed));
}

void TMainForm::CompleteStartup()
{
    if (FStylesPending) {
        // The lists' and the definition's scroll bars are drawn in bands, which Qt's painting
        // does not hand to other threads. The first paint, which draws them once, goes quicker
        // without.
        FStylesPending = false;
        for (QAbstractScrollArea* area :
             std::initializer_list<QAbstractScrollArea*>{ui->LstFromUnits, ui->LstToUnits, ui->LstTerms, ui->MemoTerm})
            TBandedScrollBarStyle::Apply(area->verticalScrollBar());
        // Styles that open a drop-down list as a menu show every entry, taller than the
        // window with many categories: a scrolling list of the designed number of rows
        // instead. The style sheet that says so makes the box slower to set up and to paint.
        ui->CmbCats->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    }
    if (FDropDownsPending) {
        FDropDownsPending = false;
        for (QComboBox* combo : {ui->CmbCats, ui->CmbFromUnit})
            FitDropDown(combo, 0, combo->count() - 1, false);
    }
    if (!FTermListPending)
        return;
    FTermListPending = false;
    FillTermList();
    if (FPendingTerm) {
        SelectTerm(*FPendingTerm);
        FPendingTerm.reset();
    }
}

bool TMainForm::event(QEvent* event)
{
    // The rest of the start-up once the first paint is done.
    if (event->type() == QEvent::Paint && (FTermListPending || FDropDownsPending || FStylesPending) &&
        !FStartupQueued) {
        FStartupQueued = true;
        QTimer::singleShot(0, this, &TMainForm::CompleteStartup);
    }
    const bool handled = QMainWindow::event(event);
    // Fonts and styles are applied when the window is first shown, and the pages' needs
    // change with them.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        KeepContentsWhole();
    return handled;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // The selections restored at start-up are made before the lists have their size, so
        // the lists show them only once they are first on screen and laid out.
        for (QListView* list : {ui->LstFromUnits, ui->LstToUnits, ui->LstTerms}) {
            if (watched == list && !list->property(kSelectionShownProperty).toBool()) {
                list->setProperty(kSelectionShownProperty, true);
                QTimer::singleShot(0, list, [list] { ScrollSelectionIntoView(list); });
            }
        }
        break;
    case QEvent::Resize:
        if (watched == ui->BoxConversion)
            FormResize();
        break;
    case QEvent::ToolTip:
        for (QListView* list : {ui->LstFromUnits, ui->LstToUnits}) {
            if (watched == list->viewport() && ShowListItemHint(list, static_cast<QHelpEvent*>(event)))
                return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if ((watched == ui->ImgLogo || watched == ui->ImgLogo2) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            ImgLogoClick();
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool unitBox =
            watched == ui->CmbFromUnit || watched == ui->CmbFromUnit->lineEdit() || watched == ui->EditToUnit;
        // The combo passes its keys on to its line edit: count each key once.
        if (unitBox && watched != ui->CmbFromUnit->lineEdit())
            EditToUnitKeyDown(key->key());
        if ((watched == ui->EditFromValue || watched == ui->EditToValue) &&
            EditFromValueKeyPress(key->text(), key->modifiers()))
            return true;
        break;
    }
    case QEvent::FocusOut:
        if (watched == ui->CmbFromUnit) {
            // Opening the drop-down or switching to another program does not leave the box.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                CmbFromUnitExit();
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::ReadVersionInfo()
{
    FProductVersion = QStringLiteral(MORVEX_PRODUCT_VERSION);
    FFileVersion = QStringLiteral(MORVEX_FILE_VERSION);
}

void TMainForm::DetectReadOnly(const QStringList& arguments)
{
    FReadOnly = DetectReadOnlyMode(FDataFolder, HasReadOnlySwitch(arguments));
}

void TMainForm::ResizeClient(int width, int height)
{
    // Qt's layouts keep the controls in place, so only the size changes here. The client
    // area is the window without its menu bar.
    const int menuHeight = menuWidget() != nullptr && !menuWidget()->isHidden() ? menuWidget()->sizeHint().height() : 0;
    resize(width, height + menuHeight);
}

void TMainForm::FormResize()
{
    const int width = ui->BoxConversion->width();
    const int half = width / 2;
    QRect from = ui->EditFromValue->geometry();
    from.setWidth(half - 20);
    ui->EditFromValue->setGeometry(from);
    QRect to = ui->EditToValue->geometry();
    to.moveLeft(half + 10);
    to.setWidth(width - to.left() - 10);
    ui->EditToValue->setGeometry(to);
    QRect toLabel = ui->LblToUnit->geometry();
    toLabel.moveLeft(to.left() + 6);
    toLabel.setWidth(to.width() - 6);
    ui->LblToUnit->setGeometry(toLabel);

    // The rest of the box follows the same columns.
    QRect fromLabel = ui->LblFromUnit->geometry();
    fromLabel.setWidth(std::max(0, from.right() - fromLabel.left() + 1));
    ui->LblFromUnit->setGeometry(fromLabel);
    // The captions follow the labels' new widths.
    for (QLabel* label : {ui->LblFromUnit, ui->LblToUnit}) {
        if (!label->toolTip().isEmpty())
            ShowUnitCaption(label, label->toolTip());
    }
    QRect equals = ui->LblEquals->geometry();
    equals.moveLeft(from.right() + 1 + (to.left() - from.right() - 1 - equals.width()) / 2);
    ui->LblEquals->setGeometry(equals);
    for (QWidget* line : {static_cast<QWidget*>(ui->LblCategory), static_cast<QWidget*>(ui->EditFactor)}) {
        QRect r = line->geometry();
        r.setWidth(std::max(0, width - r.left() - 10));
        line->setGeometry(r);
    }
}

void TMainForm::RequestTerminate(int exitCode)
{
    // A data-file failure keeps its exit code even when a quit request follows.
    if (!FTerminateRequested || FTerminateExitCode == 0)
        FTerminateExitCode = exitCode;
    FTerminateRequested = true;
    // Queued, so that a request made before the message loop runs ends it as soon as it
    // starts; QCoreApplication::exit alone would be lost then.
    const int code = FTerminateExitCode;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

void TMainForm::HandleRegisteredMessage(quint32 wParam)
{
    if (wParam == 1)
        RequestTerminate();
}

bool TMainForm::LoadCatalogue()
{
    return CatalogueLoaded(LoadCatalogueFiles(*FCatalogue, FDataFolder, FReadOnly));
}

bool TMainForm::CatalogueLoaded(const TLoadResult& result)
{
    if (result.Ok)
        return true;
    BeepMessageDlg(result.Message, TMsgDlgType::mtError, QMessageBox::Ok, 0, this);
    RequestTerminate(kExitDataFile);
    return false;
}

void TMainForm::ReloadCatalogue()
{
    FAllUnitsSorter.reset();
    // The reload destroys every unit and category: nothing may point at them any more.
    FromUnit = nullptr;
    ToUnit = nullptr;
    CategoryFilter = nullptr;
    RememberSelection();
    ClearUnitLists();
    ListCatalogue(LoadCatalogue());
}

void TMainForm::ListCatalogue(bool loaded)
{
    // The categories' order compares names too: not while the sort of all units runs.
    if (FAllUnitsSorter) {
        FSortedAllUnits = FAllUnitsSorter->Take();
        FAllUnitsSorter.reset();
    }
    FillCategories();
    if (loaded)
        FillFromUnits();
    FSortedAllUnits.reset();
}

void TMainForm::SaveCustomUnits()
{
    ::SaveCustomUnits(*FCatalogue, FDataFolder);
}

TConvUnit* TMainForm::FindReferenceUnit(TConvCategory* category, bool includeCustom) const
{
    return category != nullptr ? ::FindReferenceUnit(*category, includeCustom) : nullptr;
}
