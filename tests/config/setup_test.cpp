// The configuration dialog on the offscreen platform, opened from the main
// window as a user opens it.
#include "setup_support.h"

#include "mainwindow/ResultsList.h"
#include "search/Diagnostics.h"
#include "search/test_files.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStringList>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <sstream>

namespace {

// Each test gets a fresh SettingsScope and TMessageBoxAnswers, built before the test body and
// destroyed after it, so settings and recorded boxes from one test do not reach the next.
class SetupTest : public ::testing::Test {
  protected:
    // Tests call settings.Write before MakeWindow so the new window loads what was written. The
    // stored file starts with a "[Settings]\r\n" line ahead of the written text, as the Cancel
    // checks compare byte for byte.
    SettingsScope settings;
    // Records each message box the code raises, with caption, text and icon. An empty boxes.boxes
    // means no box appeared.
    TMessageBoxAnswers boxes;

    // Reads the settings file as raw text, so tests can search it for CRLF-terminated "Key=value"
    // lines or compare it whole.
    std::string IniText() const { return ReadFile(SettingsFilePath()); }
};

// Collects every row's text in order, so the container and diagnostics lists compare against a
// QStringList in one assertion. An empty list gives an empty QStringList.
QStringList Lines(const QListWidget& list) {
    QStringList lines;
    for (int i = 0; i < list.count(); ++i)
        lines << list.item(i)->text();
    return lines;
}

// Most checks read the built but hidden dialog. Only the column layout needs it shown, because
// geometry is only settled once the dialog is on screen.
TEST_F(SetupTest, EveryControlHasItsNameCaptionRangeAndHelpContext) {
    auto frm = MakeWindow();
    TfrmSetup& dlg = *SetupOf(*frm);
    EXPECT_FALSE(dlg.isVisible());
    // The dialog is still hidden, as asserted above. EnsureBuilt creates its children so the name
    // lookups below find them without opening it.
    dlg.EnsureBuilt();
    EXPECT_EQ(dlg.windowTitle(), "Findaro Configuration");
    EXPECT_EQ(dlg.property("helpContext").toInt(), 1003);
    // Only lower bounds on the size, since the platform font can widen the controls. Fixedness is
    // checked separately by the equal minimum and maximum sizes.
    EXPECT_GE(dlg.width(), 589);
    EXPECT_GE(dlg.height(), 295);
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "fixed size";

    auto* pages = Part<QTabWidget>(dlg, "PageControl1");
    const std::pair<const char*, int> tabs[] = {{"Search Containers", 1007},
                                                {"Search Fields", 1005},
                                                {"Display Format", 1006},
                                                {"Misc Options", 1007},
                                                {"Diagnostics", 1008}};
    // Asserted, not expected: the loop indexes five pages, and widget(i) past a shorter tab bar
    // would be null.
    ASSERT_EQ(pages->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pages->tabText(i), tabs[i].first);
        EXPECT_EQ(pages->widget(i)->property("helpContext").toInt(), tabs[i].second) << i;
    }

    // Every caption is read through the generic "text" property, so check boxes, radio buttons,
    // push buttons and labels share one loop. Doubled spaces, as in "find  Smith", are compared as
    // they stand, and lblConnectedTo must start empty.
    const std::pair<const char*, const char*> texts[] = {
        {"chkSearchName", "Name"},
        {"chkSearchDisplayName", "Display Name"},
        {"chkSearchSurname", "Surname"},
        {"chkSearchFirstName", "First Name"},
        {"chkSearchTelephoneNumber", "Telephone Number"},
        {"chkSearchSAMAccountName", "SAM Account Name"},
        {"chkSearchUPN", "UPN"},
        {"optSearchExact", "Search for exact text entered"},
        {"optSearchStartsWith", "Search for data starting with text entered"},
        {"optSearchContains", "Search for data containing the text entered"},
        {"optSearchExactExample", "Smith will find Smith but not Smithson"},
        {"optSearchStartsWithExample", "Smith will find  Smith and Smithson"},
        {"optSearchContainsExample", "Smith will find Smith, Smithson and Blacksmith"},
        {"chkDisplayName", "Name"},
        {"chkDisplayDisplayName", "Display Name"},
        {"chkDisplayGivenName", "Given Name"},
        {"chkDisplaySurname", "Surname"},
        {"chkDisplaySamAccountName", "samAccountName"},
        {"chkDisplayTelephoneNumber", "Telephone Number"},
        {"chkDisplayMobilePhone", "Mobile Phone"},
        {"chkDisplayFax", "Fax"},
        {"chkDisplayIPPhone", "IP Phone"},
        {"chkDisplayHomePhone", "Home Phone"},
        {"chkDisplayPager", "Pager"},
        {"chkDisplayDescription", "Description"},
        {"chkDisplayOffice", "Office"},
        {"chkDisplayDepartment", "Department"},
        {"chkDisplayCompany", "Company"},
        {"chkDisplayMail", "E-mail"},
        {"chkDisplayTitle", "Title"},
        {"chkSearchChildren", "Search Child Containers"},
        {"chkSearchReferrals", "Search Referrals"},
        {"chkHookHotkey", "Hook Global Hot Key  ( Windows Key + P)  (Requires Restart)"},
        {"chkHideConfig", "Hide Configuration Dialog (Requires Restart)"},
        {"optCurrentDomain", "Current Domain"},
        {"optAnotherDomain", "Another Domain"},
        {"cmdConnect", "Connect"},
        {"cmdDisconnect", "Disconnect"},
        {"cmdAdd", ">>"},
        {"cmdDelete", "<<"},
        {"cmdAbout", "About"},
        {"cmdOK", "OK"},
        {"cmdCancel", "Cancel"},
        {"cmdHelp", "Help"},
        {"lblConnectedTo", ""},
    };
    for (const auto& [name, text] : texts) {
        QObject* control = Part<QObject>(dlg, name);
        // Stops the test before a missing control is dereferenced for its property.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->property("text").toString(), QString::fromUtf8(text)) << name;
    }

    // The box of each display column sits in the column the table gives it.
    ASSERT_TRUE(WhileShown(*frm, [&] {
        // Index 2 is "Display Format" in the tab table above. That page must be current for its
        // boxes to have the positions a user sees.
        Part<QTabWidget>(dlg, "PageControl1")->setCurrentIndex(2);
        auto* left = Part<QCheckBox>(dlg, "chkDisplayIPPhone");
        auto* right = Part<QCheckBox>(dlg, "chkDisplayHomePhone");
        // IP Phone leads the left column and Home Phone the right one. Name shares IP Phone's x
        // and Company shares Home Phone's x.
        EXPECT_LT(left->x(), right->x());
        EXPECT_EQ(Part<QCheckBox>(dlg, "chkDisplayName")->x(), left->x());
        EXPECT_EQ(Part<QCheckBox>(dlg, "chkDisplayCompany")->x(), right->x());
        // IP Phone must lie within nine box heights below Name. For example, with 20-pixel boxes
        // its y must be below Name's y plus 180, which keeps it in the left column's run of rows.
        EXPECT_LT(left->y(), Part<QCheckBox>(dlg, "chkDisplayName")->y() + 9 * left->height());
        // The two added last close the right column, inside their group.
        auto* title = Part<QCheckBox>(dlg, "chkDisplayTitle");
        EXPECT_EQ(Part<QCheckBox>(dlg, "chkDisplayMail")->x(), right->x());
        EXPECT_EQ(title->x(), right->x());
        auto* group = Part<QGroupBox>(dlg, "GroupBox4");
        // Title is placed last in the right column. Its whole geometry must lie inside GroupBox4's
        // contents, or its lower edge would be clipped.
        EXPECT_TRUE(group->contentsRect().contains(title->geometry())) << "cut off";
    })) << "the configuration dialog did not open";

    // These groups are not looked up by name, so every QGroupBox is scanned. found stays true once
    // any title matches exactly.
    for (const char* label :
         {"Active Directory Setup", "Search the following fields", "Pattern Matching",
          "Display the following fields in the results :", "Size", "Misc Options"}) {
        bool found = false;
        for (const QGroupBox* group : dlg.findChildren<QGroupBox*>())
            found = found || group->title() == label;
        EXPECT_TRUE(found) << label;
    }
    // Label texts must match exactly, including the space before each colon.
    for (const char* label :
         {"Connected To :", "Select Container to Search :", "These containers will be searched :",
          "Width :", "Height :", "Max Number of Results :", "Search Timeout",
          "Diagnostic results of the last search :"}) {
        bool found = false;
        for (const QLabel* l : dlg.findChildren<QLabel*>())
            found = found || l->text() == label;
        EXPECT_TRUE(found) << label;
    }

    // An initial of -1 skips the start-value check. Width and height start from the loaded
    // settings rather than a fixed default.
    struct Spin {
        const char* name;
        int minimum, maximum, initial;
    };
    for (const Spin& s :
         {Spin{"txtSpinWidth", 200, 700, -1}, Spin{"txtSpinHeight", 100, 500, -1},
          Spin{"txtMaxResults", 10, 500, 100}, Spin{"txtSearchTimeOut", 1, 120, 10}}) {
        auto* spin = Part<QSpinBox>(dlg, s.name);
        EXPECT_EQ(spin->minimum(), s.minimum) << s.name;
        EXPECT_EQ(spin->maximum(), s.maximum) << s.name;
        if (s.initial >= 0) {
            EXPECT_EQ(spin->value(), s.initial) << s.name;
        }
    }
    // With no SearchType stored, the pattern match starts at "starting with".
    EXPECT_TRUE(Part<QRadioButton>(dlg, "optSearchStartsWith")->isChecked());

    // Only four controls have a tooltip, and they name this program.
    const std::pair<const char*, const char*> hints[] = {
        {"chkSearchChildren",
         "When checked, Findaro will search in containers the reside under the ones selected.  If "
         "not checked, Findaro will search just the container"},
        {"chkSearchReferrals",
         "When checked, Findaro will follow referrals. Specifically, this enables you to point "
         "Findaro at a parent (or root) domain and Findaro will search the child domains as well."},
        {"chkHookHotkey", "When checked, this allows the user to press the <Windows> key and the "
                          "letter P to bring up Findaro  (requires restart to take effect)"},
        {"chkHideConfig",
         "When checked, regular users cannot bring up this dialog box.  To edit settings, the "
         "Administrator runs Findaro with the \"findaro edit\" command line option"},
    };
    // Counts every widget with a tooltip, so a fifth tooltip anywhere fails even though the loop
    // below only compares four texts.
    int withHint = 0;
    for (const QWidget* w : dlg.findChildren<QWidget*>())
        withHint += !w->toolTip().isEmpty();
    EXPECT_EQ(withHint, 4);
    for (const auto& [name, hint] : hints)
        EXPECT_EQ(Part<QWidget>(dlg, name)->toolTip(), hint) << name;

    // No push button may be the default. Otherwise Return would press it, which the Enter/Escape
    // test relies on not happening.
    for (const QPushButton* b : dlg.findChildren<QPushButton*>())
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();
}

// The width a control's text asks for. A push button's size hint adds the
// style's least button width, which the small ">>" and "<<" do not need: for
// them the text and the button's margins count.
int NeededWidth(const QWidget& w) {
    // Counts the text advance plus the button margin and frame on both sides. For example, a
    // 12-pixel ">>" with a 6-pixel margin and a 2-pixel frame needs 12 + 12 + 4 = 28 pixels, far
    // below the style's least button width.
    if (auto* button = qobject_cast<const QPushButton*>(&w)) {
        const QStyle* style = button->style();
        return button->fontMetrics().horizontalAdvance(button->text()) +
               2 * style->pixelMetric(QStyle::PM_ButtonMargin) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    }
    // For labels, check boxes and radio buttons, the size hint already includes any indicator
    // beside the text.
    return w.sizeHint().width();
}

// No text may be cut off: every label, box and button is at least as large
// as its text asks for, on every page, in the platform's font.
TEST_F(SetupTest, EveryTextFitsItsControl) {
    auto frm = MakeWindow();
    TfrmSetup& dlg = *SetupOf(*frm);
    ASSERT_TRUE(WhileShown(*frm, [&] {
        auto* pages = Part<QTabWidget>(dlg, "PageControl1");
        for (int page = 0; page < pages->count(); ++page) {
            // Each page is made current in turn, so its widgets are laid out before they are
            // measured.
            pages->setCurrentIndex(page);
            // Lets the newly current page finish its layout before its geometry is read.
            QApplication::processEvents();
            const QRect tab = pages->tabBar()->tabRect(page);
            // The tab must be as wide as its caption. The tab bar's right edge must stay within
            // the tab widget.
            EXPECT_GE(tab.width(), pages->fontMetrics().horizontalAdvance(pages->tabText(page)));
            EXPECT_LE(pages->tabBar()->geometry().right(), pages->width());
            for (QWidget* w : pages->widget(page)->findChildren<QWidget*>()) {
                const bool hasText = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w);
                // Only labels and buttons carry text to measure. Spin boxes, edits, lists and
                // lblConnectedTo are skipped.
                if (!hasText || w == Part<QLabel>(dlg, "lblConnectedTo"))
                    continue; // the server name is cut off by design
                // Attaches the control's name and caption to every failure in this iteration.
                SCOPED_TRACE(w->objectName().toStdString() + " " +
                             w->property("text").toString().toStdString());
                EXPECT_GE(w->width(), NeededWidth(*w));
                EXPECT_GE(w->height(), w->sizeHint().height());
                // Inside its page, and the page inside the dialog.
                EXPECT_TRUE(pages->widget(page)->rect().contains(
                    QRect(w->mapTo(pages->widget(page), QPoint(0, 0)), w->size())));
            }
            // A group's title needs its text advance plus 16 pixels. For example, a 200-pixel
            // title needs a group at least 216 pixels wide.
            for (auto* group : pages->widget(page)->findChildren<QGroupBox*>()) {
                const int titleWidth = group->fontMetrics().horizontalAdvance(group->title());
                EXPECT_GE(group->width(), titleWidth + 16) << group->title().toStdString();
            }
        }
        // The bottom buttons lie outside the pages, so they are checked on their own against the
        // dialog's rectangle.
        for (const char* name : {"cmdAbout", "cmdOK", "cmdCancel", "cmdHelp"}) {
            auto* b = Part<QPushButton>(dlg, name);
            EXPECT_GE(b->width(), NeededWidth(*b)) << name;
            EXPECT_GE(b->height(), b->sizeHint().height()) << name;
            EXPECT_TRUE(dlg.rect().contains(b->geometry())) << name;
        }
    })) << "the configuration dialog did not open";
}

TEST_F(SetupTest, OpeningLoadsTheSettingsAndOkWritesThemBack) {
    // Covers every page. The DomainName value is padded with spaces to test trimming, the
    // containers are stored out of alphabetical order, and an unknown key checks that the file
    // keeps what the program does not read.
    settings.Write("SearchType=2\r\nSearchName=0\r\nSearchUPN=1\r\nDisplayName=0\r\n"
                   "DisplayCompany=1\r\nFormWidth=300\r\nFormHeight=250\r\nMaxResults=42\r\n"
                   "CurrentDomain=0\r\nDomainName= CORP \r\nSearchReferrals=1\r\n"
                   "SearchChildren=0\r\nHookHotkey=0\r\nHideConfig=0\r\nSearchTimeout=33\r\n"
                   "DNCount=2\r\nSearchDN0=OU=B,DC=x\r\nSearchDN1=OU=A,DC=x\r\nUnknown=kept\r\n");
    auto frm = MakeWindow();
    TfrmSetup& dlg = *SetupOf(*frm);
    // A row added before the opening. Its absence after OK shows that saving cleared the results.
    frm->findChild<TResultsList*>("lvwResults")->AddRow({"old row"});
    ASSERT_TRUE(WhileShown(*frm, [&] {
        // The dialog opens on its first page.
        EXPECT_EQ(Part<QTabWidget>(dlg, "PageControl1")->currentIndex(), 0);
        // A stored SearchType of 2 selects "containing"; 0 selects "exact", as the edit below
        // saves. The out-of-range test shows that 1 means "starting with".
        EXPECT_TRUE(Part<QRadioButton>(dlg, "optSearchContains")->isChecked());
        EXPECT_FALSE(Part<QCheckBox>(dlg, "chkSearchName")->isChecked());
        EXPECT_TRUE(Part<QCheckBox>(dlg, "chkSearchUPN")->isChecked());
        EXPECT_FALSE(Part<QCheckBox>(dlg, "chkDisplayName")->isChecked());
        EXPECT_TRUE(Part<QCheckBox>(dlg, "chkDisplayCompany")->isChecked());
        EXPECT_EQ(Part<QSpinBox>(dlg, "txtSpinWidth")->value(), 300);
        EXPECT_EQ(Part<QSpinBox>(dlg, "txtSpinHeight")->value(), 250);
        // Loading the settings also resizes the main window to FormWidth by FormHeight.
        EXPECT_EQ(frm->size(), QSize(300, 250));
        EXPECT_EQ(Part<QSpinBox>(dlg, "txtMaxResults")->value(), 42);
        EXPECT_EQ(Part<QSpinBox>(dlg, "txtSearchTimeOut")->value(), 33);
        EXPECT_TRUE(Part<QRadioButton>(dlg, "optAnotherDomain")->isChecked());
        // The reader trims " CORP " to "CORP". The edit below saves " other " with its spaces, so
        // trimming happens only on load.
        EXPECT_EQ(Part<QLineEdit>(dlg, "txtDomainName")->text(), "CORP"); // the reader trims
        EXPECT_TRUE(Part<QCheckBox>(dlg, "chkSearchReferrals")->isChecked());
        EXPECT_FALSE(Part<QCheckBox>(dlg, "chkSearchChildren")->isChecked());
        EXPECT_FALSE(Part<QCheckBox>(dlg, "chkHookHotkey")->isChecked());
        // The list keeps the stored order, SearchDN0 first, rather than sorting.
        EXPECT_EQ(Lines(*Part<QListWidget>(dlg, "lstContainers")),
                  QStringList({"OU=B,DC=x", "OU=A,DC=x"}));

        // Edits on every page.
        Part<QRadioButton>(dlg, "optSearchExact")->click();
        Part<QCheckBox>(dlg, "chkDisplayOffice")->click();
        Part<QCheckBox>(dlg, "chkHideConfig")->click();
        // setValue clamps 7 to the minimum, so OK saves MaxResults=10.
        Part<QSpinBox>(dlg, "txtMaxResults")->setValue(7); // below the range: 10
        Part<QLineEdit>(dlg, "txtDomainName")->setText(" other ");
        auto* list = Part<QListWidget>(dlg, "lstContainers");
        // Removes row 0, "OU=B". The remaining "OU=A" is saved renumbered as SearchDN0 with
        // DNCount=1.
        list->setCurrentRow(0);
        Part<QPushButton>(dlg, "cmdDelete")->click();
        ClickOK(dlg);
    }));
    // A successful save raises no message box.
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(OptionsRec.SearchType, 0);
    EXPECT_EQ(OptionsRec.DisplayOffice, 1);
    EXPECT_EQ(OptionsRec.HideConfig, 1);
    EXPECT_EQ(OptionsRec.MaxResults, 10);
    EXPECT_EQ(OptionsRec.DomainName, " other ");
    EXPECT_EQ(OptionsRec.SearchDN, std::vector<std::string>{"OU=A,DC=x"});
    // The written file must hold the edited values and the untouched ones, such as
    // SearchTimeout=33, FormWidth=300 and the unknown key, each ending in CRLF.
    const std::string ini = IniText();
    for (const char* line :
         {"SearchType=0\r\n", "DisplayOffice=1\r\n", "DisplayName=0\r\n", "HideConfig=1\r\n",
          "MaxResults=10\r\n", "DNCount=1\r\n", "SearchDN0=OU=A,DC=x\r\n", "SearchTimeout=33\r\n",
          "Unknown=kept\r\n", "CurrentDomain=0\r\n", "FormWidth=300\r\n"})
        EXPECT_NE(ini.find(line), std::string::npos) << line;

    // The columns were rebuilt from the new flags, and the rows went.
    auto* list = frm->findChild<TResultsList*>("lvwResults");
    // OK rebuilt the result columns and dropped the old row. The column order is what the new
    // display flags leave: Name is off, and Office and Company are on.
    EXPECT_EQ(list->topLevelItemCount(), 0);
    QStringList headers;
    for (int i = 0; i < list->columnCount(); ++i)
        headers << list->headerItem()->text(i);
    EXPECT_EQ(headers, QStringList({"Telephone Number", "Office", "Department", "Company"}));
}

// The local copy's settings on the Misc Options page: loaded, named for
// screen readers, and written back on OK.
TEST_F(SetupTest, TheLocalCopySettingsAreOnTheMiscPage) {
    // LocalIndex starts off, so the refresh interval starts disabled.
    settings.Write("LocalIndex=0\r\nHideDisabled=1\r\nIndexRefresh=30\r\n");
    auto frm = MakeWindow();
    TfrmSetup& dlg = *SetupOf(*frm);
    ASSERT_TRUE(WhileShown(*frm, [&] {
        auto* local = Part<QCheckBox>(dlg, "chkLocalIndex");
        auto* hide = Part<QCheckBox>(dlg, "chkHideDisabled");
        auto* refresh = Part<QSpinBox>(dlg, "txtIndexRefresh");
        EXPECT_EQ(local->text(), "Answer while typing from a local copy of the directory");
        EXPECT_EQ(hide->text(), "Hide disabled accounts");
        EXPECT_FALSE(local->isChecked());
        EXPECT_TRUE(hide->isChecked());
        EXPECT_EQ(refresh->value(), 30);
        EXPECT_EQ(refresh->minimum(), 1);
        EXPECT_EQ(refresh->maximum(), 1440);
        // The interval only applies with a local copy, so it is enabled only while chkLocalIndex
        // is checked.
        EXPECT_FALSE(refresh->isEnabled()) << "no copy, nothing to refresh";
        // Finds the label whose buddy is the interval spin box; screen readers name the spin box
        // from that label. If several labels name it, the last one found wins.
        const QLabel* named = nullptr;
        for (const QLabel* label : dlg.findChildren<QLabel*>())
            if (label->buddy() == refresh)
                named = label;
        ASSERT_NE(named, nullptr) << "the interval has no label to name it";
        EXPECT_EQ(named->text(), "Refresh the local copy every (minutes) :");

        local->click();
        // Checking the local copy enables the interval immediately, before OK.
        EXPECT_TRUE(refresh->isEnabled());
        hide->click();
        // setValue clamps 2000 to the maximum of 1440, so OK saves IndexRefresh=1440.
        refresh->setValue(2000); // beyond the range: a day
        ClickOK(dlg);
    })) << "the configuration dialog did not open";
    EXPECT_EQ(OptionsRec.LocalIndex, 1);
    EXPECT_EQ(OptionsRec.HideDisabled, 0);
    EXPECT_EQ(OptionsRec.IndexRefresh, 1440);
    const std::string ini = IniText();
    for (const char* line : {"LocalIndex=1\r\n", "HideDisabled=0\r\n", "IndexRefresh=1440\r\n"})
        EXPECT_NE(ini.find(line), std::string::npos) << line;
}

TEST_F(SetupTest, OutOfRangeAndUnknownValuesAtTheOpening) {
    // ok chooses OK or Cancel. The shown fields are what the dialog displays, windowWidth is the
    // main window's width, and the saved fields are read from OptionsRec afterwards.
    struct Case {
        const char* ini;
        bool ok;
        int shownWidth, windowWidth, savedWidth, shownTimeout, savedType;
    };
    // The load has brought every value into the dialog's ranges: what the
    // dialog shows is what is in force, also after Cancel; only the file
    // keeps what was written until OK.
    const Case cases[] = {
        {"FormWidth=1000\r\nSearchTimeout=0\r\nSearchType=5\r\n", true, 700, 700, 700, 1, 1},
        {"FormWidth=1000\r\nSearchTimeout=0\r\nSearchType=5\r\n", false, 700, 700, 700, 1, 1},
        {"FormWidth=150\r\nSearchType=1\r\n", true, 200, 200, 200, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // A fresh scope per case, destroyed at the end of each iteration, so each case loads only
        // its own text.
        SettingsScope scope;
        scope.Write(c.ini);
        auto frm = MakeWindow();
        TfrmSetup& dlg = *SetupOf(*frm);
        ASSERT_TRUE(WhileShown(*frm, [&] {
            EXPECT_EQ(Part<QSpinBox>(dlg, "txtSpinWidth")->value(), c.shownWidth);
            EXPECT_EQ(frm->width(), c.windowWidth);
            EXPECT_EQ(Part<QSpinBox>(dlg, "txtSearchTimeOut")->value(), c.shownTimeout);
            // A stored 5 leaves the buttons as they were: "starting with" at first.
            EXPECT_TRUE(Part<QRadioButton>(dlg, "optSearchStartsWith")->isChecked());
            if (c.ok)
                ClickOK(dlg);
        })) << "the configuration dialog did not open";
        // Clamping happened at load, so OptionsRec holds the in-range values after Cancel as well
        // as after OK.
        EXPECT_EQ(OptionsRec.FormWidth, c.savedWidth);
        EXPECT_EQ(OptionsRec.SearchType, c.savedType);
        if (c.ok) {
            EXPECT_NE(IniText().find("FormWidth=" + std::to_string(c.savedWidth) + "\r\n"),
                      std::string::npos);
        } else {
            // Cancel leaves the file as written: the section line followed by the case's raw text.
            EXPECT_EQ(IniText(), std::string("[Settings]\r\n") + c.ini);
        }
    }
}

// Typing previews the size: out of range the window only moves back into
// its corner, and leaving the field makes the number the nearest bound.
TEST_F(SetupTest, TypedSizesResizeTheWindowLive) {
    settings.Write("FormWidth=500\r\nFormHeight=400\r\n");
    auto frm = MakeWindow();
    TfrmSetup& dlg = *SetupOf(*frm);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The window's right edge is expected flush with the screen width, and its bottom edge one
    // pixel above the available height.
    const int right = screen->geometry().width();
    const int bottom = screen->availableGeometry().height() - 1;
    ASSERT_TRUE(WhileShown(*frm, [&] {
        Part<QTabWidget>(dlg, "PageControl1")->setCurrentIndex(2);
        auto* width = Part<QSpinBox>(dlg, "txtSpinWidth");
        width->setFocus();
        width->selectAll();
        // Moving to the corner first shows that typing placed the window again, rather than
        // leaving it where it was.
        frm->move(0, 0);
        // 150 is below the 200 minimum. The window keeps its 500 width but moves back to the right
        // edge, and the field still shows "150".
        QTest::keyClicks(width, "150");
        EXPECT_EQ(frm->width(), 500);
        EXPECT_EQ(frm->geometry().right() + 1, right) << "placed again";
        EXPECT_EQ(width->text(), "150");
        // Leaving the field turns 150 into the bound, 200, and the window follows.
        Part<QSpinBox>(dlg, "txtSpinHeight")->setFocus();
        EXPECT_EQ(width->value(), 200);
        EXPECT_EQ(frm->width(), 200);
        EXPECT_EQ(frm->geometry().right() + 1, right);

        // Beyond the maximum the typed number stands too, until the focus leaves.
        width->setFocus();
        width->selectAll();
        // 950 is above the 700 maximum and only shows as typed. The focus moving to the height
        // field turns it into 700.
        QTest::keyClicks(width, "950");
        EXPECT_EQ(width->text(), "950");
        EXPECT_EQ(frm->width(), 200);
        auto* height = Part<QSpinBox>(dlg, "txtSpinHeight");
        height->setFocus();
        EXPECT_EQ(width->value(), 700);
        EXPECT_EQ(frm->width(), 700);
        height->selectAll();
        // 321 lies inside the height range, so the window takes it at once and its bottom stays at
        // the placement line.
        QTest::keyClicks(height, "321");
        EXPECT_EQ(frm->height(), 321);
        EXPECT_EQ(frm->geometry().bottom() + 1, bottom);
        // reject() is the Cancel path.
        dlg.reject();
    })) << "the configuration dialog did not open";
    // Cancel keeps the settings; the preview stays until the next opening.
    EXPECT_EQ(OptionsRec.FormWidth, 500);
    // The previewed width stays on the window, while OptionsRec and the file keep 500.
    EXPECT_EQ(frm->width(), 700);
    EXPECT_EQ(IniText(), "[Settings]\r\nFormWidth=500\r\nFormHeight=400\r\n");
}

// The same dialog is opened once per way of closing. The second opening also checks that the first
// one's edits were dropped.
TEST_F(SetupTest, CancelAndTheCloseBoxWriteNothing) {
    const std::string stored = "SearchType=0\r\nDNCount=1\r\nSearchDN0=OU=Kept\r\n";
    settings.Write(stored);
    auto frm = MakeWindow();
    TfrmSetup& dlg = *SetupOf(*frm);
    // A snapshot taken before any opening, which both ways of closing are compared against.
    const TOptionsRec before = OptionsRec;
    const std::string file = IniText();
    for (const char* way : {"cmdCancel", "close box"}) {
        SCOPED_TRACE(way);
        ASSERT_TRUE(WhileShown(*frm, [&] {
            // These values were loaded from the stored text. On the second pass, they show that
            // the first pass's edits did not survive Cancel.
            EXPECT_TRUE(Part<QRadioButton>(dlg, "optSearchExact")->isChecked());
            EXPECT_EQ(Lines(*Part<QListWidget>(dlg, "lstContainers")), QStringList({"OU=Kept"}));
            Part<QRadioButton>(dlg, "optSearchContains")->click();
            Part<QCheckBox>(dlg, "chkDisplayFax")->click();
            // Added straight to the list, bypassing cmdAdd, to put an unsaved change in the
            // container list.
            Part<QListWidget>(dlg, "lstContainers")->addItem("OU=Added");
            Part<QLineEdit>(dlg, "txtDomainName")->setText("typed");
            // close() goes through the close event, as the title bar's close box does.
            if (std::string(way) == "cmdCancel")
                Part<QPushButton>(dlg, "cmdCancel")->click();
            else
                dlg.close();
        })) << "the configuration dialog did not open";
        EXPECT_EQ(OptionsRec.SearchType, before.SearchType);
        EXPECT_EQ(OptionsRec.DisplayFax, before.DisplayFax);
        EXPECT_EQ(OptionsRec.SearchDN, before.SearchDN);
        EXPECT_EQ(IniText(), file);
    }
}

TEST_F(SetupTest, EnterAndEscapeDoNotCloseTheDialog) {
    auto frm = MakeWindow();
    TfrmSetup& dlg = *SetupOf(*frm);
    ASSERT_TRUE(WhileShown(*frm, [&] {
        // Each key is sent with focus on a button, an edit and a check box in turn. The dialog
        // must stay visible after all three keys at every place.
        for (const char* focus : {"cmdOK", "cmdCancel", "txtDomainName", "chkSearchName"}) {
            Part<QWidget>(dlg, focus)->setFocus();
            for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            EXPECT_TRUE(dlg.isVisible()) << focus;
        }
    })) << "the configuration dialog did not open";
    // No settings were written before or during the test, and the closing reject wrote none, so
    // the file was never created.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(SettingsFilePath())));
}

// A write that fails even for root needs a read-only mount, which only the
// Linux run can make.
#ifdef __linux__
TEST_F(SetupTest, ReadOnlySettingsFileShowsTheErrorAndKeepsTheEditsInMemory) {
    REQUIRE_MOUNTS();
    // The settings file lives in a temporary directory. The directory is made read-only by a mount
    // after the file is written, so the dialog's save must fail.
    TempDir dir;
    const std::string ini = dir.file("findaro.INI");
    WriteFile(ini, "[Settings]\r\nDisplayFax=0\r\n");
    SetSettingsFilePath(ini);
    BindReadOnly(dir, dir.path(), dir.path());
    auto frm = MakeWindow();
    TfrmSetup& dlg = *SetupOf(*frm);
    auto* list = frm->findChild<TResultsList*>("lvwResults");
    // The column count and a row are recorded first, to show that a failed save neither rebuilds
    // the columns nor clears the results.
    const int columns = list->columnCount();
    list->AddRow({"kept", "", ""});
    ASSERT_TRUE(WhileShown(*frm, [&] {
        Part<QCheckBox>(dlg, "chkDisplayFax")->click();
        ClickOK(dlg);
    })) << "the configuration dialog did not open";
    // Exactly one critical box, captioned with the program name, names the settings file's full
    // path.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Findaro");
    EXPECT_EQ(boxes.boxes[0].text, QString::fromStdString("Unable to write to " + ini + "."));
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
    // The edit is still in force in memory although it was not saved.
    EXPECT_EQ(OptionsRec.DisplayFax, 1);
    EXPECT_EQ(list->columnCount(), columns);
    EXPECT_EQ(list->topLevelItemCount(), 1);
    // The file keeps its earlier content byte for byte.
    EXPECT_EQ(ReadFile(ini), "[Settings]\r\nDisplayFax=0\r\n");
}
#endif

TEST_F(SetupTest, HideConfigLocksBothWaysInUnlessStartedWithEdit) {
    struct Case {
        const char* ini;
        QStringList arguments;
        bool opens;
    };
    // Only the exact lowercase argument "edit" unlocks a hidden dialog; "Edit" does not.
    const Case cases[] = {
        {"HideConfig=1\r\n", {}, false},
        {"HideConfig=1\r\n", {"Edit"}, false},
        {"HideConfig=1\r\n", {"edit"}, true},
        {"HideConfig=0\r\n", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini + c.arguments.join(" ").toStdString());
        SettingsScope scope;
        scope.Write(c.ini);
        auto frm = MakeWindow(c.arguments);
        TfrmSetup& dlg = *SetupOf(*frm);
        // WhileShown reports whether the dialog opened. For locked cases, false is the expected
        // result, and the empty steps never run.
        EXPECT_EQ(WhileShown(
                      dlg, [&] { frm->ShowSetupDialog(); }, [] {}),
                  c.opens);
        // Covers the "..." button on the main window.
        EXPECT_EQ(WhileShown(*frm, [] {}), c.opens);
        // The tray's Setup shows the window first, then the dialog over it.
        frm->hide();
        EXPECT_EQ(WhileShown(
                      dlg, [&] { SetupMenuItem(*frm)->trigger(); },
                      [&] { EXPECT_TRUE(frm->isVisible()); }),
                  c.opens);
    }
}

TEST_F(SetupTest, StandsAtTheRightEdgeOnTopOfTheMainWindow) {
    // Without real fonts, the dialog is wider than the screen, so the edge check cannot hold.
    if (!HasRealFonts())
        GTEST_SKIP() << "in boxes for glyphs the dialog is wider than the screen";
    struct Case {
        int formHeight;
    };
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int workHeight = screen->availableGeometry().height();
    for (int formHeight : {100, 500}) {
        SettingsScope scope;
        scope.Write("FormHeight=" + std::to_string(formHeight) + "\r\n");
        auto frm = MakeWindow();
        TfrmSetup& dlg = *SetupOf(*frm);
        ASSERT_TRUE(WhileShown(*frm, [&] {
            EXPECT_EQ(dlg.frameGeometry().right() + 1, screen->geometry().width())
                << "outer width " << dlg.frameGeometry().width();
            // The dialog sits above a main window of height formHeight, clamped at the top of the
            // screen. For example, with a 1000-pixel work area and a 330-pixel dialog, it stands
            // at 570 for height 100 and at 170 for height 500.
            const int top = workHeight - dlg.frameGeometry().height() - formHeight;
            EXPECT_EQ(dlg.frameGeometry().top(), std::max(top, 0)) << formHeight;
            EXPECT_EQ(frm->height(), formHeight);
        })) << "the configuration dialog did not open";
    }
}

TEST_F(SetupTest, DiagnosticsPageMirrorsTheLogAlsoWhileHidden) {
    auto frm = MakeWindow();
    TfrmSetup& dlg = *SetupOf(*frm);
    TDiagnosticsLog& log = Diagnostics();
    // Clears lines left by earlier tests, so only the two written below count.
    log.ClearDiagnostics();
    // Written before the dialog's first opening, as a search would.
    log.LogDiagnostic("Connecting to Directory");
    // A status code adds a line of its own, so two calls make three lines. The third line ends
    // with the indented code.
    log.LogDiagnostic("Error Binding to Directory", 49);
    ASSERT_TRUE(WhileShown(*frm, [&] {
        auto* diags = Part<QListWidget>(dlg, "lstDiags");
        // The local copy's worker may add its own line meanwhile (a test
        // machine has no domain of its own): not the lines written here.
        QStringList lines = Lines(*diags);
        // Drops any local copy worker lines, so the count covers only the lines written here.
        lines.removeIf([](const QString& line) { return line.contains("Local Copy"); });
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[0].endsWith("\tConnecting to Directory"));
        EXPECT_TRUE(lines[2].endsWith("\t   Status Code = 49"));
        // The text column starts at the same place on every line.
        EXPECT_EQ(diags->visualItemRect(diags->item(0)).height(),
                  diags->visualItemRect(diags->item(1)).height());
    })) << "the configuration dialog did not open";
    // After clearing, the next opening shows only the new line: the list is rebuilt from the log,
    // not appended to.
    log.ClearDiagnostics();
    log.LogDiagnostic("Searching");
    ASSERT_TRUE(WhileShown(*frm, [&] {
        const QStringList lines = Lines(*Part<QListWidget>(dlg, "lstDiags"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].endsWith("\tSearching"));
    })) << "the configuration dialog did not open";
    // Leaves the log empty for later tests.
    log.ClearDiagnostics();
}

TEST_F(SetupTest, AboutAndHelpAreHandedToTheirOwners) {
    auto frm = MakeWindow();
    TfrmSetup& dlg = *SetupOf(*frm);
    int about = 0, help = 0;
    QObject::connect(&dlg, &TfrmSetup::aboutRequested, [&] { ++about; });
    QObject::connect(&dlg, &TfrmSetup::helpRequested, [&] { ++help; });
    // The main window opens the About box modally above the dialog (and help
    // may warn of a missing file): close whatever comes up above it.
    QStringList above;
    // Polls every 20 ms for a modal window other than the dialog, records its title, then rejects
    // it if it is a QDialog or closes it otherwise.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* top = QApplication::activeModalWidget();
        if (!top || top == &dlg)
            return;
        above << top->windowTitle();
        if (auto* box = qobject_cast<QDialog*>(top))
            box->reject();
        else
            top->close();
    });
    ASSERT_TRUE(WhileShown(*frm, [&] {
        // Started inside the steps, so its polls run within the nested modal loops that About and
        // Help open. Without it, each click would block there.
        closer.start();
        Part<QPushButton>(dlg, "cmdAbout")->click();
        Part<QPushButton>(dlg, "cmdHelp")->click();
        Part<QPushButton>(dlg, "cmdHelp")->click();
        closer.stop();
        EXPECT_TRUE(dlg.isVisible());
    })) << "the configuration dialog did not open";
    // About was handed over once and Help twice, and an "About" window appeared above the dialog.
    EXPECT_EQ(about, 1);
    EXPECT_EQ(help, 2);
    EXPECT_TRUE(above.contains(QStringLiteral("About"))) << above.join(", ").toStdString();
}

// The picker without a directory: the domain choice, the list and the
// controls' states at the opening and after Disconnect.
TEST_F(SetupTest, PickerStatesWithoutADirectory) {
    // CurrentDomain=1 is stored with a domain name, so the opening shows "Current Domain" with the
    // stored name.
    settings.Write("CurrentDomain=1\r\nDomainName=KEPT\r\nDNCount=2\r\nSearchDN0=OU=A\r\n"
                   "SearchDN1=OU=B\r\n");
    auto frm = MakeWindow();
    TfrmSetup& dlg = *SetupOf(*frm);
    // Built before opening, so the controls can be fetched here and used in both openings.
    dlg.EnsureBuilt();
    auto* current = Part<QRadioButton>(dlg, "optCurrentDomain");
    auto* another = Part<QRadioButton>(dlg, "optAnotherDomain");
    auto* name = Part<QLineEdit>(dlg, "txtDomainName");
    auto* disconnect = Part<QPushButton>(dlg, "cmdDisconnect");
    auto* list = Part<QListWidget>(dlg, "lstContainers");
    ASSERT_TRUE(WhileShown(*frm, [&] {
        // "Current Domain" with a stored name: shown in an enabled edit.
        EXPECT_TRUE(current->isChecked());
        EXPECT_TRUE(name->isEnabled());
        EXPECT_EQ(name->text(), "KEPT");
        EXPECT_FALSE(disconnect->isEnabled());

        // Add and Remove without a selection change nothing.
        Part<QPushButton>(dlg, "cmdAdd")->click();
        list->setCurrentRow(-1);
        Part<QPushButton>(dlg, "cmdDelete")->click();
        EXPECT_EQ(Lines(*list), QStringList({"OU=A", "OU=B"}));

        another->click();
        EXPECT_TRUE(name->isEnabled());
        EXPECT_EQ(name->text(), "KEPT");
        name->setText("TYPED");
        // Going back to "Current Domain" clears the typed name and disables the edit.
        current->click();
        EXPECT_FALSE(name->isEnabled());
        EXPECT_EQ(name->text(), "");

        // Disconnect twice: nothing to release, the controls reset each time.
        for (int i = 0; i < 2; ++i) {
            // Enabled by hand, since with no connection the button starts disabled. Each click
            // must reset the domain controls the same way.
            disconnect->setEnabled(true);
            disconnect->click();
            EXPECT_TRUE(current->isEnabled() && another->isEnabled());
            EXPECT_FALSE(name->isEnabled()) << "only with Another Domain";
            EXPECT_TRUE(disconnect->isEnabled());
        }
        ClickOK(dlg);
    })) << "the configuration dialog did not open";
    // The name was cleared by the switch to "Current Domain", so OK saves an empty DomainName.
    EXPECT_EQ(OptionsRec.DomainName, "");
    EXPECT_EQ(OptionsRec.CurrentDomain, 1);

    // CurrentDomain=0 selects "Another Domain" and keeps its name.
    OptionsRec.CurrentDomain = 0;
    OptionsRec.DomainName = "CORP";
    ASSERT_TRUE(WhileShown(*frm, [&] {
        EXPECT_TRUE(another->isChecked());
        EXPECT_TRUE(name->isEnabled());
        EXPECT_EQ(name->text(), "CORP");
    })) << "the configuration dialog did not open";
}

} // namespace
