#pragma once
// The program's message boxes: modal, one OK button. Every box goes through
// ShowMessageBox so that tests can answer it in place of a user.

#include <QMessageBox>
#include <QString>

#include <deque>
#include <vector>

class QWidget;

// What a box shows.
struct TShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    QWidget* owner;
    QString objectName;
};

// Shows the box and returns the button that closed it (Ok, or Escape's
// answer when it was closed another way).
QMessageBox::StandardButton ShowMessageBox(QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QWidget* owner,
                                           const QString& objectName = {});

// For tests: while one lives, no box is shown. Each is recorded in `boxes`,
// in order, and answered with the next answer set by SetNextAnswer, or with
// Ok once none is left. The program never makes one.
class TMessageBoxAnswers {
  public:
    Q_DISABLE_COPY(TMessageBoxAnswers)
    TMessageBoxAnswers();
    ~TMessageBoxAnswers();

    void SetNextAnswer(QMessageBox::StandardButton answer) { answers_.push_back(answer); }
    QMessageBox::StandardButton Answer(TShownBox box);

    std::vector<TShownBox> boxes;

  private:
    TMessageBoxAnswers* outer_;
    std::deque<QMessageBox::StandardButton> answers_;
};
