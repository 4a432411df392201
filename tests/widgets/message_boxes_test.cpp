// The message boxes' test hook: a box is recorded and answered instead of
// shown, so that a test sees what it would have said.
#include "widgets/ErrorBox.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(MessageBoxAnswers, RecordEachBoxAndAnswerInTurnThenWithOk) {
    QWidget owner;
    // While this object is alive, ShowMessageBox records each box with its icon, caption, text,
    // owner and object name instead of showing it. The queued answers are returned in turn.
    TMessageBoxAnswers answers;
    answers.SetNextAnswer(QMessageBox::Cancel);
    answers.SetNextAnswer(QMessageBox::Retry);
    EXPECT_EQ(ShowMessageBox(QMessageBox::Warning, "Caption", "First", &owner, "FirstBox"),
              QMessageBox::Cancel);
    // This call passes no object name; it is recorded like the others.
    EXPECT_EQ(ShowMessageBox(QMessageBox::NoIcon, "Caption", "Second", nullptr),
              QMessageBox::Retry);
    // The queue is empty now, so the answer is Ok.
    EXPECT_EQ(ShowMessageBox(QMessageBox::Critical, "Other", "Third", &owner), QMessageBox::Ok);

    ASSERT_EQ(answers.boxes.size(), 3u);
    EXPECT_EQ(answers.boxes[0].caption, "Caption");
    EXPECT_EQ(answers.boxes[0].text, "First");
    EXPECT_EQ(answers.boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(answers.boxes[0].owner, &owner);
    EXPECT_EQ(answers.boxes[0].objectName, "FirstBox");
    EXPECT_EQ(answers.boxes[1].text, "Second");
    EXPECT_EQ(answers.boxes[1].owner, nullptr);
    EXPECT_EQ(answers.boxes[2].icon, QMessageBox::Critical);
}

TEST(MessageBoxAnswers, TheInnermostAnswersAndTheOuterOneTakesOverAgain) {
    TMessageBoxAnswers outer;
    {
        // The innermost live hook takes the box; once it is destroyed, the outer one records
        // again, so outer holds only "Outer".
        TMessageBoxAnswers inner;
        ShowMessageBox(QMessageBox::Warning, "Caption", "Inner", nullptr);
        EXPECT_EQ(inner.boxes.size(), 1u);
    }
    ShowMessageBox(QMessageBox::Warning, "Caption", "Outer", nullptr);
    ASSERT_EQ(outer.boxes.size(), 1u);
    EXPECT_EQ(outer.boxes[0].text, "Outer");
}

TEST(StandardErrorBox, ShowsTheErrorOfAFailingHandler) {
    TMessageBoxAnswers answers;
    // ReportErrors runs the handler and shows a Critical box for anything it throws. A
    // std::exception shows its message with a period added; any other thrown value shows "Unknown
    // error."; a handler that does not throw shows no box.
    ReportErrors([] { throw std::runtime_error("Unable to write to /x/findaro.INI"); });
    ReportErrors([] { throw 7; });
    ReportErrors([] {});
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(answers.boxes[0].caption, "Findaro");
    EXPECT_EQ(answers.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(answers.boxes[0].text, "Unable to write to /x/findaro.INI.");
    EXPECT_EQ(answers.boxes[0].objectName, "StandardErrorBox");
    EXPECT_EQ(answers.boxes[1].text, "Unknown error.");
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is made, so widgets can be created without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
