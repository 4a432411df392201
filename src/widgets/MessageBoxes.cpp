/*
 * Every message box passes through ShowMessageBox, which shows a modal box with one OK button or,
 * while a TMessageBoxAnswers lives, hands the box to that object instead. Answer objects stack:
 * each constructor pushes itself on the shared pointer and its destructor restores the outer one,
 * so they must end in reverse order of creation.
 */
#include "widgets/MessageBoxes.h"

namespace {
// The innermost answers of a test, if any; the program runs on one thread.
TMessageBoxAnswers* answers = nullptr;
} // namespace

QMessageBox::StandardButton ShowMessageBox(QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QWidget* owner,
                                           const QString& objectName) {
    if (answers)
        return answers->Answer({caption, text, icon, owner, objectName});
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    if (!objectName.isEmpty())
        box.setObjectName(objectName);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

TMessageBoxAnswers::TMessageBoxAnswers() : outer_(answers) {
    answers = this;
}

TMessageBoxAnswers::~TMessageBoxAnswers() {
    answers = outer_;
}

QMessageBox::StandardButton TMessageBoxAnswers::Answer(TShownBox box) {
    boxes.push_back(std::move(box));
    // Once the queue is empty, every further box gets Ok, the answer its only button would give.
    if (answers_.empty())
        return QMessageBox::Ok;
    const QMessageBox::StandardButton answer = answers_.front();
    answers_.pop_front();
    return answer;
}
