#pragma once
// The main window: the pop-up search bar at the bottom-right of the screen,
// its tray icon and menu, and the program's life cycle.

#include "card/CardReads.h"
#include "mainwindow/IndexKeeper.h"
#include "mainwindow/LiveSearch.h"
#include "search/SearchRun.h"
#include "widgets/BusyCursor.h"

#include <QRect>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class IGlobalHotkey;
class TResultsList;
class TfrmSetup;
class TfrmAbout;
class TfrmCard;
class QTreeWidgetItem;
namespace findaro {
class PhotoCache;
}

// What the placement reads of the screen: the primary screen's work area
// (the screen without its panels) in desktop coordinates, where another
// screen may lie left of or above the primary one.
struct ScreenMetrics {
    QRect WorkArea;
};
ScreenMetrics PrimaryScreenMetrics();

// The pop-up's top-left corner: flush with the work area's right edge, its
// bottom one pixel above the work area's bottom.
QPoint PopupPosition(const QRect& workArea, const QSize& size);

// The first-run notice, shown once about two seconds after a start without a
// settings file.
extern const char* const FirstRunNotice;

// Its parts carry object names (cboSearch, lvwResults, tray, mniSetup ...), by
// which tests and accessibility tools find them; only what other windows
// call is public.
class TfrmMain : public QWidget, public ILiveSearchHost, public IIndexKeeperHost {
    Q_OBJECT
    // Read-only views of the module state, for tests.
    Q_PROPERTY(bool FirstRun READ firstRun)
    Q_PROPERTY(bool EditMode READ editMode)
    Q_PROPERTY(bool TrayLeftDown READ trayLeftDown)
    // A live search runs (from Enter until its end reached the window).
    Q_PROPERTY(bool Searching READ searching)
    Q_PROPERTY(int SearchWorkers READ searchWorkers)
    // Updates of the people index that have reached the window, and the
    // file the window reads (empty while it reads none).
    Q_PROPERTY(int IndexUpdates READ indexUpdates)
    Q_PROPERTY(QString IndexFile READ indexFile)

  public:
    // arguments: the command line without the program's own name.
    explicit TfrmMain(const QStringList& arguments, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Bottom-right corner of the work area for the current size, controls laid
    // out, the search field focused with its text selected.
    void PlaceMainWindow();
    // The hot-key path: place, show and take the keyboard focus.
    void ShowMainWindow();
    // Starts a search of the directory for the text of cboSearch on a
    // worker, superseding one still running; SearchFinished says when its
    // end has reached the window.
    void RunSearch();
    // Shows the window as it stands and takes the keyboard focus.
    void BringToFront();

    // Opens the configuration dialog above the window, unless HideConfig
    // locked it at start-up; on OK the edited settings are in force, saved
    // and the columns rebuilt.
    void ShowSetupDialog();
    // The About box as the configuration dialog's "About" button opens it.
    void ShowAboutFromSetup();
    TfrmAbout& AboutBox();
    // Opens a card of its own for the person a row shows, beside the
    // pop-up: what the row has at once, the directory's read after.
    TfrmCard* OpenCard(const QTreeWidgetItem& row);

    // ISearchView
    void SetStatus(const std::string& text) override;
    void SetStatusLater(const std::string& text) override;
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    void ProcessEvents() override;
    void SetBusyCursor(bool busy) override;
    void RepaintWindow() override;
    IResultsTable& ResultsTable() override;
    // ILiveSearchHost
    TDiagnosticsLog& RunLog() override;
    void LiveSearchEnded(const TSearchRunReport* report) override;
    // IIndexKeeperHost
    void IndexOpened(const std::string& path) override;
    void IndexProgress(const findaro::IndexUpdateProgress& progress) override;
    void IndexUpdated(const findaro::IndexUpdateReport& report) override;
    void IndexFailed(const std::string& reason) override;

    // Tests only: the index updates now, its clock `clockOffset` seconds
    // ahead from now on.
    void UpdateIndexNowForTests(qint64 clockOffset = 0);

    // Tests and benches only: the next card connects afresh.
    void DropCardConnectionForTests();

    // For tests: where the placement reads the screen from.
    void SetScreenMetricsSource(std::function<ScreenMetrics()> source);

  signals:
    void SearchFinished();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // Event handlers.
    void FormCreate(const QStringList& arguments);
    void FormKeyPress(QChar key);
    // Made once the desktop has a tray (at start where it has one).
    void CreateTrayIcon();
    void SetTrayToolTip(const QString& text);
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    void trayMouseDown(Qt::MouseButton button);
    void trayClick();
    void cmdSearchClick();
    void cmdSetupClick();
    void cmdMaxClick();
    void cmdHideClick();
    void mniSetupClick();
    void About1Click();
    void Exit1Click();
    void Timer1Timer();

    void LayOutControls();
    void SetHeight(int height);
    void Resize(int width, int height);
    void SearchNow();
    // The window's own status line; the live search's calls come through
    // SetStatus and SetStatusLater.
    void ShowStatus(const std::string& text);

    // The people index: its worker and the window's own reader.
    void StartIndex();
    void StopIndex();
    // After the dialog's OK: another file (domain, containers, scope) means
    // another worker; LocalIndex=0 none.
    void ApplyIndexSettings(const TOptionsRec& before);
    // Whether the copy is open and has been loaded: an empty one being
    // loaded for the first time answers nothing.
    // Loaded, or its first load has brought people in already.
    bool CopyReady() const { return indexReader_ && (copyTime_ != 0 || peopleSoFar_ > 0); }
    // The copy's answer for the text in the field, in place of the rows.
    void ShowCopyFor(const QString& text);
    // Text typed before the copy was ready, answered once it is, unless a
    // search has answered it.
    void AnswerTextTypedBefore();
    // "copy of 14:05", or of a day before with its date.
    std::string CopyName() const;

    // What reads a card: through the connection kept for the next card.
    TCardReader CardReader();
    // The kept photos, opened at the first card that looks (null when they
    // cannot be), and the photo kept for `card`, when the copy is on.
    findaro::PhotoCache* KeptPhotos();
    void AddKeptPhoto(TPersonCard& card);
    // A card window built ahead, hidden, while the program is idle after
    // the list has filled, so that Enter on a row only fills and shows it.
    void PrepareSpareCardSoon();
    void PrepareSpareCard();
    // The spare card, or a new one when there is none; the window owns it.
    TfrmCard* TakeCard();

    bool firstRun() const { return FirstRun; }
    bool editMode() const { return EditMode; }
    bool trayLeftDown() const { return TrayLeftDown; }
    bool searching() const { return liveSearch_ && liveSearch_->Running(); }
    int searchWorkers() const { return liveSearch_ ? liveSearch_->Workers() : 0; }
    int indexUpdates() const { return indexUpdates_; }
    QString indexFile() const;

    // Components, named as the window's parts are known elsewhere.
    QSystemTrayIcon* tray = nullptr;   // null until the desktop has a tray
    std::unique_ptr<QMenu> PopupMenu1; // no parent, so it keeps the desktop's look
    QAction* mniSetup = nullptr;
    QAction* About1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit1 = nullptr;
    // A plain line edit: the program uses only its text, and a combo box's
    // empty drop-down would offer a history it does not keep.
    QLineEdit* cboSearch = nullptr;
    QToolButton* cmdHide = nullptr;
    QToolButton* cmdSetup = nullptr;
    TResultsList* lvwResults = nullptr;
    QToolButton* cmdMax = nullptr;
    QLabel* Label1 = nullptr;
    QToolButton* cmdSearch = nullptr;
    QLabel* lblStatus = nullptr;
    QTimer* Timer1 = nullptr;
    TfrmSetup* frmSetup = nullptr; // created with the window, built at its first opening
    std::unique_ptr<TfrmAbout> frmAbout;

    // Module state.
    bool FirstRun = false;
    bool EditMode = false;
    bool Grown = false;
    bool TrayLeftDown = false;

    std::function<ScreenMetrics()> screenMetrics_;
    std::unique_ptr<IGlobalHotkey> hotkey_;
    std::unique_ptr<QObject> trayHostWatch_; // until the tray icon is made
    QString trayToolTip_;                    // kept for an icon made later
    bool activationPending_ = false;
    bool exiting_ = false;
    // The running search's hourglass: a superseded run's goes with it.
    std::unique_ptr<TBusyCursorSwitch> runCursor_;
    QString searchedText_; // of the running search
    std::unique_ptr<TLiveSearch> liveSearch_;
    std::unique_ptr<TIndexKeeper> indexKeeper_;
    std::unique_ptr<TCopyReader> indexReader_;
    int64_t copyTime_ = 0;       // of the last update that succeeded; 0: not loaded yet
    int64_t peopleSoFar_ = 0;    // read by the first load while copyTime_ is 0
    bool statusFromSearch_ = false; // the line holds a live search's answer for the text
    bool listShowsCopy_ = false; // the rows are the copy's answer to the field's text
    QString loadingText_;        // the first load's progress, while the line shows it
    int indexUpdates_ = 0;
    std::string statusText_; // all of it, however much the line shows
    // The text changed while the live search ran: it runs out unseen.
    bool liveSearchUnseen_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
    // The cards' bound connection, kept from one card to the next.
    std::shared_ptr<TCardConnectionKeeper> cardConnection_ =
        std::make_shared<TCardConnectionKeeper>();
    std::unique_ptr<findaro::PhotoCache> keptPhotos_;
    // Without a parent while spare: no one finds it among the open cards.
    std::unique_ptr<TfrmCard> spareCard_;
    QTimer* spareCardTimer_ = nullptr;
};
