/*
 * Tests of the main window's placement, layout, hiding, tray, first-run and error handling, and of
 * the results list and the error-text helper. Each fixture test gets its own settings scope and
 * message-box capture; MakeWindow builds the window from them, and the tests read the boxes the
 * window raised from boxes.boxes. SetScreen swaps in a fixed work area so that placement is plain
 * arithmetic. Searches that need no directory run with NoDomain, so they end quickly with the
 * NoServer box. The window's own state is read through Parts, State and properties.
 */
#include "gui_test_support.h"
#include "mainwindow/ResultsList.h"
#include "mainwindow/WindowShape.h"
#include "search/Diagnostics.h"
#include "widgets/ErrorBox.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace {

// The box text a search raises when no controller is found; every NoDomain search in these tests
// expects exactly one such box.
constexpr const char* NoServer = "No LDAP Server for this domain could be found";
// Searches that need no directory run against a domain without controllers,
// also inside the test domain.
constexpr const char* NoDomain = "DomainName=nowhere.invalid\r\n";

// Members are built in declaration order before each test body, so the settings and the box
// capture are in place before any window reads or raises them.
class MainWindowTest : public ::testing::Test {
  protected:
    SettingsScope settings;
    TMessageBoxAnswers boxes;
};

// The lambda captures the rectangle by value, so it stays valid after this call returns and
// answers every later placement.
void SetScreen(TfrmMain& frm, const QRect& workArea) {
    frm.SetScreenMetricsSource([=] { return ScreenMetrics{workArea}; });
}
// A screen at the desktop's origin: its work area's bottom edge is workAreaHeight, so a window of
// height H is placed at y = workAreaHeight - H - 1.
void SetScreen(TfrmMain& frm, int screenWidth, int workAreaHeight) {
    SetScreen(frm, QRect(0, 0, screenWidth, workAreaHeight));
}

// Placement is left = x + width - W and top = y + height - H - 1 of the work area; for 500 x 400
// in {0,0,1024,738} that is 1024 - 500 = 524 and 738 - 400 - 1 = 337.
TEST_F(MainWindowTest, PlacementAndLayoutFollowTheSizeAndTheScreen) {
    struct Case {
        int W, H;
        QRect workArea; // the primary screen's, in desktop coordinates
        int left, top;
    };
    // Traced: {1648,200,1872,1080} gives 1648 + 1872 - 500 = 3020 and 200 + 1080 - 400 - 1 = 879;
    // the 500 x 900 case gives 738 - 900 - 1 = -163, left negative.
    const Case cases[] = {
        // The default window on a 1024 x 768 desktop with a 30-pixel bottom panel.
        {500, 400, {0, 0, 1024, 738}, 524, 337},
        {200, 30, {0, 0, 800, 570}, 600, 539}, // narrowest configurable width, collapsed
        {700, 500, {0, 0, 1920, 1050}, 1220, 549},
        {500, 900, {0, 0, 1024, 738}, 524, -163}, // taller than the work area: not clamped
        // The panel at the top: the bottom of the work area is the screen's.
        {500, 400, {0, 30, 1024, 738}, 524, 367},
        // The primary screen right of a 1280-pixel one, and left of another.
        {500, 400, {1280, 0, 1920, 1050}, 2700, 649},
        {500, 30, {0, 0, 1920, 1050}, 1420, 1019},
        // The primary screen below and right of the desktop's origin, panel on the left.
        {500, 400, {1648, 200, 1872, 1080}, 3020, 879},
    };
    // One window serves every case: each pass resizes it, replaces the screen source, then places
    // it, so no case depends on the position of the one before.
    auto frm = MakeWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.W << "x" << c.H << " in " << c.workArea.x() << "," << c.workArea.y()
                     << " " << c.workArea.width() << "x" << c.workArea.height());
        // The size is set before placement because placement reads the window's current width and
        // height.
        frm->resize(c.W, c.H);
        SetScreen(*frm, c.workArea);
        frm->PlaceMainWindow();
        EXPECT_EQ(frm->pos(), QPoint(c.left, c.top));
        // The list's height cannot go negative: a collapsed bar of height 30 gives 30 - 55 = -25,
        // so the expected height is 0.
        EXPECT_EQ(Parts(*frm).lvwResults->geometry(),
                  QRect(5, 44, c.W - 10, std::max(0, c.H - 55)));
        // Only the field's width follows the window: at W = 200 it is 40; the four 16-pixel
        // buttons sit 16 pixels apart from the right edge.
        EXPECT_EQ(Parts(*frm).cboSearch->geometry(), QRect(82, 5, c.W - 160, 21));
        EXPECT_EQ(Parts(*frm).cmdSearch->geometry(), QRect(c.W - 68, 7, 16, 16));
        EXPECT_EQ(Parts(*frm).cmdSetup->geometry(), QRect(c.W - 52, 7, 16, 16));
        EXPECT_EQ(Parts(*frm).cmdMax->geometry(), QRect(c.W - 36, 7, 16, 16));
        EXPECT_EQ(Parts(*frm).cmdHide->geometry(), QRect(c.W - 20, 7, 16, 16));
        // The status label keeps a fixed 454-pixel width whatever the window's width.
        EXPECT_EQ(Parts(*frm).lblStatus->geometry(), QRect(8, 28, 454, 13));
        EXPECT_EQ(Parts(*frm).Label1->pos(), QPoint(8, 9));
    }

    // Without a source of its own the window reads the real primary screen.
    auto real = MakeWindow();
    real->resize(500, 400);
    real->PlaceMainWindow();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The same formula as the cases, written with right() + 1 and bottom() + 1 because QRect's
    // right and bottom are the last pixel inside.
    EXPECT_EQ(real->pos(), QPoint(work.right() + 1 - 500, work.bottom() + 1 - 401));
}

// FormWidth=200 sets only the width; the height is the collapsed bar's 30.
TEST_F(MainWindowTest, StartsHiddenWithTheWindowsFixedParts) {
    settings.Write("FormWidth=200\r\n");
    auto frm = MakeWindow();
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(frm->size(), QSize(200, 30));
    EXPECT_EQ(frm->windowTitle(), "Findaro");
    EXPECT_TRUE(frm->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(frm->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(Parts(*frm).cmdMax->text(), "/\\");
    EXPECT_EQ(Parts(*frm).Label1->text(), "Search For :");
    EXPECT_TRUE(Parts(*frm).Label1->font().bold());
    EXPECT_EQ(Parts(*frm).tray->toolTip(), "Click to search the directory");
    EXPECT_FALSE(Parts(*frm).tray->icon().isNull());
    QStringList hints, menu;
    for (QToolButton* b :
         {Parts(*frm).cmdHide, Parts(*frm).cmdSetup, Parts(*frm).cmdMax, Parts(*frm).cmdSearch})
        hints << b->text() + "=" + b->toolTip();
    EXPECT_EQ(hints.join(", "), "X=Hide, ...=Set Configuration, /\\=Grow/Shrink, S=Search");
    for (QAction* a : Parts(*frm).tray->contextMenu()->actions())
        menu << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(menu.join(" "), "Setup About - Exit");

    // Tab order from the search field through the buttons and the list.
    QStringList order;
    // The walk follows the focus chain round once, starting and stopping at the search field, and
    // keeps only the widgets that Tab can reach.
    QWidget* w = Parts(*frm).cboSearch;
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != Parts(*frm).cboSearch);
    EXPECT_EQ(order.join(" "), "cboSearch cmdHide cmdSetup lvwResults cmdMax cmdSearch");

    // Default columns, sized to their headers, the last one filling the rest.
    QStringList headers;
    for (int i = 0; i < Parts(*frm).lvwResults->columnCount(); ++i)
        headers << Parts(*frm).lvwResults->headerItem()->text(i);
    EXPECT_EQ(headers.join("|"), "Name|Telephone Number|Department");
}

TEST_F(MainWindowTest, RegionIsRoundedAtEveryCornerAndFollowsResizes) {
    auto frm = MakeWindow();
    // The region is already set on the hidden window at its default 500 x 30.
    EXPECT_EQ(frm->mask(), RoundedWindowRegion(500, 30)); // already while hidden
    frm->show();
    // The last size returns to the default, so the window ends as it began.
    for (QSize size : {QSize(200, 400), QSize(700, 350), QSize(500, 30)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        frm->resize(size);
        const QRegion r = frm->mask();
        const int W = size.width(), H = size.height();
        EXPECT_EQ(r.boundingRect(), QRect(0, 0, W, H));
        // (1,1) lies outside a 10-pixel corner radius, (2,2) inside it.
        for (QPoint corner :
             {QPoint(0, 0), QPoint(1, 1), QPoint(W - 1, 0), QPoint(W - 2, 1), QPoint(0, H - 1),
              QPoint(1, H - 2), QPoint(W - 1, H - 1), QPoint(W - 2, H - 2)})
            EXPECT_FALSE(r.contains(corner)) << corner.x() << "," << corner.y();
        for (QPoint inside :
             {QPoint(2, 2), QPoint(W - 3, 2), QPoint(2, H - 3), QPoint(W - 3, H - 3),
              QPoint(W / 2, 0), QPoint(W / 2, H - 1), QPoint(0, H / 2), QPoint(W - 1, H / 2)})
            EXPECT_TRUE(r.contains(inside)) << inside.x() << "," << inside.y();
        // Beyond the sampled points, the whole region must equal the one RoundedWindowRegion
        // builds for the same size.
        EXPECT_EQ(r, RoundedWindowRegion(W, H));
    }
}

TEST_F(MainWindowTest, SearchFieldIsFocusedWithItsTextSelectedSoTypingReplacesIt) {
    auto frm = MakeWindow();
    // Text set before showing must be selected on showing, so the first key typed replaces it
    // rather than appending to it.
    Parts(*frm).cboSearch->setText("old search");
    frm->ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    EXPECT_EQ(frm->focusWidget(), Parts(*frm).cboSearch);
    EXPECT_EQ(Parts(*frm).cboSearch->selectedText(), "old search");
    QTest::keyClicks(Parts(*frm).cboSearch, "new");
    EXPECT_EQ(Parts(*frm).cboSearch->text(), "new");
}

TEST_F(MainWindowTest, BackgroundDragsTheWindowAndTheNextPlacementPutsItBack) {
    auto frm = MakeWindow();
    SetScreen(*frm, 1024, 738);
    frm->ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    const QPoint placed = frm->pos();
    // The assertion below makes sure the press lands on the window itself, which drags it, and not
    // on a child widget.
    const QPoint background(40, 25); // below the label, left of the status text
    ASSERT_EQ(frm->childAt(background), nullptr);
    QTest::mousePress(frm.get(), Qt::LeftButton, {}, background);
    QTest::mouseMove(frm.get(), background + QPoint(-30, -20));
    QTest::mouseRelease(frm.get(), Qt::LeftButton, {}, background + QPoint(-30, -20));
    EXPECT_EQ(frm->pos(), placed + QPoint(-30, -20));
    // Placement recomputes the position from the screen, undoing the drag.
    frm->PlaceMainWindow();
    EXPECT_EQ(frm->pos(), placed);
}

TEST_F(MainWindowTest, GrowShrinkAlternatesCaptionAndHeightAcrossASearch) {
    settings.Write(NoDomain);
    auto frm = MakeWindow();
    SetScreen(*frm, 1024, 738);
    auto click = [&] { QTest::mouseClick(Parts(*frm).cmdMax, Qt::LeftButton); };
    // Growing takes the height to 350 and keeps the bottom edge: 738 - 350 - 1 = 387.
    click();
    EXPECT_EQ(Parts(*frm).cmdMax->text(), "\\/");
    EXPECT_EQ(frm->height(), 350);
    EXPECT_EQ(frm->y(), 738 - 350 - 1); // grows upwards from its bottom edge
    click();
    EXPECT_EQ(Parts(*frm).cmdMax->text(), "/\\");
    EXPECT_EQ(frm->height(), 30);
    click();
    EXPECT_EQ(frm->height(), 350);

    // A search takes FormHeight but leaves the button's next action alone.
    QTest::mouseClick(Parts(*frm).cmdSearch, Qt::LeftButton);
    ASSERT_TRUE(WaitForSearch(*frm));
    // 400 is the search height here, different from the 350 of the grow button; the caption still
    // says shrink, so the next click collapses to 30.
    EXPECT_EQ(frm->height(), 400);
    EXPECT_EQ(Parts(*frm).cmdMax->text(), "\\/");
    click();
    EXPECT_EQ(Parts(*frm).cmdMax->text(), "/\\");
    EXPECT_EQ(frm->height(), 30);
}

TEST_F(MainWindowTest, EnterOrSearchButtonTakesFormHeightAndRunsASearch) {
    // The run starts, finds no server and says so.
    settings.Write(std::string("FormHeight=250\r\n") + NoDomain);
    // Each trigger gets a fresh window, and the shared box list is cleared after showing so only
    // this search's box is counted.
    for (const char* trigger : {"Enter", "S button"}) {
        SCOPED_TRACE(trigger);
        auto frm = MakeWindow();
        SetScreen(*frm, 1024, 738);
        frm->ShowMainWindow();
        boxes.boxes.clear();
        if (std::string(trigger) == "Enter")
            QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return); // an empty text searches too
        else
            QTest::mouseClick(Parts(*frm).cmdSearch, Qt::LeftButton);
        ASSERT_TRUE(WaitForSearch(*frm));
        EXPECT_EQ(frm->height(), 250);
        // The window grows upward to FormHeight=250: 738 - 250 - 1 = 487.
        EXPECT_EQ(frm->y(), 738 - 250 - 1);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, NoServer);
        EXPECT_EQ(boxes.boxes[0].caption, "Findaro");
        EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.boxes[0].owner, frm.get());
        // An unknown domain: the status line names it instead of still "connecting".
        EXPECT_EQ(StatusText(*frm).toStdString(),
                  "no domain controller found for nowhere.invalid: check DomainName");
        EXPECT_TRUE(frm->isVisible());
        // No busy cursor is left behind once the failed search has ended.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// A height no dialog would store is used at the dialog's bound, and the
// diagnostics say so before the first search and after each one.
TEST_F(MainWindowTest, OutOfRangeSettingsAreUsedInRangeAndNamedInTheDiagnostics) {
    settings.Write(std::string("FormHeight=99999\r\n") + NoDomain);
    const std::string note = "FormHeight=99999 is out of range (100 to 500); 500 is used";
    // Cleared before the window is built, so the first line is the note written while reading the
    // settings.
    Diagnostics().ClearDiagnostics();
    auto frm = MakeWindow();
    SetScreen(*frm, 1024, 738);
    ASSERT_EQ(Diagnostics().Lines().size(), 1u);
    // The text after the first tab is compared, leaving out whatever comes before the tab on each
    // line.
    EXPECT_EQ(Diagnostics().Lines()[0].substr(Diagnostics().Lines()[0].find('\t') + 1), note);

    frm->ShowMainWindow();
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    ASSERT_TRUE(WaitForSearch(*frm));
    EXPECT_EQ(frm->height(), 500);
    EXPECT_EQ(frm->y(), 738 - 500 - 1) << "on the screen";
    // After the search the note is still first, followed by the connection attempt.
    ASSERT_GE(Diagnostics().Lines().size(), 2u);
    EXPECT_EQ(Diagnostics().Lines()[0].substr(Diagnostics().Lines()[0].find('\t') + 1), note);
    EXPECT_NE(Diagnostics().Lines()[1].find("\tConnecting to Directory"), std::string::npos);
}

TEST_F(MainWindowTest, EscXAndTheCloseCommandHideWhileTheProgramStays) {
    auto frm = MakeWindow();
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    // The three ways of hiding: Esc in the field, the X button, and a close that the window
    // refuses, so close() returns false.
    const std::function<void()> hiders[] = {
        [&] { QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Escape); },
        [&] { QTest::mouseClick(Parts(*frm).cmdHide, Qt::LeftButton); },
        [&] { EXPECT_FALSE(frm->close()); },
    };
    for (const auto& hide : hiders) {
        Parts(*frm).cboSearch->setText("kept");
        frm->ShowMainWindow();
        ASSERT_TRUE(frm->isVisible());
        hide();
        EXPECT_FALSE(frm->isVisible());
        EXPECT_EQ(Parts(*frm).cboSearch->text(), "kept");
    }
    // A short wait lets any posted quit arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(quitting.count(), 0);
    EXPECT_TRUE(Parts(*frm).tray->isVisible());
}

TEST_F(MainWindowTest, TrayLeftClickShowsTheCollapsedBarOtherButtonsShowNothing) {
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        bool shows;
    };
    // Only a single or double left click shows the window; the context and middle clicks leave it
    // hidden.
    const Case cases[] = {{QSystemTrayIcon::Trigger, true},
                          {QSystemTrayIcon::DoubleClick, true},
                          {QSystemTrayIcon::Context, false},
                          {QSystemTrayIcon::MiddleClick, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reason));
        auto frm = MakeWindow();
        // The height a search leaves, so showing from the tray has to collapse it back to 30.
        frm->resize(frm->width(), 400); // as after a search
        emit Parts(*frm).tray->activated(c.reason);
        EXPECT_EQ(frm->isVisible(), c.shows);
        EXPECT_FALSE(State(*frm, "TrayLeftDown"));
        if (c.shows) {
            EXPECT_EQ(frm->height(), 30);
            EXPECT_EQ(frm->focusWidget(), Parts(*frm).cboSearch);
        }
    }
}

TEST_F(MainWindowTest, HotKeyKeepsTheHeightWhileTheTrayCollapses) {
    settings.Write(NoDomain);
    auto frm = MakeWindow();
    QTest::mouseClick(Parts(*frm).cmdSearch, Qt::LeftButton); // results height
    ASSERT_TRUE(WaitForSearch(*frm));
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Escape);
    // Showing directly keeps the 400 of the search; only the tray's activation collapses it.
    frm->ShowMainWindow();
    EXPECT_EQ(frm->height(), 400);
    emit Parts(*frm).tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(frm->height(), 30);
}

TEST_F(MainWindowTest, FirstRunNoticeComesOnceAndOnlyWithoutASettingsFile) {
    for (bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "with settings file" : "without settings file");
        // A settings scope of its own for each pass, so the pass with a file does not leave it
        // behind for the pass without.
        SettingsScope scope;
        if (withFile)
            scope.Write("FormWidth=500\r\n");
        boxes.boxes.clear();
        auto frm = MakeWindow();
        EXPECT_EQ(State(*frm, "FirstRun"), !withFile);
        if (!withFile) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes.empty(); }, 4000));
        }
        // Longer than one tick of the first-run timer, so a repeated check would show a second box
        // or leave the timer running.
        QTest::qWait(2500); // at least one more tick
        // The check is done once; the timer does not go on waking the program.
        EXPECT_FALSE(Parts(*frm).Timer1->isActive());
        if (withFile) {
            EXPECT_TRUE(boxes.boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, "Findaro");
        EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes.boxes[0].owner, frm.get());
        // The box's text has the notice's CRLF line ends turned into LF.
        EXPECT_EQ(boxes.boxes[0].text, QString(FirstRunNotice).replace("\r\n", "\n"));
        EXPECT_FALSE(State(*frm, "FirstRun"));
        EXPECT_FALSE(frm->isVisible());
    }
    EXPECT_STREQ(FirstRunNotice,
                 "Welcome to Findaro.\r\n\r\nNo Findaro.ini configuration file found.\r\n\r\n"
                 "To configure Findaro, right click on the phone icon in the status bar and "
                 "select Setup");
}

TEST_F(MainWindowTest, UnreadableSettingsFileIsSaidOnceAndTheDefaultsServe) {
    // A folder in the file's place cannot be read, by root either.
    const std::string path = SettingsFilePath();
    // A directory at the settings path exists but cannot be read as a file, so the first-run
    // notice is not due but a read error is.
    ASSERT_TRUE(std::filesystem::create_directory(path));
    auto frm = MakeWindow();
    EXPECT_FALSE(State(*frm, "FirstRun")) << "the file exists: no first-run notice";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes.empty(); }, 4000));
    QTest::qWait(2500); // at least one tick of the first-run timer
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Findaro");
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
    // The system's own reason: a folder is one on Linux, access denied on Windows.
    const QString prefix = QString::fromStdString("Cannot read " + path + ": ");
    const QString text = boxes.boxes[0].text;
    EXPECT_TRUE(text.startsWith(prefix) && text.endsWith('.')) << text.toStdString();
    // The reason after the prefix, with the final full stop removed by chopped(1), must be the
    // system's text for either error.
    EXPECT_TRUE(QStringList({std::strerror(EISDIR), std::strerror(EACCES)})
                    .contains(text.mid(prefix.size()).chopped(1)))
        << text.toStdString();
    // The defaults stand in for the settings: width 500 and at most 100 results.
    EXPECT_EQ(frm->width(), 500);
    EXPECT_EQ(OptionsRec.MaxResults, 100);
}

TEST_F(MainWindowTest, HideConfigDisablesBothSetupEntriesUnlessStartedWithEdit) {
    struct Case {
        const char* hideConfig;
        QStringList arguments;
        bool editMode, setupEnabled;
    };
    // Edit mode needs exactly "edit" as the first argument; other spellings, prefixes and
    // positions leave HideConfig in force.
    const Case cases[] = {
        {"0", {}, false, true},
        {"1", {}, false, false},
        {"5", {}, false, false}, // any non-zero value is on
        {"1", {"edit"}, true, true},
        {"1", {"Edit"}, false, false},
        {"1", {"-edit"}, false, false},
        {"1", {"/edit"}, false, false},
        {"1", {"other", "edit"}, false, false}, // only the first argument counts
        {"0", {"edit"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "HideConfig=" << c.hideConfig
                                        << " args=" << c.arguments.join(' ').toStdString());
        settings.Write(std::string("HideConfig=") + c.hideConfig + "\r\n");
        auto frm = MakeWindow(c.arguments);
        EXPECT_EQ(State(*frm, "EditMode"), c.editMode);
        EXPECT_EQ(Parts(*frm).cmdSetup->isEnabled(), c.setupEnabled);
        EXPECT_EQ(Parts(*frm).mniSetup->isEnabled(), c.setupEnabled);
    }
}

TEST_F(MainWindowTest, KeyboardReachesTheListAndEscHidesTheWindowFromIt) {
    auto frm = MakeWindow();
    frm->ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    // With nothing listed, Down stays in the search field.
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Down);
    EXPECT_EQ(frm->focusWidget(), Parts(*frm).cboSearch);

    // Rows are added straight to the list, with no search, so Down has something to reach.
    Parts(*frm).lvwResults->AddRow({"Jane Smith", "+1 555 0101", "Engineering"});
    Parts(*frm).lvwResults->AddRow({"Sam Smith", "+1 555 0199", "Support"});
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Down);
    EXPECT_EQ(frm->focusWidget(), Parts(*frm).lvwResults);
    ASSERT_NE(Parts(*frm).lvwResults->currentItem(), nullptr);
    EXPECT_EQ(Parts(*frm).lvwResults->currentItem()->text(0), "Jane Smith");
    EXPECT_TRUE(Parts(*frm).lvwResults->currentItem()->isSelected());
    QTest::keyClick(Parts(*frm).lvwResults, Qt::Key_Down);
    EXPECT_EQ(Parts(*frm).lvwResults->currentItem()->text(0), "Sam Smith");
    // The selection keeps its colours when the pop-up is not the active window.
    const QPalette colours = Parts(*frm).lvwResults->palette();
    // The highlight colour of an inactive window equals the active one.
    EXPECT_EQ(colours.color(QPalette::Inactive, QPalette::Highlight),
              colours.color(QPalette::Active, QPalette::Highlight));
    QTest::keyClick(Parts(*frm).lvwResults, Qt::Key_Escape);
    EXPECT_FALSE(frm->isVisible()) << "Esc in the list must hide the window too";
}

// No opener on PATH is how a Linux desktop without one looks.
#ifndef _WIN32
// A call that no program could place is said on the status line.
TEST_F(MainWindowTest, CallThatNothingPlacesIsSaidOnTheStatusLine) {
    // An empty PATH-like value is set only around the double-click and restored before the checks,
    // so later tests find their programs.
    auto frm = MakeWindow();
    frm->ShowMainWindow();
    TResultsList* list = Parts(*frm).lvwResults;
    list->AddRow({"Jane Smith", "+1 555 0101", "Engineering"});
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    emit list->itemDoubleClicked(list->topLevelItem(0), 1);
    qputenv("PATH", path);
    QLabel* status = Parts(*frm).lblStatus;
    // The message is read from the tooltip when the label has one, else from its text.
    EXPECT_EQ(status->toolTip().isEmpty() ? status->text() : status->toolTip(),
              "Cannot call +1 555 0101: no program on this computer opens tel: addresses");
}
#endif

TEST_F(MainWindowTest, ASearchThatStopsEarlyLeavesTheUsersColumnWidths) {
    settings.Write(NoDomain);
    auto frm = MakeWindow();
    Parts(*frm).lvwResults->AddRow({"Jane Smith", "+1 555 0101", "Engineering"});
    // A width no automatic sizing would give, so keeping it shows that the stopped search did not
    // resize the columns.
    Parts(*frm).lvwResults->header()->resizeSection(0, 37); // as a drag of the divider leaves it
    QTest::mouseClick(Parts(*frm).cmdSearch, Qt::LeftButton);
    ASSERT_TRUE(WaitForSearch(*frm));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(Parts(*frm).lvwResults->header()->sectionSize(0), 37);
    // The rows of the text before are gone: they do not belong to this one.
    EXPECT_EQ(Parts(*frm).lvwResults->topLevelItemCount(), 0);
}

TEST(StandardErrorText, AddsAFullStopOnlyAfterCharactersSortingAfterIt) {
    // A stop is added only when the last character sorts after '.' (0x2E): '?' (0x3F), '/' (0x2F),
    // '7' and 'ü' get one; '!' (0x21), ')', '-' and '.' itself do not; empty text stays empty.
    const std::pair<QString, QString> cases[] = {
        {"Unable to write to /tmp/findaro.INI", "Unable to write to /tmp/findaro.INI."},
        {"Already ends.", "Already ends."},
        {"Really?", "Really?."}, // '?' sorts after '.'
        {"Stop!", "Stop!"},
        {"(see log)", "(see log)"},
        {"a-", "a-"},
        {"path/", "path/."},
        {"Code 7", "Code 7."},
        {"Müller ü", "Müller ü."},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StandardErrorText(in), out) << in.toStdString();
}

// An object whose event handler fails, as a handler of the program may.
class FailingHandler : public QObject {
  public:
    // Counts the User events delivered, the failing one included, because it is raised after the
    // count goes up.
    int handled = 0;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // Only the first event throws, so the second shows that event handling went on after the
        // failure.
        if (++handled == 1)
            throw std::runtime_error("Unable to write to /x/findaro.INI");
        return true;
    }
};

TEST_F(MainWindowTest, ErrorEscapingAHandlerShowsTheErrorBoxAndTheProgramCarriesOn) {
    FailingHandler handler;
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    // Both posted events have to be handled: the second one reaching the handler means the loop
    // carried on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return handler.handled == 2; }, 3000));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Findaro");
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
    // The shown text is the exception's message with the full stop that StandardErrorText adds.
    EXPECT_EQ(boxes.boxes[0].text, "Unable to write to /x/findaro.INI.");
}

// The copy's worker between updates ends with the window, so that none is
// left running when the program exits.
TEST_F(MainWindowTest, ClosingTheWindowEndsTheCopysIdleWorker) {
    using namespace std::chrono_literals;
    // Waits for the workers of earlier windows to end, so the checks below see only this window's.
    ASSERT_TRUE(TIndexKeeper::WaitForWorkersToEnd(2min)) << "an earlier window's worker still runs";
    settings.Write(NoDomain);
    auto frm = MakeWindow();
    // A zero wait returns false at once while the new window's worker exists.
    EXPECT_FALSE(TIndexKeeper::WaitForWorkersToEnd(0ms)) << "the window's copy has a worker";
    // Its update (no controller to be found) is over: it waits for the next.
    frm->UpdateIndexNowForTests(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->property("IndexUpdates").toInt() >= 1; }, 60000));
    // Destroying the window must end the waiting worker before the reset returns, since the zero
    // wait below allows no time.
    frm.reset();
    EXPECT_TRUE(TIndexKeeper::WaitForWorkersToEnd(0ms));
}

TEST(ResultsList, RowsKeepOrderAndDecodeUtf8UnderTheirHeaders) {
    TResultsList list;
    list.AddColumn("Name");
    list.AddColumn("Telephone Number");
    list.AddColumn("Department");
    // Rows arrive as UTF-8 bytes and are decoded into the list's text.
    list.AddRow({"Zo\xc3\xab M\xc3\xbcller", "+49 30 1234567", "Sales"});
    list.AddRow({"Adam Smithers", "", "Platform"});
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.topLevelItem(0)->text(0), QString::fromUtf8("Zoë Müller"));
    EXPECT_EQ(list.topLevelItem(1)->text(1), "");
    EXPECT_EQ(list.topLevelItem(1)->text(2), "Platform");
    // With sorting off the rows stay in the order they were added.
    EXPECT_FALSE(list.isSortingEnabled());
    EXPECT_FALSE(list.rootIsDecorated());
    // Clearing the rows keeps the columns; only ClearColumns removes them.
    list.ClearRows();
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(list.columnCount(), 3);
    list.ClearColumns();
    EXPECT_EQ(list.columnCount(), 0);
}

} // namespace
