#pragma once
// Addresses the program opens (the web site, the download, mail and tel:
// links) go through QDesktopServices::openUrl. This puts the platform's own
// way of opening them behind that call: on Windows ShellExecute with the verb
// "open"; elsewhere xdg-open, whose failure is reported as well. Handlers set
// later with QDesktopServices::setUrlHandler (tests) take their place.

#include <QString>
#include <QUrl>

#include <functional>

void InstallWebAddressOpener();

// Called with the reason when no program could open an address, such as
// "no program on this computer opens tel: addresses".
using AddressFailure = std::function<void(const QString& reason)>;

// Opens `address` through QDesktopServices::openUrl and tells `failed` when
// nothing opened it: Qt found no program to start, or the platform's opener
// reported a failure, at once or later on this thread (so `failed` must not
// refer to anything that may be gone by then). Without this the only trace
// would be a line on standard error that a desktop user never sees.
void OpenAddress(const QUrl& address, const AddressFailure& failed);

// For the platform's opener, while it handles an address that OpenAddress
// passed on: reports that it could not be opened, or keeps the report for
// an opener that learns the outcome later (empty outside OpenAddress).
void ReportAddressFailure(const QString& reason);
AddressFailure CurrentAddressFailure();

// "no program on this computer opens <scheme>: addresses"
QString NoProgramFor(const QUrl& address);

// The "tel:" address the program calls a number at: the number with its
// white space taken out; empty when it holds no digit.
QUrl TelAddress(const QString& number);
