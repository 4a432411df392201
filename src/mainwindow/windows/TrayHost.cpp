// Windows backend: the notification area is part of the shell and always
// there, and Qt adds the icon again when Explorer restarts.
#include "mainwindow/TrayHost.h"

#include <QObject>

std::unique_ptr<QObject> WatchForTrayHost(std::function<void()> ready) {
    ready();
    return nullptr;
}
