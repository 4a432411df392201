#pragma once
// The person card: a read-only window over one person, beside the pop-up.
// It shows at once what the caller had (a row of the results list) and then
// what one read of the directory brings, on a worker. The manager and the
// direct reports are links that open their cards in the same window, with
// Back and Forward.

#include "card/CardReads.h"
#include "settings/Settings.h"

#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

// Its parts carry object names (imgPhoto, lblName, lblState, cmdBack ...),
// by which tests and accessibility tools find them; each value is named for
// screen readers by its caption and its value ("Mobile +44 7700 900005").
class TfrmCard : public QWidget {
    Q_OBJECT
    // The directory's read of the person shown is running.
    Q_PROPERTY(bool Reading READ reading)

  public:
    // `options`: the settings the read binds and searches with, as they
    // were when the card opened.
    TfrmCard(const TOptionsRec& options, TCardReader reader, QWidget* parent = nullptr);
    ~TfrmCard() override;

    // Shows `known` (with their `manager`, where that is known too) and
    // reads the person at its DN; a page of its own after the one shown,
    // whose Forward pages it drops. `readOnceShown`: what is known is the
    // whole card as last seen (the local copy's), so the window's first
    // paint goes before the read, which competes with it for the processor.
    void ShowPerson(const TPersonCard& known, std::optional<TLinkedPerson> manager = std::nullopt,
                    bool readOnceShown = false);
    void Back();
    void Forward();

    const TPersonCard& Card() const { return Page().Card; }
    // Every value shown, one "Caption: value" a line, the name first.
    QString CardText() const;
    // Save vCard... once its dialog has given `path`: writes the card whole
    // or not at all, and says so in the card or in a box. True when saved.
    bool SaveVCardTo(const QString& path);

  signals:
    // A read's answer reached the card and is shown.
    void ReadFinished();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct TCardPage {
        TPersonCard Card;
        std::optional<TLinkedPerson> Manager;
        std::vector<TLinkedPerson> Reports;
        bool Read = false;   // the directory's answer is in
        QString ReadFailure; // why the read failed
    };
    struct TAction {
        QString Text; // "Call", "Mail" ...
        QUrl Address;
    };

    const TCardPage& Page() const { return pages_[current_]; }
    bool reading() const { return readPending_ || reads_->Running(); }

    void Render();
    void StartRead();
    void ReadArrived(TCardRead answer);
    void Follow(const TLinkedPerson& person);
    void ShowPhoto();
    void AddValue(const QString& caption, const QString& value, const char* name,
                  std::vector<TAction> actions = {});
    void AddLink(const QString& caption, const TLinkedPerson& person, const char* name);
    void AddSection(const QString& caption);
    void Open(const TAction& action, const QString& value);
    void SetState(const QString& text);
    void SaveVCard();
    void FitToContent();

    TOptionsRec options_;
    std::unique_ptr<TCardReads> reads_;
    std::vector<TCardPage> pages_;
    size_t current_ = 0;
    bool readPending_ = false; // to start once the window is first exposed
    // What the page shows, in order, for Copy all.
    std::vector<std::pair<QString, QString>> shown_;

    QLabel* imgPhoto = nullptr;
    QLabel* lblName = nullptr;
    QToolButton* cmdCopyName = nullptr;
    QLabel* lblState = nullptr;
    QScrollArea* scrDetails = nullptr;
    QWidget* details_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QToolButton* cmdBack = nullptr;
    QToolButton* cmdForward = nullptr;
    QPushButton* cmdCopyAll = nullptr;
    QPushButton* cmdCopyVCard = nullptr;
    QPushButton* cmdSaveVCard = nullptr;
    QPushButton* cmdClose = nullptr;
};
