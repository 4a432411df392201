// ShellExecuteW with the verb "open", as the program has always opened
// addresses in the user's browser and mail program.
#include "widgets/WebAddress.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

namespace {

class TShellOpener : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  public slots:
    void open(const QUrl& address) {
        const QString text = address.toString(QUrl::FullyEncoded);
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(text.utf16()), nullptr,
                          nullptr, SW_SHOWNORMAL));
        // 32 and below are failures; the user hears of them, not only a log.
        if (result == SE_ERR_NOASSOC || result == SE_ERR_ASSOCINCOMPLETE)
            ReportAddressFailure(NoProgramFor(address));
        else if (result <= 32)
            ReportAddressFailure(
                QStringLiteral("Windows could not open it (error %1)").arg(result));
    }
};

} // namespace

void InstallWebAddressOpener() {
    // Owned by the application: it goes when the application does.
    auto* opener = new TShellOpener(QCoreApplication::instance());
    for (const char* scheme : {"http", "https", "mailto", "tel"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), opener, "open");
}

#include "WebAddress.moc"
