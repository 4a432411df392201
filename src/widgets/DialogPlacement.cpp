#include "widgets/DialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void CentreOn(QWidget& dialog, const QWidget* on) {
    // A hidden main window (the pop-up bar between two searches) is no place
    // to centre on: the screen is.
    if (on && !on->isVisible())
        on = nullptr;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (on && QGuiApplication::screenAt(on->frameGeometry().center()))
        screen = QGuiApplication::screenAt(on->frameGeometry().center());
    if (!screen)
        return;
    const QRect area = on ? on->frameGeometry() : screen->geometry();
    dialog.ensurePolished();
    QRect frame = dialog.frameGeometry();
    frame.moveCenter(area.center());
    // The main window is a thin bar at the screen's edge, or was never shown
    // at all: a dialog centred on it must still be wholly on the screen.
    const QRect work = screen->availableGeometry();
    frame.moveLeft(std::clamp(frame.left(), work.left(),
                              std::max(work.left(), work.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), work.top(),
                             std::max(work.top(), work.bottom() - frame.height() + 1)));
    dialog.move(frame.topLeft());
}

void PlaceBeside(QWidget& window, const QWidget* anchor) {
    if (anchor && !anchor->isVisible())
        anchor = nullptr;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (anchor && QGuiApplication::screenAt(anchor->frameGeometry().center()))
        screen = QGuiApplication::screenAt(anchor->frameGeometry().center());
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    window.ensurePolished();
    QRect frame = window.frameGeometry();
    if (anchor) {
        const QRect beside = anchor->frameGeometry();
        frame.moveBottom(beside.bottom());
        frame.moveRight(beside.left() - 1);
        if (frame.left() < work.left() && work.right() - beside.right() >= frame.width())
            frame.moveLeft(beside.right() + 1);
    } else {
        frame.moveBottomRight(work.bottomRight());
    }
    frame.moveLeft(std::clamp(frame.left(), work.left(),
                              std::max(work.left(), work.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), work.top(),
                             std::max(work.top(), work.bottom() - frame.height() + 1)));
    window.move(frame.topLeft());
}

void KeepOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen || !window.isVisible())
        return;
    const QRect work = screen->availableGeometry();
    QRect frame = window.frameGeometry();
    frame.moveLeft(std::clamp(frame.left(), work.left(),
                              std::max(work.left(), work.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), work.top(),
                             std::max(work.top(), work.bottom() - frame.height() + 1)));
    if (frame.topLeft() != window.frameGeometry().topLeft())
        window.move(frame.topLeft());
}
