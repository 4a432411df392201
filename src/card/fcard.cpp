/*
 * Shows a directory person's card in its own window, with a history of pages like a browser's.
 * ShowPerson opens a page from what the caller already knows. StartRead asks the directory through
 * reads_ for the full entry, and ReadArrived stores the answer in pages_[current_] and calls
 * Render. Render rebuilds the details widget from scratch and refills shown_, the caption and
 * value pairs that Copy all joins. Back, Forward and the manager and report links move current_
 * through pages_. A read requested before the window shows waits for its first exposure, or for
 * 100 ms.
 */
#include "card/fcard.h"

#include "card/VCardWriter.h"
#include "widgets/Accessible.h"
#include "widgets/Clipboard.h"
#include "widgets/DialogPlacement.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Utf8Text.h"
#include "widgets/WebAddress.h"

#include "BuildInfo.h"

#include <QBuffer>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// The photo's room: a larger picture is scaled down into it.
constexpr int PhotoRoom = 192;
// The initials' disc.
constexpr int InitialsSize = 96;
// Pixels a photo may decode to: a small file can describe a huge picture.
constexpr qint64 MaxPhotoPixels = 4096LL * 4096;

QString Text(const std::string& value) {
    return FromUtf8(value);
}

// "Postal code City, Region": how an address line reads on an envelope.
QString CityLine(const TPersonCard& card) {
    QStringList parts;
    // The postal code and the city are joined by a space, and each is kept only if it holds a
    // non-space character. Example: "1234", "Town", "North" give "1234 Town, North"; with a blank
    // city and no region only "1234" remains.
    const QString town = QStringList{Text(card.PostalCode), Text(card.City)}
                             .filter(QRegularExpression(QStringLiteral("\\S")))
                             .join(QLatin1Char(' '));
    if (!town.isEmpty())
        parts << town;
    if (!card.Region.empty())
        parts << Text(card.Region);
    return parts.join(QStringLiteral(", "));
}

// The photo decoded, or a null image when it cannot be shown.
QImage DecodePhoto(const std::string& bytes) {
    if (bytes.empty())
        return {};
    // fromRawData wraps the bytes without copying them, so `bytes` must outlive the reader; both
    // live only in this call.
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked before any decoding. An unknown size or one above the limit gives a null
    // image, so the initials are shown instead. Example: 5000 x 5000 = 25,000,000 pixels exceeds
    // 16,777,216.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > MaxPhotoPixels)
        return {};
    return reader.read();
}

// A disc with the person's initials, drawn at the screen's pixel density so
// that it is as sharp as the text beside it.
QPixmap InitialsPicture(const QString& initials, const QFont& font, qreal pixelRatio) {
    // At ratio 1.5 the pixmap has 144 x 144 device pixels, but with its ratio set it lays out as
    // 96 x 96.
    QPixmap picture(QSize(InitialsSize, InitialsSize) * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    // Transparent first, so the corners outside the disc show the window's background.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(96, 125, 139));
    painter.drawEllipse(QRectF(0, 0, InitialsSize, InitialsSize));
    QFont large = font;
    // 96 * 2 / 5 = 38 pixels in integer arithmetic.
    large.setPixelSize(InitialsSize * 2 / 5);
    large.setBold(true);
    painter.setFont(large);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, InitialsSize, InitialsSize), Qt::AlignCenter, initials);
    return picture;
}

QToolButton* ActionButton(QWidget* parent, const QString& text, const QString& accessibleName) {
    auto* button = new QToolButton(parent); // owned by the page
    button->setText(text);
    button->setToolTip(accessibleName);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(true);
    SetAccessibleName(button, accessibleName);
    return button;
}

QString SafeFileName(QString name) {
    // Characters that common file systems refuse, and control characters, each become "_".
    // Example: "A/B: C" becomes "A_B_ C". A name that is empty after trimming becomes "contact".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]")),
                 QStringLiteral("_"));
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("contact") : name;
}

} // namespace

// Qt::Window makes the card a top-level window even when it has a parent.
TfrmCard::TfrmCard(const TOptionsRec& options, TCardReader reader, QWidget* parent)
    : QWidget(parent, Qt::Window), options_(options) {
    setObjectName(QStringLiteral("frmCard"));
    // Never the pop-up's own title, also while kept hidden as the spare.
    setWindowTitle(tr("Person card") + QStringLiteral(" - ") + QString::fromUtf8(ProductName));
    // reads_ owns the directory read, and its callback hands each answer to ReadArrived.
    reads_ = std::make_unique<TCardReads>(
        *this, std::move(reader), [this](TCardRead answer) { ReadArrived(std::move(answer)); });

    imgPhoto = new QLabel(this);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    imgPhoto->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    SetAccessibleName(imgPhoto, QStringLiteral("Photo"));

    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    QFont large = font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 1.4);
    lblName->setFont(large);
    lblName->setWordWrap(true);
    lblName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdCopyName = ActionButton(this, tr("Copy"), QString());
    cmdCopyName->setObjectName(QStringLiteral("cmdCopyName"));
    // The name is taken from the current card at click time, not when the button is made. The
    // button's accessible name is set in Render once the name is known.
    connect(cmdCopyName, &QToolButton::clicked, this,
            [this] { CopyText(Text(Card().DisplayName)); });

    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setWordWrap(true);
    SetValueLabel(lblState, QStringLiteral("Status"));

    scrDetails = new QScrollArea(this);
    scrDetails->setObjectName(QStringLiteral("scrDetails"));
    scrDetails->setWidgetResizable(true);
    scrDetails->setFrameShape(QFrame::NoFrame);
    scrDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const auto historyButton = [this](const char* name, Qt::ArrowType arrow, const QString& text,
                                      Qt::Key key) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setArrowType(arrow);
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFocusPolicy(Qt::StrongFocus);
        // Alt+Left and Alt+Right, as in a browser.
        button->setShortcut(QKeySequence(Qt::ALT | key));
        SetAccessibleName(button, text);
        return button;
    };
    cmdBack = historyButton("cmdBack", Qt::LeftArrow, tr("Back"), Qt::Key_Left);
    cmdForward = historyButton("cmdForward", Qt::RightArrow, tr("Forward"), Qt::Key_Right);
    connect(cmdBack, &QToolButton::clicked, this, &TfrmCard::Back);
    connect(cmdForward, &QToolButton::clicked, this, &TfrmCard::Forward);

    cmdCopyAll = new QPushButton(tr("Copy all"), this);
    cmdCopyAll->setObjectName(QStringLiteral("cmdCopyAll"));
    cmdCopyVCard = new QPushButton(tr("Copy as vCard"), this);
    cmdCopyVCard->setObjectName(QStringLiteral("cmdCopyVCard"));
    cmdSaveVCard = new QPushButton(tr("Save vCard..."), this);
    cmdSaveVCard->setObjectName(QStringLiteral("cmdSaveVCard"));
    cmdClose = new QPushButton(tr("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    for (QPushButton* button : {cmdCopyAll, cmdCopyVCard, cmdSaveVCard, cmdClose})
        button->setAutoDefault(false);
    connect(cmdCopyAll, &QPushButton::clicked, this, [this] { CopyText(CardText()); });
    connect(cmdCopyVCard, &QPushButton::clicked, this, [this] {
        CopyTextAs(FromUtf8(WriteVCard(Card())), QStringLiteral("text/vcard"));
        SetState(tr("Copied as a vCard."));
    });
    connect(cmdSaveVCard, &QPushButton::clicked, this, &TfrmCard::SaveVCard);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);

    auto* head = new QGridLayout;
    // The photo spans three rows. Row 2 takes the stretch, so the name and the state stay at the
    // top beside a tall photo.
    head->addWidget(imgPhoto, 0, 0, 3, 1, Qt::AlignTop);
    head->addWidget(lblName, 0, 1);
    head->addWidget(cmdCopyName, 0, 2, Qt::AlignTop);
    head->addWidget(lblState, 1, 1, 1, 2);
    head->setColumnStretch(1, 1);
    head->setRowStretch(2, 1);
    head->setHorizontalSpacing(12);

    auto* navigation = new QHBoxLayout;
    navigation->addWidget(cmdBack);
    navigation->addWidget(cmdForward);
    navigation->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdCopyAll);
    buttons->addWidget(cmdCopyVCard);
    buttons->addWidget(cmdSaveVCard);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(navigation);
    layout->addLayout(head);
    layout->addWidget(scrDetails, 1);
    layout->addLayout(buttons);

    // The first, empty page. From here on pages_ is never empty, and ShowPerson fills this page
    // instead of adding one.
    pages_.emplace_back();
}

TfrmCard::~TfrmCard() {
    // A read still waiting on a server delivers nothing from now on.
    reads_.reset();
}

// Only Esc with no modifier closes; any other key, Shift+Esc included, goes to the base class.
void TfrmCard::keyPressEvent(QKeyEvent* event) {
    // Esc closes, wherever the focus is, as it closes a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmCard::ShowPerson(const TPersonCard& known, std::optional<TLinkedPerson> manager,
                          bool readOnceShown) {
    // A page holding a person is kept. Pages after the current one are dropped and a new page is
    // appended. Example: with pages A, B, C and current_ 0, showing D leaves A, D with current_ 1.
    // The empty first page is reused.
    if (!pages_.back().Card.DN.empty() || !pages_.back().Card.DisplayName.empty()) {
        pages_.resize(current_ + 1);
        pages_.emplace_back();
        current_ = pages_.size() - 1;
    }
    pages_[current_] = TCardPage{known, std::move(manager), {}, false, {}};
    // The read is held back only when the caller asks for it, the window is hidden and there is a
    // DN to read.
    if (readOnceShown && !isVisible() && !known.DN.empty()) {
        // A read still running for the page shown before is dropped, so its answer cannot land on
        // this one.
        reads_->Cancel();
        readPending_ = true;
        // windowHandle() is null until a native window exists, and winId() creates one so that the
        // filter can be installed.
        if (!windowHandle())
            winId(); // the native window, whose exposure is waited for
        windowHandle()->installEventFilter(this);
        // Should the window never be exposed (another desktop, minimised).
        QTimer::singleShot(100, this, [this] {
            // Whichever comes first, the timer or the exposure, clears readPending_, so the read
            // starts only once.
            if (readPending_) {
                readPending_ = false;
                StartRead();
            }
        });
    } else {
        readPending_ = false;
        // The read first, so that it runs while the page is built and painted.
        StartRead();
    }
    Render();
}

bool TfrmCard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() && readPending_) {
        // Removed at the first exposure, so later exposures do not pass through here.
        watched->removeEventFilter(this);
        // After this exposure's paint, which the event is on its way to.
        QTimer::singleShot(0, this, [this] {
            // The same guard as the timer's: a read started already, or no longer wanted, is not
            // started again.
            if (readPending_) {
                readPending_ = false;
                StartRead();
            }
        });
    }
    // The base result is returned, so the exposure still reaches the window.
    return QWidget::eventFilter(watched, event);
}

void TfrmCard::Back() {
    // On the first page there is nothing to go back to.
    if (current_ == 0)
        return;
    --current_;
    // For a page read before, StartRead cancels any running read, and Render then shows what is
    // stored. A page never read is asked for again.
    StartRead();
    Render();
}

void TfrmCard::Forward() {
    if (current_ + 1 >= pages_.size())
        return;
    ++current_;
    StartRead();
    Render();
}

void TfrmCard::Follow(const TLinkedPerson& person) {
    TPersonCard known;
    known.DN = person.DN;
    known.DisplayName = person.DisplayName;
    known.Title = person.Title;
    known.Initials = CardInitials({}, {}, person.DisplayName);
    ShowPerson(known);
}

void TfrmCard::StartRead() {
    // A page read before keeps what it showed; only one never read (or whose
    // read was left for another page) asks the directory.
    const TCardPage& page = Page();
    if (page.Read || page.Card.DN.empty()) {
        reads_->Cancel();
        return;
    }
    reads_->Start(options_, page.Card.DN);
}

void TfrmCard::ReadArrived(TCardRead answer) {
    // The answer belongs to the current page because every page change passes through StartRead,
    // which cancels or restarts the read.
    TCardPage& page = pages_[current_];
    // What the copy showed already, as it mostly is: the page stays, and a
    // card not yet painted is not built twice before its first paint.
    if (answer.Ok && answer.Card == page.Card && answer.Manager == page.Manager &&
        answer.Reports == page.Reports) {
        page.Read = true;
        page.ReadFailure.clear();
        // Only the state line changes; the widgets already shown stay as they are.
        SetState(QString());
        emit ReadFinished();
        return;
    }
    if (answer.Ok) {
        page.Card = std::move(answer.Card);
        page.Manager = std::move(answer.Manager);
        page.Reports = std::move(answer.Reports);
        page.Read = true;
        page.ReadFailure.clear();
    } else {
        // A failure keeps what the page showed and leaves Read unset, so returning to the page
        // asks again. An empty error reads "no answer".
        page.ReadFailure = Text(answer.Error.empty() ? std::string("no answer") : answer.Error);
    }
    Render();
    emit ReadFinished();
}

void TfrmCard::SetState(const QString& text) {
    lblState->setText(text);
    // Hidden when empty, so the label takes no room in the head.
    lblState->setVisible(!text.isEmpty());
}

void TfrmCard::Render() {
    const TCardPage& page = Page();
    const TPersonCard& card = page.Card;
    // AddValue and AddLink append to shown_, and clearing it first keeps Copy all from listing
    // earlier pages.
    shown_.clear();

    const QString name = Text(card.DisplayName);
    setWindowTitle((name.isEmpty() ? tr("Person card") : name) + QStringLiteral(" - ") +
                   QString::fromUtf8(ProductName));
    lblName->setText(name);
    // Set on every render, because each page has a different name.
    SetAccessibleName(cmdCopyName, tr("Copy %1").arg(name));
    cmdCopyName->setVisible(!name.isEmpty());
    if (!name.isEmpty())
        shown_.emplace_back(tr("Name"), name);
    ShowPhoto();
    cmdBack->setEnabled(current_ > 0);
    cmdForward->setEnabled(current_ + 1 < pages_.size());

    // A page of its own each time: the rows differ from person to person.
    details_ = new QWidget;
    // A new widget per render. The previous one is taken out of scrDetails and deleted below, once
    // this one is filled.
    details_->setObjectName(QStringLiteral("details"));
    grid_ = new QGridLayout(details_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setVerticalSpacing(2);
    // The values and their buttons close together, the room left over on
    // the right.
    grid_->setColumnStretch(4, 1);

    // AddValue skips empty values, so a field the directory left blank leaves no row.
    AddValue(tr("Title"), Text(card.Title), "valTitle");
    AddValue(tr("Department"), Text(card.Department), "valDepartment");
    AddValue(tr("Company"), Text(card.Company), "valCompany");
    AddValue(tr("Office"), Text(card.Office), "valOffice");
    AddValue(tr("Street"), Text(card.StreetAddress), "valStreet");
    AddValue(tr("City"), CityLine(card), "valCity");
    AddValue(tr("Country"), Text(card.Country), "valCountry");

    if (!card.Phones.empty() || !card.MailAddresses.empty() || !card.SipAddress.empty())
        AddSection(tr("Contact"));
    for (const TCardPhone& phone : card.Phones) {
        const QString number = Text(phone.Number);
        std::vector<TAction> actions;
        // A fax gets no Call button, and a number TelAddress cannot turn into an address gets only
        // Copy.
        if (phone.Kind != PhoneKind::Fax)
            if (const QUrl address = TelAddress(number); !address.isEmpty())
                actions.push_back({tr("Call"), address});
        // The phone's own label is the caption.
        AddValue(Text(phone.Label), number, "valPhone", std::move(actions));
    }
    for (const std::string& mail : card.MailAddresses)
        AddValue(tr("E-mail"), Text(mail), "valMail",
                 {{tr("Mail"), QUrl(QStringLiteral("mailto:") + Text(mail))}});
    if (!card.SipAddress.empty())
        AddValue(tr("SIP"), Text(card.SipAddress), "valSip",
                 {{tr("Chat/Call"), QUrl(QStringLiteral("sip:") + Text(card.SipAddress))}});

    if (page.Manager || !page.Reports.empty())
        AddSection(tr("Organisation"));
    if (page.Manager)
        AddLink(tr("Manager"), *page.Manager, "lnkManager");
    // Only the first report has a caption. AddLink still records the others in shown_ under
    // "Direct reports".
    for (size_t i = 0; i < page.Reports.size(); ++i)
        AddLink(i == 0 ? tr("Direct reports") : QString(), page.Reports[i], "lnkReport");

    if (!card.AccountName.empty() || !card.Description.empty())
        AddSection(tr("Account"));
    AddValue(tr("Account"), Text(card.AccountName), "valAccount");
    AddValue(tr("Description"), Text(card.Description), "valDescription");
    // An empty stretching row after the last one keeps the rows packed at the top when the view is
    // taller than they are.
    grid_->setRowStretch(grid_->rowCount(), 1);

    // takeWidget hands back the previous details page, and deleting it removes its labels and
    // buttons with their connections.
    delete scrDetails->takeWidget();
    scrDetails->setWidget(details_);

    if (!page.ReadFailure.isEmpty())
        SetState(tr("Could not read the directory: %1.").arg(page.ReadFailure));
    else
        SetState(reading() ? tr("Reading the directory...") : QString());

    // Tab runs through the page in the order shown, then the buttons.
    setTabOrder(cmdForward, cmdCopyName);
    // The chain goes from Forward and the name's Copy through each widget of details_ that takes
    // Tab focus, as findChildren lists them, and ends with the buttons.
    QWidget* previous = cmdCopyName;
    for (QWidget* child : details_->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus) {
            setTabOrder(previous, child);
            previous = child;
        }
    for (QWidget* next :
         std::initializer_list<QWidget*>{cmdCopyAll, cmdCopyVCard, cmdSaveVCard, cmdClose}) {
        setTabOrder(previous, next);
        previous = next;
    }
    // Last, so that the window is sized for the rows just built and the state just set.
    FitToContent();
}

void TfrmCard::ShowPhoto() {
    const TPersonCard& card = Card();
    // Before the window is on a screen, the application's ratio is used.
    const qreal ratio = screen() ? screen()->devicePixelRatio() : qApp->devicePixelRatio();
    QImage photo = DecodePhoto(card.Photo);
    QPixmap picture;
    if (!photo.isNull()) {
        // Each of its pixels on one of the screen's, so that it stays sharp
        // on a scaled desktop too; one larger than the room is scaled down.
        if (photo.width() > PhotoRoom * ratio || photo.height() > PhotoRoom * ratio)
            photo = photo.scaled(QSize(PhotoRoom, PhotoRoom) * ratio, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
        // Example: at ratio 2 a 500 x 300 photo exceeds 384 device pixels and becomes 384 x 230,
        // shown as 192 x 115. A 300 x 300 photo stays as it is and shows as 150 x 150.
        photo.setDevicePixelRatio(ratio);
        picture = QPixmap::fromImage(photo);
    } else {
        QString initials = Text(card.Initials);
        // Initials are made from the names when the card brings none.
        if (initials.isEmpty())
            initials = Text(CardInitials(card.GivenName, card.Surname, card.DisplayName));
        picture = InitialsPicture(initials, font(), ratio);
    }
    imgPhoto->setPixmap(picture);
    // The label is fixed to the picture's logical size, so the head's grid cannot stretch it.
    imgPhoto->setFixedSize(picture.deviceIndependentSize().toSize());
    // Records whether a decoded photo or the initials disc is shown.
    imgPhoto->setProperty("ShowsPhoto", !photo.isNull());
#if QT_CONFIG(accessibility)
    imgPhoto->setAccessibleDescription(Text(card.DisplayName));
#endif
}

void TfrmCard::AddSection(const QString& caption) {
    const int row = grid_->rowCount();
    auto* heading = new QLabel(caption, details_);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    // The first heading has no top margin; later ones get 8 pixels to set their section off.
    heading->setContentsMargins(0, row == 0 ? 0 : 8, 0, 2);
    // The heading spans all five columns: caption, value, action, Copy and the stretching one.
    grid_->addWidget(heading, row, 0, 1, 5);
}

void TfrmCard::AddValue(const QString& caption, const QString& value, const char* name,
                        std::vector<TAction> actions) {
    // An empty value gets no row and no entry in shown_, so Copy all lists only what is shown.
    if (value.isEmpty())
        return;
    shown_.emplace_back(caption, value);
    // A screen reader hears the caption with the value, on the value and on its buttons.
    const QString spoken = caption + QLatin1Char(' ') + value;
    const int row = grid_->rowCount();
    auto* label = new QLabel(caption + QLatin1Char(':'), details_);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setForegroundRole(QPalette::PlaceholderText);
    auto* shown = new QLabel(value, details_);
    shown->setObjectName(QLatin1String(name));
    // Wrapping makes the layout ask each label its height for every width
    // it tries; only a value that may need the room gets it.
    shown->setWordWrap(value.size() > 40 || value.contains(QLatin1Char('\n')));
    // Plain text, so a directory value that looks like markup is shown as it stands.
    shown->setTextFormat(Qt::PlainText);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    shown->setFocusPolicy(Qt::StrongFocus);
    SetAccessibleName(shown, spoken);
    grid_->addWidget(label, row, 0, Qt::AlignVCenter);
    grid_->addWidget(shown, row, 1, Qt::AlignVCenter);

    // The action (Call, Mail ...) and Copy each in a column of their own,
    // so that every Copy lines up.
    for (const TAction& action : actions) {
        auto* button = ActionButton(details_, action.Text, action.Text + QLatin1Char(' ') + spoken);
        // The action and the value are captured by copy, so the handler does not depend on this
        // call's vector.
        connect(button, &QToolButton::clicked, this,
                [this, action, value] { Open(action, value); });
        grid_->addWidget(button, row, 2, Qt::AlignVCenter);
    }
    auto* copy = ActionButton(details_, tr("Copy"), tr("Copy %1").arg(spoken));
    // The value is copied exactly as shown, line breaks included; Copy all alone replaces them.
    connect(copy, &QToolButton::clicked, this, [value] { CopyText(value); });
    grid_->addWidget(copy, row, 3, Qt::AlignVCenter);
}

void TfrmCard::AddLink(const QString& caption, const TLinkedPerson& person, const char* name) {
    const int row = grid_->rowCount();
    if (!caption.isEmpty()) {
        auto* label = new QLabel(caption + QLatin1Char(':'), details_);
        label->setForegroundRole(QPalette::PlaceholderText);
        grid_->addWidget(label, row, 0, Qt::AlignVCenter);
    }
    QString text = Text(person.DisplayName);
    if (!person.Title.empty())
        text += QStringLiteral(", ") + Text(person.Title);
    // Reports after the first have no caption, but Copy all still names them.
    shown_.emplace_back(caption.isEmpty() ? tr("Direct reports") : caption, text);
    auto* link = new QToolButton(details_);
    link->setObjectName(QLatin1String(name));
    link->setText(text);
    link->setAutoRaise(true);
    link->setFocusPolicy(Qt::StrongFocus);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(tr("Open the card of %1").arg(Text(person.DisplayName)));
    QFont underlined = link->font();
    underlined.setUnderline(true);
    link->setFont(underlined);
    QPalette colours = link->palette();
    colours.setColor(QPalette::ButtonText, colours.color(QPalette::Link));
    link->setPalette(colours);
    // Any caption other than Manager, the empty one included, is read out as a direct report.
    const QString role = caption == tr("Manager") ? caption : tr("Direct report");
    SetAccessibleName(link, role + QLatin1Char(' ') + text);
    connect(link, &QToolButton::clicked, this, [this, person] { Follow(person); });
    // The link spans columns 1 to 3, the value's and both button columns.
    grid_->addWidget(link, row, 1, 1, 3, Qt::AlignLeft | Qt::AlignTop);
}

void TfrmCard::Open(const TAction& action, const QString& value) {
    const QString verb = action.Text;
    // The QPointer turns null if the window is destroyed, so a callback arriving after that does
    // nothing.
    OpenAddress(
        action.Address, [card = QPointer<TfrmCard>(this), verb, value](const QString& reason) {
            if (card)
                card->SetState(
                    tr("Cannot %1 %2: %3. Copy it instead.").arg(verb.toLower(), value, reason));
        });
}

QString TfrmCard::CardText() const {
    QStringList lines;
    // Line breaks within a value become ", ", so each row stays on one line. Example: "Main St
    // 1\nFloor 2" gives "Street: Main St 1, Floor 2".
    for (const auto& [caption, value] : shown_)
        lines << caption + QStringLiteral(": ") +
                     QString(value).replace(QLatin1Char('\n'), QStringLiteral(", "));
    return lines.join(QLatin1Char('\n'));
}

void TfrmCard::SaveVCard() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFileDialog dialog(this, tr("Save vCard"), folder, tr("vCard (*.vcf);;All files (*)"));
    dialog.setObjectName(QStringLiteral("dlgSaveVCard"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("vcf"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(SafeFileName(Text(Card().DisplayName)) + QStringLiteral(".vcf"));
    // Cancelling, or accepting with no file chosen, leaves everything as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveVCardTo(dialog.selectedFiles().front());
}

bool TfrmCard::SaveVCardTo(const QString& path) {
    const std::string vcard = WriteVCard(Card());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file untouched.
    QSaveFile file(path);
    // The chain stops at the first failure: a short write counts as one, and commit runs only
    // after a full write.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(vcard.data(), qint64(vcard.size())) != qint64(vcard.size()) || !file.commit()) {
        ShowMessageBox(QMessageBox::Critical, QString::fromUtf8(ProductName),
                       tr("Cannot save the vCard to %1: %2.").arg(path, file.errorString()), this,
                       QStringLiteral("boxSaveVCardFailed"));
        // The user was told by the message box; the result tells the caller.
        return false;
    }
    SetState(tr("Saved as %1.").arg(path));
    return true;
}

void TfrmCard::FitToContent() {
    // The page as high as it needs, up to most of the screen; a long list of
    // reports scrolls.
    // A wrapped label's lines count in no minimum of the window's, so the
    // state's lines are made its minimum: the window then makes room for
    // them instead of laying the page under the buttons.
    int state = 0;
    if (lblState->isVisibleTo(this)) {
        // Before the first layout the label's width can still be a placeholder, so the width is
        // estimated from the window. Example: a 600-pixel window with a 96-pixel photo gives 464,
        // never less than 200.
        const int across = lblState->width() > 50 ? lblState->width()
                                                  : std::max(200, width() - imgPhoto->width() - 40);
        // heightForWidth gives -1 for a label that does not wrap, and it is clamped to 0.
        state = std::max(0, lblState->heightForWidth(across));
    }
    // Set on every fit, also to 0 when hidden, so a former message's height is not kept.
    lblState->setMinimumHeight(state);
    // Laid out first, so that sizeHint counts the rows just added.
    details_->adjustSize();
    const QSize wanted = details_->sizeHint();
    // No screen yet and no primary screen fall back to an assumed height of 600.
    const QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
    // Three quarters of the screen less the photo leaves the head, the
    // buttons and the frame room on the screen.
    // The state comes out of the page's room, so that the window need not
    // grow past the screen's edge for it.
    const int tallest = std::max(100, (on ? on->availableGeometry().height() * 3 / 4 : 600) -
                                          imgPhoto->height() - state);
    // Example: 1200 available pixels, a 96-pixel photo and a 20-pixel state give 900 - 96 - 20 =
    // 784, never below 100. A page wanting 500 then asks for 500, and one wanting 1000 gets 784
    // and scrolls.
    scrDetails->setMinimumHeight(std::min(wanted.height(), tallest));
    // The scroll bar's width is added, because horizontal scrolling is off and a vertical bar
    // would otherwise cover the widest row.
    scrDetails->setMinimumWidth(wanted.width() +
                                scrDetails->verticalScrollBar()->sizeHint().width());
    adjustSize();
    KeepOnScreen(*this);
}
