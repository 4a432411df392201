// Our own help window, the viewer of the help file outside Windows, through
// OpenHelp as the program uses it, on Qt's offscreen platform.

#include "help/HelpKey.h"
#include "help/HtmlHelp.h"
#include "help/HtmlHelpViewer.h"
#include "help/posix/HelpWindow.h"
#include "mainwindow/ResultsList.h"
#include "mainwindow/gui_test_support.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The compiled help file's path, from the build's FINDARO_HELP_FILE definition; the fixture points
// OpenHelp at it unless a test reassigns path.
const QString HelpFile = QStringLiteral(FINDARO_HELP_FILE);

// Collects every top-level widget that qobject_cast accepts as a THelpWindow; tests use the count
// to tell "no window" from "exactly one".
std::vector<THelpWindow*> HelpWindows() {
    std::vector<THelpWindow*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* help = qobject_cast<THelpWindow*>(w))
            windows.push_back(help);
    return windows;
}

// The help window over the compiled file, through OpenHelp as the program uses it.
class HelpViewer : public ::testing::Test {
  protected:
    // A help window left over from elsewhere fails here, so the counts that Window() checks start
    // from zero in each test.
    void SetUp() override {
        ASSERT_TRUE(help.LoadHtmlHelp());
        ASSERT_TRUE(HelpWindows().empty());
    }
    // Records a failure unless exactly one help window exists, but still returns the first one, or
    // nullptr when there is none, so callers ASSERT on the result before using it.
    THelpWindow* Window() {
        const std::vector<THelpWindow*> windows = HelpWindows();
        EXPECT_EQ(windows.size(), 1u);
        return windows.empty() ? nullptr : windows.front();
    }
    // Plain text of the shown page, which tests search with find for a phrase; it needs Window()
    // to return a window.
    std::string Text() { return Window()->browser->toPlainText().toStdString(); }

    // Declared before help so that it is constructed first; the lambda returns it on each call, so
    // reassigning it, as the missing-file test does, changes what help is given from then on.
    QString path = HelpFile;
    THtmlHelp help{[this] { return path; }};
};

TEST_F(HelpViewer, OpensAtTheTopicOfAContextIdInAWindowOfItsOwn) {
    help.OpenHelp(HELP_CONTEXT, 1000);
    THelpWindow* window = Window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/search_window.htm"));
    // The title joins the fixed prefix with the current topic's title, so it changes with each
    // page shown.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Findaro Help - The search window"));
#if QT_CONFIG(accessibility)
    // A screen reader names the window as its title does, topic included.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->text(QAccessible::Name).toStdString(),
              "Findaro Help - The search window");
#endif
    EXPECT_NE(Text().find("Calling it up"), std::string::npos);
    EXPECT_EQ(window->tvwContents->currentItem()->text(0), QStringLiteral("The search window"));

    // A later request reuses the window, also after the user closed it.
    window->close();
    help.OpenHelp(HELP_CONTEXT, 1005);
    EXPECT_EQ(Window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/search_fields.htm"));
    EXPECT_EQ(window->tvwContents->currentItem()->text(0), QStringLiteral("Search Fields"));
}

TEST_F(HelpViewer, ShowsItsOwnPageForAContextIdTheFileDoesNotMap) {
    help.OpenHelp(HELP_CONTEXT, 1001);
    ASSERT_TRUE(Window());
    EXPECT_TRUE(Window()->isVisible());
    // An unmapped id leaves no topic, and the page shown names the id it could not find.
    EXPECT_EQ(Window()->CurrentTopic(), QString());
    EXPECT_NE(Text().find("Topic not found"), std::string::npos);
    EXPECT_NE(Text().find("1001"), std::string::npos);
}

TEST_F(HelpViewer, OpensAtTheContentsOrTheIndex) {
    help.OpenHelp(HELP_TOC, 0);
    THelpWindow* window = Window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->tabNavigation->currentWidget(), window->tvwContents);
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/introduction.htm"));
    // Five top-level entries; the third, the configuration dialog, has five pages under it.
    ASSERT_EQ(window->tvwContents->topLevelItemCount(), 5);
    QTreeWidgetItem* dialog = window->tvwContents->topLevelItem(2);
    EXPECT_EQ(dialog->text(0), QStringLiteral("The configuration dialog"));
    EXPECT_EQ(dialog->childCount(), 5);

    // HELP_CONTENTS selects the index tab, whose page is the parent of lstIndex rather than the
    // list itself.
    help.OpenHelp(HELP_CONTENTS, 0);
    EXPECT_EQ(window->tabNavigation->currentWidget(), window->lstIndex->parentWidget());
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/introduction.htm")) << "the topic stays";
}

TEST_F(HelpViewer, UnknownCommandsOpenNothing) {
    help.OpenHelp(2, 1000);
    help.OpenHelp(0x101, 0);
    EXPECT_TRUE(HelpWindows().empty());
}

TEST_F(HelpViewer, AMissingFileIsTheViewersToReportAfterTheWarning) {
    // The temporary folder starts empty, so the path below names a file that does not exist.
    QTemporaryDir dir;
    path = dir.filePath(QStringLiteral("Findaro.chm"));
    TMessageBoxAnswers catcher;
    help.OpenHelp(HELP_CONTEXT, 1000);
    // The first request only warns: one box and no window.
    EXPECT_EQ(catcher.boxes.size(), 1u);
    EXPECT_TRUE(HelpWindows().empty());
    // The second request raises no further warning; the viewer opens and reports the missing file
    // on its own page, path included.
    help.OpenHelp(HELP_CONTEXT, 1000);
    EXPECT_EQ(catcher.boxes.size(), 1u);
    ASSERT_TRUE(Window());
    EXPECT_NE(Text().find("Cannot open the help file"), std::string::npos);
    EXPECT_NE(Text().find(path.toStdString()), std::string::npos);
}

TEST_F(HelpViewer, RendersTopicsWithTheirStyleSheetAndPictures) {
    help.OpenHelp(HELP_TOC, 0);
    TChmBrowser* browser = Window()->browser;
    // The heading takes its colour from findaro.css.
    QTextBlock heading = browser->document()->begin();
    // Walks the blocks to the first level-1 heading; the ASSERT below catches a page without one.
    while (heading.isValid() && heading.blockFormat().headingLevel() != 1)
        heading = heading.next();
    ASSERT_TRUE(heading.isValid());
    EXPECT_EQ(heading.charFormat().foreground().color(), QColor(0x1f, 0x4e, 0x79));
    EXPECT_NE(heading.text().indexOf(QStringLiteral("Welcome to Findaro")), -1);
    // The icon beside it comes out of the help file.
    const QImage icon =
        QImage::fromData(browser
                             ->loadResource(QTextDocument::ImageResource,
                                            QUrl(QStringLiteral("images/findaro-32.png")))
                             .toByteArray());
    // The image bytes are read out of the help file and decode to the icon's 32 by 32 pixels; an
    // unknown name gives an invalid QVariant.
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_FALSE(
        browser->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("images/none.png")))
            .isValid());
}

TEST_F(HelpViewer, FollowsLinksAndRetracesThemWithBackAndForward) {
    help.OpenHelp(HELP_TOC, 0);
    THelpWindow* window = Window();
    ASSERT_TRUE(window);
    // Waits until the window is exposed, so that the key events below reach the browser.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(window->actBack->isEnabled());

    // The first link of the introduction, chosen with the keyboard.
    window->browser->setFocus(Qt::OtherFocusReason);
    // Tab moves the focus to the first link, and Return follows it, which starts the history that
    // enables Back.
    QTest::keyClick(window->browser, Qt::Key_Tab);
    QTest::keyClick(window->browser, Qt::Key_Return);
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/search_window.htm"));
    EXPECT_TRUE(window->actBack->isEnabled());

    window->actBack->trigger();
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/introduction.htm"));
    EXPECT_TRUE(window->actForward->isEnabled());
    window->actForward->trigger();
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/search_window.htm"));

    // An entry of the contents leads to its page's section.
    QTreeWidgetItem* misc = window->tvwContents->topLevelItem(2)->child(3);
    ASSERT_EQ(misc->text(0), QStringLiteral("Misc Options"));
    window->tvwContents->setCurrentItem(misc);
    EXPECT_EQ(window->browser->source().toString(),
              QStringLiteral("chm:/containers_and_options.htm#options"));
    window->actHome->trigger();
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/introduction.htm"));
}

TEST_F(HelpViewer, TheIndexFindsAKeywordAsItIsTyped) {
    help.OpenHelp(HELP_CONTENTS, 0);
    THelpWindow* window = Window();
    ASSERT_TRUE(window);
    EXPECT_GT(window->lstIndex->count(), 40);
    // Typing alone moves the selection to the first entry that matches "kerb"; Return then opens
    // that entry's topic.
    QTest::keyClicks(window->txtKeyword, QStringLiteral("kerb"));
    ASSERT_TRUE(window->lstIndex->currentItem());
    EXPECT_EQ(window->lstIndex->currentItem()->text(), QStringLiteral("Kerberos ticket"));
    QTest::keyClick(window->txtKeyword, Qt::Key_Return);
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/search_problems.htm"));
}

// F1 in the configuration dialog, which runs modally.
TEST_F(HelpViewer, StaysUsableBesideAModalDialog) {
    QDialog dialog;
    bool typed = false;
    // With a zero delay this runs inside the event loop that exec starts, so the help opens while
    // the dialog is modal.
    QTimer::singleShot(0, &dialog, [&] {
        help.OpenHelp(HELP_CONTENTS, 0);
        THelpWindow* window = Window();
        // Typed as the window system delivers it, which is where modality applies.
        for (char c : std::string("kerb"))
            QTest::keyClick(window->windowHandle(), Qt::Key(Qt::Key_A + (c - 'a')), Qt::NoModifier);
        typed = window->txtKeyword->text() == QStringLiteral("kerb");
        // Ending the dialog returns from exec, so the checks below run.
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(typed) << "the help window took no keys beside the modal dialog";
    // With the dialog gone it stands on no window again, and stays open.
    ASSERT_TRUE(Window());
    EXPECT_TRUE(Window()->isVisible());
    // A null transient parent shows that the help window is no longer tied to the closed dialog.
    EXPECT_EQ(Window()->windowHandle()->transientParent(), nullptr);
}

} // namespace
