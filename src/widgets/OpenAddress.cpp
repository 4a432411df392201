// OpenAddress: the failure of an opener reaches the window that asked.
#include "widgets/WebAddress.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace {
// The caller's report while its address is being opened; openUrl calls the
// platform's opener synchronously, on this thread.
const AddressFailure* currentFailure = nullptr;
} // namespace

QString NoProgramFor(const QUrl& address) {
    return QStringLiteral("no program on this computer opens %1: addresses").arg(address.scheme());
}

void OpenAddress(const QUrl& address, const AddressFailure& failed) {
    const AddressFailure* outer = currentFailure;
    currentFailure = &failed;
    const bool opened = QDesktopServices::openUrl(address);
    currentFailure = outer;
    if (!opened)
        failed(NoProgramFor(address));
}

void ReportAddressFailure(const QString& reason) {
    if (currentFailure && *currentFailure)
        (*currentFailure)(reason);
}

AddressFailure CurrentAddressFailure() {
    return currentFailure ? *currentFailure : AddressFailure();
}

QUrl TelAddress(const QString& number) {
    QString digits = number;
    digits.remove(QRegularExpression(QStringLiteral("\\s")));
    if (!digits.contains(QRegularExpression(QStringLiteral("\\d"))))
        return {};
    return QUrl(QStringLiteral("tel:") + digits);
}
