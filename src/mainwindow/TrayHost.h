#pragma once
#include <functional>
#include <memory>

class QObject;

// Calls `ready` once the desktop has a place for tray icons: before returning
// where it has one now (or where that cannot be told), else from the event
// loop when one appears. Qt looks for a tray once per process, at the first
// tray icon, so the icon is made only then. The watch ends with the object
// returned (nullptr where `ready` has run already).
std::unique_ptr<QObject> WatchForTrayHost(std::function<void()> ready);
