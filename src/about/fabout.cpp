#include "about/fabout.h"

#include "about/fProxySettings.h"
#include "settings/Settings.h"
#include "widgets/DialogPlacement.h"
#include "widgets/ErrorBox.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WebAddress.h"

#include "BuildInfo.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

namespace {

QLabel* AddLabel(QWidget* parent, const char* caption, int left, int top) {
    // adjustSize gives the caption its width in the font at hand; the value column below is
    // measured from it.
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// A label that shows a value. It has no fixed accessible name, so that a
// screen reader reads the text it shows, whatever it is at the time (Qt names
// a label by its text); what the value is goes in its description.
QLabel* AddField(QWidget* parent, const char* name, const QRect& where, const QString& what) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(where);
    label->setTextFormat(Qt::PlainText); // texts from the version file are not markup
#if QT_CONFIG(accessibility)
    label->setAccessibleDescription(what);
#else
    (void)what;
#endif
    return label;
}

QPushButton* AddButton(QWidget* parent, const char* name, const char* caption, const QRect& where) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(where);
    return button;
}

// The user's own decimal separator, when it is a single byte.
char UserDecimalSeparator() {
    // A locale whose separator is ',' gives ','; a separator of several characters or outside
    // ASCII falls back to '.'.
    QString point = QLocale().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 0x80 ? char(point[0].unicode()) : '.';
}

std::string Trimmed(const std::string& s) {
    // Goes through QString so that any whitespace QString recognises is removed at both ends.
    return QString::fromUtf8(s.c_str()).trimmed().toStdString();
}

constexpr int ClientWidth = 448;
constexpr int ClientHeight = 250;

} // namespace

TfrmAbout::TfrmAbout(QWidget* mainWindow)
    : QDialog(nullptr, FixedDialogFlags), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setFont(QFont(QStringLiteral("MS Shell Dlg 2"), 8));
    setFixedSize(ClientWidth, ClientHeight);

    // (448 − 74) / 2 = 187 centres the OK button in the box.
    cmdOk = AddButton(this, "cmdOk", "OK", QRect((ClientWidth - 74) / 2, 219, 74, 23));
    cmdOk->setDefault(true);

    grpInfo = new QGroupBox(QStringLiteral("Application Information"), this);
    grpInfo->setGeometry(8, 10, 431, 111);
    // The values start at 110, or right of the widest caption where the
    // font at hand is wider than the one the layout was drawn for; their
    // right edges stay.
    int column = 110;
    QLabel* captions[] = {
        AddLabel(grpInfo, "Application Name :", 9, 20), AddLabel(grpInfo, "Version :", 8, 40),
        AddLabel(grpInfo, "Copyright :", 8, 60), AddLabel(grpInfo, "Website : ", 8, 80)};
    // A caption at x 9 and 100 pixels wide has right() 108; 108 + 6 = 114 is more than 110, so the
    // values start at 114 and the name field is 320 − 114 = 206 wide.
    for (QLabel* caption : captions)
        column = std::max(column, caption->geometry().right() + 6);
    lblAppName = AddField(grpInfo, "lblAppName", {column, 20, 320 - column, 18},
                          QStringLiteral("Application Name"));
    lblVersion =
        AddField(grpInfo, "lblVersion", {column, 40, 320 - column, 18}, QStringLiteral("Version"));
    lblCopyRight = AddField(grpInfo, "lblCopyRight", {column, 60, 414 - column, 18},
                            QStringLiteral("Copyright"));
    lblURL = AddField(grpInfo, "lblURL", {column, 80, 417 - column, 18}, QStringLiteral("Website"));
    QLabel* fields[] = {lblAppName, lblVersion, lblCopyRight, lblURL};
    // captions and fields are listed in the same order, so index i pairs a caption with its value.
    for (size_t i = 0; i < std::size(fields); ++i) {
        fields[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop); // on the captions' lines
        captions[i]->setBuddy(fields[i]); // the caption labels the value for screen readers
    }
    // Blue text plus the event filter make the site label behave like a link: underline on hover,
    // open on click.
    QPalette blue = lblURL->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    lblURL->setPalette(blue);
    lblURL->installEventFilter(this);

    grpUpdates = new QGroupBox(QStringLiteral("Updates"), this);
    grpUpdates->setGeometry(8, 128, 431, 83);
    cmdUpdates = AddButton(grpUpdates, "cmdUpdates", "Check For Updates", {10, 23, 106, 23});
    cmdProxy = AddButton(grpUpdates, "cmdProxy", "Proxy Settings", {10, 52, 106, 23});
    grpDetails = new QGroupBox(QStringLiteral("Update Details"), grpUpdates);
    grpDetails->setGeometry(131, 12, 293, 66);
    lblStatus =
        AddField(grpDetails, "lblStatus", {4, 14, 278, 16}, QStringLiteral("Update status"));
    lblStatus2 =
        AddField(grpDetails, "lblStatus2", {4, 37, 201, 16}, QStringLiteral("Update verdict"));
    cmdDownload = AddButton(grpDetails, "cmdDownload", "Download", {207, 34, 80, 23});
    // Hidden until a check finds a newer version and shows it.
    cmdDownload->hide();

    setTabOrder(cmdOk, cmdUpdates);
    setTabOrder(cmdUpdates, cmdProxy);
    setTabOrder(cmdProxy, cmdDownload);

    connect(cmdOk, &QPushButton::clicked, this, &TfrmAbout::cmdOkClick);
    connect(cmdUpdates, &QPushButton::clicked, this, &TfrmAbout::cmdUpdatesClick);
    connect(cmdProxy, &QPushButton::clicked, this, &TfrmAbout::cmdProxyClick);
    connect(cmdDownload, &QPushButton::clicked, this, &TfrmAbout::cmdDownloadClick);

    // A child of the box, so that it stays above it and off the task bar.
    frmProxySettings = std::make_unique<TfrmProxySettings>(mainWindow, this);
    // The separator is read once, from the default QLocale at construction.
    check_.UserDecimalSeparator = UserDecimalSeparator();
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::SetHttpClient(std::unique_ptr<IHttpClient> http) {
    http_ = std::move(http);
}

void TfrmAbout::Place() {
    // With centredOnScreen_ set, CentreOn gets nullptr, which the tray path uses to centre the box
    // on the screen rather than on the main window.
    CentreOn(*this, centredOnScreen_ ? nullptr : mainWindow_.data());
}

bool TfrmAbout::BroughtForward() {
    // The tray menu stays usable while the box is up; a second way in shows
    // the box that is open instead of opening it inside itself.
    if (!isVisible())
        return false;
    raise();
    activateWindow();
    return true;
}

void TfrmAbout::ShowFromTray() {
    centredOnScreen_ = true;
    if (BroughtForward())
        return;
    Place();
    // The box is painted and pending events handled before the modal loop starts.
    repaint();
    QCoreApplication::processEvents();
    exec();
}

void TfrmAbout::ShowFromSetup() {
    if (BroughtForward())
        return;
    Place();
    exec();
}

void TfrmAbout::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, such as a restore; only shows from show() or
    // exec() refill the fields.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TfrmAbout::FormShow() {
    // Two decimals: a version of 1.1 shows as "1.10".
    lblVersion->setText(QString::asprintf("%1.2lf", ProgramVersion));
    lblAppName->setText(QString::fromUtf8(ProductName));
    lblURL->setText(QString::fromUtf8(WebSiteAddress));
    lblCopyRight->setText(QString::fromUtf8(CopyrightLine));
    // The global ProxyRec is reloaded on each show, and the next check uses it.
    LoadProxySettings(ProxyRec);
    // CheckForUpdates=0: a site that forbids the request gets no way to send it.
    cmdUpdates->setEnabled(OptionsRec.CheckForUpdates != 0);
    cmdUpdates->setToolTip(OptionsRec.CheckForUpdates != 0
                               ? QString()
                               : QStringLiteral("The administrator has switched the update "
                                                "check off (CheckForUpdates=0)"));
    cmdOk->setFocus();
}

void TfrmAbout::cmdOkClick() {
    accept();
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblURL) {
        switch (event->type()) {
        case QEvent::Enter:
            lblURLMouseEnter();
            break;
        case QEvent::Leave:
            lblURLMouseLeave();
            break;
        case QEvent::MouseButtonRelease:
            // A click counts only when the left button is released over the label, so pressing and
            // then dragging off opens nothing.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                lblURL->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
                lblURLClick();
            break;
        default:
            break;
        }
    }
    // The event is always passed on, so the label still handles hover and clicks itself.
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::lblURLMouseEnter() {
    QFont f = lblURL->font();
    f.setUnderline(true);
    lblURL->setFont(f);
}

void TfrmAbout::lblURLMouseLeave() {
    QFont f = lblURL->font();
    f.setUnderline(false);
    lblURL->setFont(f);
}

void TfrmAbout::lblURLClick() {
    OpenWebAddress(WebSiteAddress);
}

void TfrmAbout::cmdUpdatesClick() {
    // Tested again here, besides the disabled button, so that no other path reaches the request.
    if (OptionsRec.CheckForUpdates == 0)
        return; // switched off by the administrator: nothing is sent
    // Made at the first check: setting up the HTTP library costs start-up time.
    ReportErrors([this] {
        if (!http_)
            http_ = CreateHttpClient();
        // The box itself is the view the check reports to.
        RunUpdateCheck(check_, *this, *http_, ProxyRec);
    });
}

void TfrmAbout::cmdProxyClick() {
    // On OK, Edit changes ProxyRec in place, so the next check uses the new proxy; the result is
    // not needed here.
    frmProxySettings->Edit(ProxyRec);
}

void TfrmAbout::cmdDownloadClick() {
    OpenWebAddress(check_.DownloadAddress);
}

void TfrmAbout::OpenWebAddress(const std::string& address) {
    // Trimmed first, so blanks around a download URL from the version file do not make it fail.
    const std::string a = Trimmed(address);
    const QUrl url(QString::fromUtf8(a.c_str()), QUrl::StrictMode);
    // A file: or ftp: address, an empty one or one QUrl rejects in strict mode ends in the warning
    // below.
    if (IsWebAddress(a) && url.isValid()) {
        const QString shown = QString::fromUtf8(address.c_str());
        // The callback holds a QPointer, so a failure reported after the box has closed shows
        // nothing.
        OpenAddress(url, [about = QPointer<TfrmAbout>(this), shown](const QString& reason) {
            if (!about)
                return;
            ShowMessageBox(
                QMessageBox::Warning, QString::fromUtf8(ProductName),
                QStringLiteral("The address \"%1\" was not opened: %2.").arg(shown, reason), about);
        });
        return;
    }
    ShowMessageBox(QMessageBox::Warning, QString::fromUtf8(ProductName),
                   QStringLiteral("The address \"%1\" was not opened: only web addresses "
                                  "(http or https) are opened.")
                       .arg(QString::fromUtf8(address.c_str())),
                   this);
}

void TfrmAbout::SetBusyCursor(bool busy) {
    busyCursor_.Set(busy);
}

void TfrmAbout::RepaintBox() {
    repaint();
}

void TfrmAbout::SetStatus(const std::string& text) {
    lblStatus->setText(QString::fromUtf8(text.c_str()));
    // Repainted at once, since the check blocks until it ends and the text would otherwise not
    // appear while it runs.
    lblStatus->repaint();
}

void TfrmAbout::SetVerdict(const std::string& text) {
    lblStatus2->setText(QString::fromUtf8(text.c_str()));
}

void TfrmAbout::ShowDownload(bool visible) {
    cmdDownload->setVisible(visible);
}

void TfrmAbout::ShowSocketError(const std::string& text) {
    // A box with no icon and its own object name, apart from the other message boxes.
    ShowMessageBox(QMessageBox::NoIcon, QStringLiteral("Check for Updates"),
                   QString::fromUtf8(text.c_str()), this, QStringLiteral("SocketErrorBox"));
}
