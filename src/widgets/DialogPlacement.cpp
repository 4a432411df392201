#include "widgets/DialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The screen `on` stands on, or the primary one.
const QScreen* ScreenOf(const QWidget* on) {
    if (on && QGuiApplication::screenAt(on->frameGeometry().center()))
        return QGuiApplication::screenAt(on->frameGeometry().center());
    return QGuiApplication::primaryScreen();
}

// The top-left corner that puts `frame` wholly inside `work`, or at its
// top-left where it is larger.
QPoint Inside(QRect frame, const QRect& work) {
    frame.moveLeft(std::clamp(frame.left(), work.left(),
                              std::max(work.left(), work.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), work.top(),
                             std::max(work.top(), work.bottom() - frame.height() + 1)));
    return frame.topLeft();
}

} // namespace

void CentreOn(QWidget& dialog, const QWidget* on) {
    // A hidden main window (the pop-up bar between two searches) is no place
    // to centre on: the screen is.
    if (on && !on->isVisible())
        on = nullptr;
    const QScreen* screen = ScreenOf(on);
    if (!screen)
        return;
    const QRect area = on ? on->frameGeometry() : screen->geometry();
    dialog.ensurePolished();
    QRect frame = dialog.frameGeometry();
    frame.moveCenter(area.center());
    // The main window is a thin bar at the screen's edge, or was never shown
    // at all: a dialog centred on it must still be wholly on the screen.
    dialog.move(Inside(frame, screen->availableGeometry()));
}

void PlaceBeside(QWidget& window, const QWidget* anchor) {
    if (anchor && !anchor->isVisible())
        anchor = nullptr;
    const QScreen* screen = ScreenOf(anchor);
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
    window.move(Inside(frame, work));
}

void KeepOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen || !window.isVisible())
        return;
    const QPoint corner = Inside(window.frameGeometry(), screen->availableGeometry());
    if (corner != window.frameGeometry().topLeft())
        window.move(corner);
}
