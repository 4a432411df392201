// xdg-open, the desktop's own opener, run without waiting for it: it may stay
// until the program it started ends. Its failure ("no method available", a
// handler that could not open the address) then reaches the window that
// asked, instead of only its standard error.
#include "widgets/WebAddress.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace {

const char* const Schemes[] = {"http", "https", "mailto", "tel"};

class TXdgOpener : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  public slots:
    void open(const QUrl& address) {
        const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        // Inside a sandbox, or without xdg-open, Qt's own ways (the portal, a
        // browser it knows) are the better choice.
        if (xdgOpen.isEmpty() || qEnvironmentVariableIsSet("FLATPAK_ID") ||
            qEnvironmentVariableIsSet("SNAP")) {
            OpenTheQtWay(address);
            return;
        }
        // Not a child of the opener: a process still running when the program
        // ends must not be killed with it (it may be the browser).
        auto* process = new QProcess;
        process->setProgram(xdgOpen);
        process->setArguments({address.toString(QUrl::FullyEncoded)});
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        const AddressFailure report = CurrentAddressFailure();
        connect(process, &QProcess::errorOccurred, process,
                [process, report, address](QProcess::ProcessError error) {
                    if (error != QProcess::FailedToStart)
                        return;
                    if (report)
                        report(NoProgramFor(address));
                    process->deleteLater();
                });
        connect(process, &QProcess::finished, process,
                [process, report, address](int code, QProcess::ExitStatus status) {
                    process->deleteLater();
                    if (status != QProcess::NormalExit || code == 0 || !report)
                        return;
                    // 3: xdg-open found no program at all for the address.
                    if (code == 3) {
                        report(NoProgramFor(address));
                        return;
                    }
                    QString said =
                        QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
                    said = said.section(QLatin1Char('\n'), -1);
                    report(said.isEmpty()
                               ? QStringLiteral("the desktop could not open it (xdg-open code %1)")
                                     .arg(code)
                               : QStringLiteral("the desktop could not open it (%1)").arg(said));
                });
        process->start();
    }

  private:
    // Qt's desktop services without this handler, for this one address.
    void OpenTheQtWay(const QUrl& address) {
        const QString scheme = address.scheme();
        QDesktopServices::unsetUrlHandler(scheme);
        const bool opened = QDesktopServices::openUrl(address);
        QDesktopServices::setUrlHandler(scheme, this, "open");
        if (!opened)
            ReportAddressFailure(NoProgramFor(address));
    }
};

} // namespace

void InstallWebAddressOpener() {
    // Owned by the application: it goes when the application does.
    auto* opener = new TXdgOpener(QCoreApplication::instance());
    for (const char* scheme : Schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), opener, "open");
}

#include "WebAddress.moc"
