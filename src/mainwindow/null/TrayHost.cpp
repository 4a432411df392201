// Null backend: nothing to watch; the icon is made at once, as Qt decides.
#include "mainwindow/TrayHost.h"

#include <QObject>

std::unique_ptr<QObject> WatchForTrayHost(std::function<void()> ready) {
    ready();
    return nullptr;
}
