#include "mainwindow/fMain.h"

#include "about/fabout.h"
#include "card/CardRead.h"
#include "card/fcard.h"
#include "config/fsetup.h"
#include "help/HelpKey.h"
#include "help/HtmlHelp.h"
#include "index/IndexFileError.h"
#include "index/PhotoCache.h"
#include "mainwindow/GlobalHotkey.h"
#include "mainwindow/ResultsList.h"
#include "mainwindow/TrayHost.h"
#include "mainwindow/WindowActivation.h"
#include "mainwindow/WindowShape.h"
#include "search/Diagnostics.h"
#include "search/ResultsTable.h"
#include "settings/Settings.h"
#include "widgets/Accessible.h"
#include "widgets/DialogPlacement.h"
#include "widgets/ErrorBox.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Utf8Text.h"

#include "BuildInfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <optional>

// The icons are compiled into the static library; make sure they are linked in.
static void InitIconResources() {
    Q_INIT_RESOURCE(findaro);
}

const char* const FirstRunNotice =
    "Welcome to Findaro.\r\n\r\nNo Findaro.ini configuration file found.\r\n\r\nTo configure "
    "Findaro, right click on the phone icon in the status bar and select Setup";

namespace {

constexpr int CollapsedHeight = 30;
constexpr int GrownHeight = 350;
const QColor Background(128, 128, 128);
const char* const TrayToolTip = "Click to search the directory";

std::string Capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = char(text[0] - 'a' + 'A');
    return text;
}

QIcon TrayIcon() {
    InitIconResources();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/findaro-%1.png").arg(size), QSize(size, size));
    return icon;
}

// accessibleName: what a screen reader says for a caption such as "...".
QToolButton* MakeButton(QWidget* parent, const char* name, const char* caption, const char* hint,
                        const char* accessibleName) {
    auto* button = new QToolButton(parent); // owned by the window
    button->setObjectName(QLatin1String(name));
    button->setText(QString::fromUtf8(caption));
    button->setToolTip(QString::fromUtf8(hint));
    SetAccessibleName(button, QString::fromUtf8(accessibleName));
    button->setFixedSize(16, 16);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// The character a key press types, as the window's key preview sees it.
QChar TypedCharacter(const QKeyEvent& event) {
    if (!event.text().isEmpty())
        return event.text().front();
    switch (event.key()) {
    case Qt::Key_Escape:
        return QChar(27);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(13);
    default:
        return {};
    }
}

// Where the rows of a live search go whose text has changed since.
class TDroppedRows : public IResultsTable {
  public:
    void ClearRows() override {}
    void ClearColumns() override {}
    void AddColumn(const std::string&) override {}
    void AddRow(const std::vector<std::string>&) override {}
};

} // namespace

ScreenMetrics PrimaryScreenMetrics() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return {screen->availableGeometry()};
}

QPoint PopupPosition(const QRect& workArea, const QSize& size) {
    return {workArea.x() + workArea.width() - size.width(),
            workArea.y() + workArea.height() - size.height() - 1};
}

TfrmMain::TfrmMain(const QStringList& arguments, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), screenMetrics_(PrimaryScreenMetrics) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromUtf8(ProductName));
    setProperty(HelpContextProperty, 1000);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    PopupMenu1 = std::make_unique<QMenu>();
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    mniSetup = PopupMenu1->addAction(QStringLiteral("Setup"), this, &TfrmMain::mniSetupClick);
    mniSetup->setObjectName(QStringLiteral("mniSetup"));
    About1 = PopupMenu1->addAction(QStringLiteral("About"), this, &TfrmMain::About1Click);
    About1->setObjectName(QStringLiteral("About1"));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Exit1 = PopupMenu1->addAction(QStringLiteral("Exit"), this, &TfrmMain::Exit1Click);
    Exit1->setObjectName(QStringLiteral("Exit1"));

    // Positions that depend on the width are set by LayOutControls.
    cboSearch = new QLineEdit(this);
    cboSearch->setObjectName(QStringLiteral("cboSearch"));
    cboSearch->setGeometry(82, 5, 0, 21);
    cmdHide = MakeButton(this, "cmdHide", "X", "Hide", "Hide");
    cmdSetup = MakeButton(this, "cmdSetup", "...", "Set Configuration", "Setup");
    lvwResults = new TResultsList(this);
    lvwResults->setObjectName(QStringLiteral("lvwResults"));
    // A call that nothing could place says so where the user looks.
    connect(lvwResults, &TResultsList::CallFailed, this,
            [this](const QString& text) { ShowStatus(text.toStdString()); });
    connect(lvwResults, &TResultsList::CardRequested, this,
            [this](QTreeWidgetItem* row) { OpenCard(*row); });
    cmdMax = MakeButton(this, "cmdMax", "/\\", "Grow/Shrink", "Grow or shrink");
    Label1 = new QLabel(QStringLiteral("Search For :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->move(8, 9);
    Label1->adjustSize();
    Label1->stackUnder(cboSearch); // a wide fallback font must not cover the field
    Label1->setBuddy(cboSearch);   // names the field for screen readers
    cmdSearch = MakeButton(this, "cmdSearch", "S", "Search", "Search");
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(8, 28, 454, 13);
    SetValueLabel(lblStatus, QStringLiteral("Status"));

    setTabOrder(cboSearch, cmdHide);
    setTabOrder(cmdHide, cmdSetup);
    setTabOrder(cmdSetup, lvwResults);
    setTabOrder(lvwResults, cmdMax);
    setTabOrder(cmdMax, cmdSearch);

    connect(cmdSearch, &QToolButton::clicked, this, &TfrmMain::cmdSearchClick);
    connect(cmdSetup, &QToolButton::clicked, this, &TfrmMain::cmdSetupClick);
    connect(cmdMax, &QToolButton::clicked, this, &TfrmMain::cmdMaxClick);
    connect(cmdHide, &QToolButton::clicked, this, &TfrmMain::cmdHideClick);

    spareCardTimer_ = new QTimer(this);
    spareCardTimer_->setSingleShot(true);
    // Long enough for the rows to be painted first.
    spareCardTimer_->setInterval(150);
    connect(spareCardTimer_, &QTimer::timeout, this, &TfrmMain::PrepareSpareCard);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);

    // Key preview: the window sees every key press before its controls.
    qApp->installEventFilter(this);

    // Where the panel is not up yet, the icon comes when it is.
    trayToolTip_ = QString::fromUtf8(TrayToolTip);
    trayHostWatch_ = WatchForTrayHost([this] { CreateTrayIcon(); });
    setMask(RoundedWindowRegion(width(), height()));
    Timer1->start();

    // The native window exists from now on, so that its first exposure after
    // a show can be watched for the focus request.
    winId();
    windowHandle()->installEventFilter(this);

    FormCreate(arguments);

    liveSearch_ = std::make_unique<TLiveSearch>(*this, *this);
    // An idle program holds no connection to the controller for long: the
    // one kept for the next card closes once past its age.
    auto* keptConnectionExpiry = new QTimer(this);
    keptConnectionExpiry->setInterval(std::chrono::minutes(1));
    connect(keptConnectionExpiry, &QTimer::timeout, this,
            [keeper = cardConnection_] { keeper->CloseExpired(); });
    keptConnectionExpiry->start();
    // Every change of the text, typed or not, so that the rows always belong
    // to the text in the field.
    connect(cboSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!CopyReady())
            return; // no copy yet: nothing shows until Enter
        // A live search for the text before must not bring its rows, status
        // or boxes over this text's; it runs out unseen.
        liveSearchUnseen_ = searching();
        statusFromSearch_ = false;
        ShowCopyFor(text);
    });
    StartIndex();

    frmSetup = new TfrmSetup({this, [this] { PlaceMainWindow(); }}, Diagnostics());
    connect(frmSetup, &TfrmSetup::aboutRequested, this, &TfrmMain::ShowAboutFromSetup);
    connect(frmSetup, &TfrmSetup::helpRequested, this, [] { OpenHelp(HELP_TOC, 0); });
}

void TfrmMain::CreateTrayIcon() {
    tray = new QSystemTrayIcon(TrayIcon(), this);
    tray->setObjectName(QStringLiteral("tray"));
    tray->setToolTip(trayToolTip_);
    tray->setContextMenu(PopupMenu1.get());
    connect(tray, &QSystemTrayIcon::activated, this, &TfrmMain::trayActivated);
    if (!exiting_)
        tray->show();
}

void TfrmMain::SetTrayToolTip(const QString& text) {
    trayToolTip_ = text;
    if (tray)
        tray->setToolTip(text);
}

TfrmMain::~TfrmMain() {
    // A worker still waiting on a server delivers nothing from now on.
    liveSearch_.reset();
    indexKeeper_.reset();
    indexReader_.reset();
    if (qApp)
        qApp->removeEventFilter(this);
}

void TfrmMain::FormCreate(const QStringList& arguments) {
    FirstRun = !QFileInfo::exists(QString::fromStdString(SettingsFilePath()));
    OptionsRec = LoadSettings(ProgramSettingsPath());
    // Seen on the Diagnostics page before the first search; each search
    // repeats them.
    for (const std::string& note : SettingsNotes())
        Diagnostics().LogDiagnostic(note);
    // Said once; the program carries on with the defaults.
    if (const std::string error = SettingsReadError(); !error.empty())
        QTimer::singleShot(0, this,
                           [error] { ShowStandardErrorBox(QString::fromStdString(error)); });
    Resize(OptionsRec.FormWidth, CollapsedHeight);
    BuildResultColumns(*lvwResults, OptionsRec);
    if (OptionsRec.HookHotkey) {
        hotkey_ = CreateSuperPHotkey([this] { ShowMainWindow(); });
        if (hotkey_)
            hotkey_->Register(); // refused: no hot key this run, and nothing said
    }
    EditMode = !arguments.isEmpty() && arguments.front() == QLatin1String("edit");
    if (OptionsRec.HideConfig && !EditMode) {
        cmdSetup->setEnabled(false);
        mniSetup->setEnabled(false);
    }
    LayOutControls();
    LoadHtmlHelp();
}

void TfrmMain::SetScreenMetricsSource(std::function<ScreenMetrics()> source) {
    screenMetrics_ = std::move(source);
}

void TfrmMain::PlaceMainWindow() {
    move(PopupPosition(screenMetrics_().WorkArea, size()));
    LayOutControls();
    cboSearch->setFocus(Qt::OtherFocusReason);
    cboSearch->selectAll();
    repaint();
}

void TfrmMain::LayOutControls() {
    const int W = width(), H = height();
    lvwResults->setGeometry(5, 44, W - 10, H - 55);
    cboSearch->setGeometry(82, cboSearch->y(), W - 160, cboSearch->height());
    cmdSearch->move(W - 68, 7);
    cmdSetup->move(W - 52, 7);
    cmdMax->move(W - 36, 7);
    cmdHide->move(W - 20, 7);
}

void TfrmMain::ShowMainWindow() {
    PlaceMainWindow();
    BringToFront();
}

void TfrmMain::BringToFront() {
    const bool wasExposed = isVisible() && windowHandle() && windowHandle()->isExposed();
    show();
    raise();
    activateWindow();
    // A window that is only now being mapped takes the focus once exposed.
    if (wasExposed)
        ForceWindowActivation(*this);
    else
        activationPending_ = true;
}

void TfrmMain::SetHeight(int height) {
    Resize(width(), height);
}

void TfrmMain::Resize(int width, int height) {
    resize(width, height);
    // A hidden window gets its resize event only when shown; the region is
    // wanted before that.
    setMask(RoundedWindowRegion(this->width(), this->height()));
}

void TfrmMain::SearchNow() {
    SetHeight(OptionsRec.FormHeight);
    PlaceMainWindow();
    RunSearch();
}

void TfrmMain::RunSearch() {
    searchedText_ = cboSearch->text();
    liveSearchUnseen_ = false;
    runCursor_ = std::make_unique<TBusyCursorSwitch>();
    // The worker gets the settings as they are now: the dialog may change
    // OptionsRec while it runs.
    std::vector<std::string> notes = SettingsNotes();
    if (const std::string note = hotkey_ ? hotkey_->Note() : std::string(); !note.empty())
        notes.push_back(note);
    // Its bound connection goes to the card's keeper: the card opened from
    // these rows then reads at once, without a new bind.
    liveSearch_->Start(searchedText_.toUtf8().toStdString(), OptionsRec, std::move(notes),
                       [keeper = cardConnection_](TBoundConnection connection) {
                           keeper->Offer(std::move(connection));
                       });
}

void TfrmMain::LiveSearchEnded(const TSearchRunReport* report) {
    runCursor_.reset();
    if (report != nullptr && !liveSearchUnseen_) {
        statusFromSearch_ = true;
        // Part of the settings from now on, saved with them at the next OK;
        // unless a list was entered while the run went on.
        if (!report->DefaultContainer.empty() && OptionsRec.SearchDN.empty())
            OptionsRec.SearchDN.push_back(report->DefaultContainer);
        switch (report->Outcome) {
        case SearchOutcome::Completed:
        case SearchOutcome::CompletedWithErrors:
            listShowsCopy_ = false;
            PrepareSpareCardSoon();
            // Only a run that searched has new rows to fit; otherwise the
            // user's own column widths stay.
            lvwResults->FitColumns();
            if (report->Outcome == SearchOutcome::CompletedWithErrors)
                break; // the line already says to look at the diagnostics
            if (report->Rows == 0)
                SetStatusLater("No one found for \"" + searchedText_.toUtf8().toStdString() + "\"");
            else if (report->More && OptionsRec.MaxResults > 0)
                SetStatusLater("First " + std::to_string(OptionsRec.MaxResults) +
                               " shown: type more to narrow");
            else if (indexKeeper_)
                ShowStatus("Live from the directory"); // not the copy typing showed
            break;
        case SearchOutcome::NoServer:
        case SearchOutcome::ConnectFailed:
        case SearchOutcome::BindFailed:
            if (CopyReady()) {
                // The copy answers for the text instead, and the line says
                // why the directory did not.
                const std::string why = statusText_;
                ShowCopyFor(cboSearch->text());
                ShowStatus(Capitalised(CopyName()) + " shown: " + why);
            } else {
                // The rows of the text searched before are not this text's.
                lvwResults->ClearRows();
            }
            break;
        case SearchOutcome::NoContainer:
            break; // the run emptied the list itself
        }
    }
    emit SearchFinished();
}

void TfrmMain::ShowSetupDialog() {
    // Both ways in were disabled at start-up when the configuration is locked.
    if (!cmdSetup->isEnabled() || !mniSetup->isEnabled())
        return;
    // A settings file that cannot be written raises after OK: the edited
    // values are in force all the same, but the columns stay as they were.
    ReportErrors([this] {
        TOptionsRec edited = OptionsRec;
        if (!frmSetup->Edit(edited))
            return;
        const TOptionsRec before = std::move(OptionsRec);
        OptionsRec = std::move(edited);
        // The next card finds its controller for the domain now set.
        if (before.DomainName != OptionsRec.DomainName)
            cardConnection_->Drop();
        // Built with the settings before.
        spareCard_.reset();
        ApplyIndexSettings(before);
        SaveSettings(ProgramSettingsPath(), OptionsRec);
        BuildResultColumns(*lvwResults, OptionsRec);
        // The new columns, fields and HideDisabled apply to the copy's rows at once.
        if (listShowsCopy_)
            ShowCopyFor(cboSearch->text());
    });
}

void TfrmMain::StartIndex() {
    if (OptionsRec.LocalIndex == 0)
        return; // and no file is written
    indexKeeper_ =
        std::make_unique<TIndexKeeper>(*this, *this, OptionsRec, IndexRefreshSecondsForTests());
}

void TfrmMain::StopIndex() {
    indexKeeper_.reset();
    indexReader_.reset();
    copyTime_ = 0;
    peopleSoFar_ = 0;
    if (listShowsCopy_) {
        lvwResults->ClearRows();
        ShowStatus("");
    }
    listShowsCopy_ = false;
    if (!loadingText_.isEmpty()) {
        SetTrayToolTip(QString::fromUtf8(TrayToolTip));
        if (FromUtf8(statusText_) == loadingText_)
            ShowStatus("");
        loadingText_.clear();
    }
}

void TfrmMain::ApplyIndexSettings(const TOptionsRec& before) {
    const bool sameFile = before.LocalIndex == OptionsRec.LocalIndex &&
                          before.DomainName == OptionsRec.DomainName &&
                          before.CurrentDomain == OptionsRec.CurrentDomain &&
                          before.SearchDN == OptionsRec.SearchDN &&
                          before.SearchChildren == OptionsRec.SearchChildren;
    if (sameFile && indexKeeper_) {
        indexKeeper_->SetOptions(OptionsRec);
        return;
    }
    StopIndex();
    StartIndex();
}

void TfrmMain::UpdateIndexNowForTests(qint64 clockOffset) {
    if (indexKeeper_)
        indexKeeper_->UpdateNowForTests(clockOffset);
}

QString TfrmMain::indexFile() const {
    return indexReader_ ? QString::fromStdString(indexReader_->Path()) : QString();
}

void TfrmMain::IndexOpened(const std::string& path) {
    try {
        indexReader_ = std::make_unique<TCopyReader>(path);
        copyTime_ = indexReader_->LoadedAt();
    } catch (const std::runtime_error& error) {
        indexReader_.reset();
        Diagnostics().LogDiagnostic(std::string("Error Opening the Local Copy : ") + error.what());
        return;
    }
    AnswerTextTypedBefore();
}

void TfrmMain::AnswerTextTypedBefore() {
    if (CopyReady() && !cboSearch->text().isEmpty() && !searching() &&
        lvwResults->topLevelItemCount() == 0)
        ShowCopyFor(cboSearch->text());
}

void TfrmMain::IndexProgress(const findaro::IndexUpdateProgress& progress) {
    if (progress.Kind != findaro::IndexUpdateKind::FullLoad)
        return;
    loadingText_ = QStringLiteral("Loading the local copy: %1 people so far")
                       .arg(QLocale().toString(qlonglong(progress.PeopleRead)));
    SetTrayToolTip(loadingText_);
    // A first load's pages are readable as they come.
    if (copyTime_ == 0 && indexReader_)
        peopleSoFar_ = progress.PeopleRead;
    // The line speaks for a search's answer until the text changes; the
    // tray's tooltip still shows the progress.
    if (searching() || statusFromSearch_)
        return;
    if (copyTime_ == 0 && indexReader_) {
        // The text typed is answered from the people loaded, and again as
        // more arrive.
        if (!cboSearch->text().trimmed().isEmpty() &&
            (listShowsCopy_ || lvwResults->topLevelItemCount() == 0)) {
            ShowCopyFor(cboSearch->text());
            return;
        }
    }
    ShowStatus(loadingText_.toUtf8().toStdString());
}

void TfrmMain::IndexUpdated(const findaro::IndexUpdateReport& report) {
    ++indexUpdates_;
    const bool loadingShown = !loadingText_.isEmpty() && FromUtf8(statusText_) == loadingText_;
    if (!loadingText_.isEmpty())
        SetTrayToolTip(QString::fromUtf8(TrayToolTip));
    loadingText_.clear();
    if (!report.Ok) {
        // Tried again at the next interval.
        Diagnostics().LogDiagnostic("Error Updating the Local Copy : " + report.Error);
        if (loadingShown)
            ShowStatus("The local copy could not be loaded: " + report.Error);
        return;
    }
    copyTime_ = QDateTime::currentSecsSinceEpoch();
    peopleSoFar_ = 0;
    // With who came and without who went; a list that did not change keeps
    // the user's selection.
    if (listShowsCopy_ && (report.Changed != 0 || report.Removed != 0))
        ShowCopyFor(cboSearch->text());
    else if (loadingShown)
        ShowStatus("");
    AnswerTextTypedBefore(); // the first load's end
}

void TfrmMain::IndexFailed(const std::string& reason) {
    Diagnostics().LogDiagnostic("Error Opening the Local Copy : " + reason);
}

void TfrmMain::ShowCopyFor(const QString& text) {
    if (!CopyReady())
        return;
    listShowsCopy_ = true;
    const std::string typed = text.toUtf8().toStdString();
    if (text.trimmed().isEmpty()) {
        lvwResults->ClearRows();
        ShowStatus("");
        return;
    }
    TCopyReader::Found found;
    lvwResults->setUpdatesEnabled(false);
    try {
        found = indexReader_->Fill(*lvwResults, typed, OptionsRec);
    } catch (const std::runtime_error& error) {
        lvwResults->ClearRows();
        lvwResults->setUpdatesEnabled(true);
        ShowStatus(std::string("The local copy cannot be read: ") + error.what());
        return;
    }
    lvwResults->FitColumns();
    lvwResults->setUpdatesEnabled(true);
    if (found.Rows > 0)
        PrepareSpareCardSoon();

    const std::string copy = CopyName();
    if (found.Rows == 0)
        ShowStatus("No one found for \"" + typed + "\" in the " + copy);
    else if (found.More && OptionsRec.MaxResults > 0)
        ShowStatus("First " + std::to_string(OptionsRec.MaxResults) +
                   " shown: type more to narrow - " + copy);
    else
        ShowStatus(Capitalised(copy));
}

std::string TfrmMain::CopyName() const {
    if (copyTime_ == 0)
        return "local copy being loaded (" +
               QLocale().toString(qlonglong(peopleSoFar_)).toStdString() + " people so far)";
    const QDateTime when = QDateTime::fromSecsSinceEpoch(copyTime_);
    const QString format = when.date() == QDate::currentDate() ? QStringLiteral("HH:mm")
                                                               : QStringLiteral("yyyy-MM-dd HH:mm");
    return "copy of " + when.toString(format).toStdString();
}

void TfrmMain::SetStatus(const std::string& text) {
    if (liveSearchUnseen_)
        return;
    ShowStatus(text);
    lblStatus->repaint();
}

void TfrmMain::SetStatusLater(const std::string& text) {
    if (!liveSearchUnseen_)
        ShowStatus(text);
}

void TfrmMain::ShowStatus(const std::string& text) {
    // The line keeps its width; a text too long for it (a server's reason
    // for refusing the logon) ends in an ellipsis, and its tool tip holds it all.
    statusText_ = text;
    const QString full = FromUtf8(text);
    const QString shown =
        lblStatus->fontMetrics().elidedText(full, Qt::ElideRight, lblStatus->width());
    ShowValue(lblStatus, shown, full);
    lblStatus->setToolTip(shown == full ? QString() : full);
}

void TfrmMain::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
    if (liveSearchUnseen_)
        return;
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    if (icon == MessageIcon::Error)
        boxIcon = QMessageBox::Critical;
    else if (icon == MessageIcon::Warning)
        boxIcon = QMessageBox::Warning;
    // The texts carry Windows line ends; the box wants plain line feeds.
    QString body = FromUtf8(text);
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    ShowMessageBox(boxIcon, FromUtf8(caption), body, this);
}

void TfrmMain::ProcessEvents() {
    QCoreApplication::processEvents();
}

void TfrmMain::SetBusyCursor(bool busy) {
    if (runCursor_)
        runCursor_->Set(busy);
}

void TfrmMain::RepaintWindow() {
    repaint();
}

IResultsTable& TfrmMain::ResultsTable() {
    static TDroppedRows dropped;
    if (liveSearchUnseen_)
        return dropped;
    return *lvwResults;
}

TDiagnosticsLog& TfrmMain::RunLog() {
    return Diagnostics();
}

void TfrmMain::FormKeyPress(QChar key) {
    if (key.unicode() == 27)
        hide();
    else if (key.unicode() == 13)
        SearchNow();
}

void TfrmMain::trayActivated(QSystemTrayIcon::ActivationReason reason) {
    // Qt reports one signal per press; the press and the click it stands for
    // are both fed to the handlers. The tray host opens the menu itself.
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        trayMouseDown(Qt::LeftButton);
        break;
    case QSystemTrayIcon::Context:
        trayMouseDown(Qt::RightButton);
        break;
    case QSystemTrayIcon::MiddleClick:
        trayMouseDown(Qt::MiddleButton);
        break;
    default:
        return;
    }
    trayClick();
}

void TfrmMain::trayMouseDown(Qt::MouseButton button) {
    // A right press opens PopupMenu1, which the tray host does as the icon's
    // context menu.
    TrayLeftDown = button == Qt::LeftButton;
}

void TfrmMain::trayClick() {
    if (TrayLeftDown) {
        SetHeight(CollapsedHeight);
        PlaceMainWindow();
        BringToFront();
    }
    TrayLeftDown = false;
}

void TfrmMain::cmdSearchClick() {
    SearchNow();
}

void TfrmMain::cmdSetupClick() {
    ShowSetupDialog();
}

void TfrmMain::cmdMaxClick() {
    if (!Grown) {
        cmdMax->setText(QStringLiteral("\\/"));
        SetHeight(GrownHeight);
        Grown = true;
    } else {
        cmdMax->setText(QStringLiteral("/\\"));
        SetHeight(CollapsedHeight);
        Grown = false;
    }
    PlaceMainWindow();
}

void TfrmMain::cmdHideClick() {
    hide();
}

void TfrmMain::mniSetupClick() {
    // The dialog stands on top of the window, which shows under it.
    show();
    ShowSetupDialog();
}

void TfrmMain::About1Click() {
    AboutBox().ShowFromTray();
}

void TfrmMain::ShowAboutFromSetup() {
    AboutBox().ShowFromSetup();
}

// Built at its first opening: nobody sees it before, and start-up is what
// every user waits for.
TfrmAbout& TfrmMain::AboutBox() {
    if (!frmAbout)
        frmAbout = std::make_unique<TfrmAbout>(this);
    return *frmAbout;
}

namespace {

// The card's read through the connection kept for the next card, keeping
// the photo it brings (or that there is none) beside the people index, so
// that the card shows it at once next time, offline too.
TCardRead ReadAndKeepPhoto(TCardConnectionKeeper& connection, const TOptionsRec& options,
                           const std::string& dn) {
    TCardRead read = connection.Read(options, dn);
    if (read.Ok && options.LocalIndex != 0) {
        try {
            findaro::PhotoCache(findaro::PhotoCachePath())
                .Keep(dn, read.Card.Photo, QDateTime::currentSecsSinceEpoch());
        } catch (const findaro::IndexFileError&) {
            // A photo not kept is read again next time.
        }
    }
    return read;
}

} // namespace

TCardReader TfrmMain::CardReader() {
    // Shared with the reads still running: a card may outlive the window.
    return [connection = cardConnection_](const TOptionsRec& options, const std::string& dn) {
        return ReadAndKeepPhoto(*connection, options, dn);
    };
}

findaro::PhotoCache* TfrmMain::KeptPhotos() {
    if (!keptPhotos_) {
        try {
            keptPhotos_ = std::make_unique<findaro::PhotoCache>(findaro::PhotoCachePath());
        } catch (const findaro::IndexFileError&) {
            // None kept that can be read: the live read brings the photo.
        }
    }
    return keptPhotos_.get();
}

void TfrmMain::AddKeptPhoto(TPersonCard& card) {
    if (OptionsRec.LocalIndex == 0 || card.DN.empty() || !card.Photo.empty())
        return;
    findaro::PhotoCache* photos = KeptPhotos();
    if (!photos)
        return;
    try {
        const std::optional<std::string> photo = photos->Find(card.DN);
        if (photo && ShowablePhotoFormat(*photo) != PhotoFormat::None) {
            card.PhotoType = ShowablePhotoFormat(*photo);
            card.Photo = *photo;
        }
    } catch (const findaro::IndexFileError&) {
        // Unreadable for now: the live read brings it.
    }
}

void TfrmMain::PrepareSpareCardSoon() {
    if (!spareCard_ && !spareCardTimer_->isActive())
        spareCardTimer_->start();
}

void TfrmMain::PrepareSpareCard() {
    if (spareCard_)
        return;
    auto card = std::make_unique<TfrmCard>(OptionsRec, CardReader());
    card->ensurePolished();
    // Its window on the desktop made now too; the reparenting that opens
    // the card keeps it.
    card->winId();
    spareCard_ = std::move(card);
}

TfrmCard* TfrmMain::TakeCard() {
    std::unique_ptr<TfrmCard> card = std::move(spareCard_);
    if (!card)
        card = std::make_unique<TfrmCard>(OptionsRec, CardReader());
    // A window of its own, deleted when closed; several may be open, and
    // those still open go with the program.
    card->setParent(this, Qt::Window);
    card->setAttribute(Qt::WA_DeleteOnClose);
    PrepareSpareCardSoon();
    return card.release();
}

void TfrmMain::DropCardConnectionForTests() {
    cardConnection_->Drop();
}

TfrmCard* TfrmMain::OpenCard(const QTreeWidgetItem& row) {
    TfrmCard* card = TakeCard();
    TPersonCard known = lvwResults->RowCard(row);
    std::optional<TLinkedPerson> manager;
    bool fromCopy = false;
    // The copy holds more of the person than the row shows, offline too.
    if (indexReader_) {
        try {
            if (std::optional<TCopyReader::Card> copied = indexReader_->FindCard(known.DN)) {
                known = std::move(copied->Person);
                manager = std::move(copied->Manager);
                fromCopy = true;
            }
        } catch (const std::runtime_error&) {
            // The row's values, then the live read.
        }
    }
    AddKeptPhoto(known);
    card->ShowPerson(known, std::move(manager), fromCopy);
    PlaceBeside(*card, this);
    card->show();
    // Again once shown: the window frame's size is known only now.
    PlaceBeside(*card, this);
    card->raise();
    card->activateWindow();
    return card;
}

void TfrmMain::Exit1Click() {
    exiting_ = true;
    trayHostWatch_.reset();
    if (tray)
        tray->hide();
    close();
    QCoreApplication::quit();
}

void TfrmMain::Timer1Timer() {
    // One look is enough: the file's presence was settled at start-up, and a
    // timer left running would wake the program every two seconds for ever.
    Timer1->stop();
    if (!FirstRun)
        return;
    FirstRun = false;
    ShowMessage(FirstRunNotice, ProductName, MessageIcon::Warning);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // Only at the press's first receiver: an ignored press travels on to
        // the parents and would otherwise be seen twice.
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* first = focusWidget() ? focusWidget() : this;
        if (widget == first && widget->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Down leaves the search field for the first row of the list.
            if (widget == cboSearch && key->key() == Qt::Key_Down &&
                lvwResults->topLevelItemCount() > 0) {
                lvwResults->setFocus(Qt::TabFocusReason);
                lvwResults->setCurrentItem(lvwResults->topLevelItem(0));
                return true;
            }
            // Enter on a row opens its card; the list does that itself.
            const bool onRow = widget == lvwResults && lvwResults->currentItem() != nullptr &&
                               !TResultsList::RowDN(*lvwResults->currentItem()).isEmpty();
            const QChar typed = TypedCharacter(*key);
            if (!typed.isNull() && !(onRow && typed.unicode() == 13))
                FormKeyPress(typed);
        }
    } else if (event->type() == QEvent::Expose && watched == windowHandle() && activationPending_ &&
               windowHandle()->isExposed()) {
        activationPending_ = false;
        ForceWindowActivation(*this);
    }
    return false;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (exiting_) {
        event->accept();
        return;
    }
    // The system's close command (Alt+F4) only hides; the program stays in the tray.
    hide();
    event->ignore();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setMask(RoundedWindowRegion(width(), height()));
}

void TfrmMain::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Background);
}

void TfrmMain::mousePressEvent(QMouseEvent* event) {
    // The background drags the window, as a title bar would.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void TfrmMain::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_)
        move(event->globalPosition().toPoint() - dragOffset_);
    else
        QWidget::mouseMoveEvent(event);
}

void TfrmMain::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}
