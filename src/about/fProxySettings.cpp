/*
 * Builds the proxy dialog by hand with fixed pixel geometry and runs it modally over a TProxyRec.
 * Edit copies the record into the widgets, sets the edits' enabled state, centres the dialog on
 * centreOn_ and runs exec. On OK it reads the widgets back, the port through ProxyPortFromText,
 * and saves them with SaveProxySettings; on Cancel the record is left as it was. The check box
 * enables or disables the four edits through chkUseProxyChange.
 */
#include "about/fProxySettings.h"

#include "widgets/Accessible.h"
#include "widgets/DialogPlacement.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Puts a caption at x 8 and a 150-pixel edit at x 80 on the same row. The caption comes back
// through `label`, so the caller keeps its pointer.
QLineEdit* AddEdit(QWidget* group, QLabel*& label, const char* caption, const char* name, int top) {
    label = new QLabel(QString::fromLatin1(caption), group);
    label->move(8, top);
    label->adjustSize();
    auto* edit = new QLineEdit(group);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(80, top, 150, 19);
    label->setBuddy(edit); // the label names the edit for screen readers
    SetAccessibleName(edit, label->text());
    return edit;
}

} // namespace

TfrmProxySettings::TfrmProxySettings(QWidget* centreOn, QWidget* parent)
    : QDialog(parent, FixedDialogFlags), centreOn_(centreOn) {
    setObjectName(QStringLiteral("frmProxySettings"));
    setWindowTitle(QStringLiteral("Proxy Settings"));
    // The fixed size and every geometry below are pixel positions laid out for this font.
    setFont(QFont(QStringLiteral("MS Shell Dlg 2"), 8));
    setFixedSize(391, 187);

    grpProxy = new QGroupBox(QStringLiteral("Proxy Settings"), this);
    grpProxy->setGeometry(9, 10, 260, 174);
    chkUseProxy = new QCheckBox(QStringLiteral("Use Proxy Server"), grpProxy);
    chkUseProxy->setObjectName(QStringLiteral("chkUseProxy"));
    chkUseProxy->setGeometry(8, 20, 146, 20);
    // Rows start 30 pixels apart; the last edit ends at 140 + 19 = 159, inside the group's 174.
    txtHostName = AddEdit(grpProxy, lblHostName, "Host Name", "txtHostName", 50);
    txtPort = AddEdit(grpProxy, lblPort, "Port", "txtPort", 80);
    txtUserName = AddEdit(grpProxy, lblUserName, "User", "txtUserName", 110);
    txtPassword = AddEdit(grpProxy, lblPassword, "Password", "txtPassword", 140);
    txtPassword->setEchoMode(QLineEdit::Password);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(287, 17, 81, 25);
    // As the default button, OK is pressed by Enter from any edit.
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(287, 50, 81, 25);
    // The update check speaks SOCKS 5 to the proxy and nothing else; an HTTP
    // proxy entered here would only fail.
    lblSocks = new QLabel(QStringLiteral("SOCKS 5 proxies only (RFC 1928)."), this);
    lblSocks->setObjectName(QStringLiteral("lblSocks"));
    lblSocks->setWordWrap(true);
    lblSocks->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSocks->setGeometry(281, 88, 102, 94);

    // Tab follows the rows from top to bottom, then OK and Cancel.
    setTabOrder(chkUseProxy, txtHostName);
    setTabOrder(txtHostName, txtPort);
    setTabOrder(txtPort, txtUserName);
    setTabOrder(txtUserName, txtPassword);
    setTabOrder(txtPassword, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    connect(chkUseProxy, &QCheckBox::toggled, this, &TfrmProxySettings::chkUseProxyChange);
    connect(cmdOK, &QPushButton::clicked, this, &TfrmProxySettings::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &TfrmProxySettings::cmdCancelClick);
}

bool TfrmProxySettings::Edit(TProxyRec& rec) {
    chkUseProxy->setChecked(rec.ProxyEnabled != 0);
    // The record holds UTF-8; toStdString below gives UTF-8 back, so text round-trips.
    txtHostName->setText(QString::fromUtf8(rec.ProxyServer.c_str()));
    txtPort->setText(QString::number(rec.ProxyPort));
    txtUserName->setText(QString::fromUtf8(rec.ProxyUser.c_str()));
    txtPassword->setText(QString::fromUtf8(rec.ProxyPassword.c_str()));
    // chkUseProxyChange is called directly so the edits match the state just loaded.
    chkUseProxyChange(); // toggled() does not fire when the state stays
    chkUseProxy->setFocus();

    CentreOn(*this, centreOn_);
    if (exec() != QDialog::Accepted)
        return false;

    // Stored as exactly 1 or 0, whatever non-zero value was loaded.
    rec.ProxyEnabled = chkUseProxy->isChecked() ? 1 : 0;
    rec.ProxyServer = txtHostName->text().toStdString();
    // Text with no leading digits, such as "abc", becomes port 0.
    rec.ProxyPort = ProxyPortFromText(txtPort->text().toStdString());
    rec.ProxyUser = txtUserName->text().toStdString();
    rec.ProxyPassword = txtPassword->text().toStdString();
    // `rec` is changed before the save, so the caller sees the new values even if saving fails.
    SaveProxySettings(rec);
    return true;
}

// Disabled edits keep their text, and OK still takes it into the record, so switching the proxy
// off does not clear the host or password.
void TfrmProxySettings::chkUseProxyChange() {
    const bool on = chkUseProxy->isChecked();
    for (QLineEdit* edit : {txtHostName, txtPort, txtUserName, txtPassword})
        edit->setEnabled(on);
}

// accept() ends exec() with Accepted, which Edit tests before taking the values.
void TfrmProxySettings::cmdOKClick() {
    accept();
}

void TfrmProxySettings::cmdCancelClick() {
    reject();
}
