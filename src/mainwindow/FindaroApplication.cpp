/*
 * Wraps every event delivery in ReportErrors, so a throwing handler shows the error box instead of
 * leaving the event loop, and its event counts as unhandled.
 */
#include "mainwindow/FindaroApplication.h"

#include "widgets/ErrorBox.h"

TFindaroApplication::TFindaroApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TFindaroApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    ReportErrors([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
