#pragma once
// Addresses the program opens (the web site, the download, mail and tel:
// links) go through QDesktopServices::openUrl. This puts the platform's own
// way of opening them behind that call: on Windows ShellExecute with the verb
// "open"; elsewhere Qt's desktop services already are that way. Handlers set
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
// reported a failure while it handled the address. Without this the only
// trace would be a line on standard error that a desktop user never sees.
void OpenAddress(const QUrl& address, const AddressFailure& failed);

// For the platform's opener, while it handles an address that OpenAddress
// passed on: reports that it could not be opened.
void ReportAddressFailure(const QString& reason);

// "no program on this computer opens <scheme>: addresses"
QString NoProgramFor(const QUrl& address);
