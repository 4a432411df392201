#pragma once
#include <Qt>

class QWidget;

// Moves `dialog` so that it is centred on `on`, or on the screen when `on` is
// null or hidden, and wholly inside the screen's work area.

// The window frame of a fixed-size dialog: a title and a close button.
constexpr auto FixedDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
void CentreOn(QWidget& dialog, const QWidget* on);

// Moves `window` beside `anchor` (the pop-up) on the anchor's screen: to its
// left, bottoms level, or to its right where the left has no room, and
// wholly inside the screen's work area. Without a visible anchor, on the
// primary screen's bottom-right corner.
void PlaceBeside(QWidget& window, const QWidget* anchor);

// Moves a shown `window` back wholly inside its screen's work area, after it
// grew.
void KeepOnScreen(QWidget& window);
