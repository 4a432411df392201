#pragma once
// The wait cursor while the window's thread does blocking work (a search, a
// directory read, the update check).

#include <QApplication>
#include <QWidget>

// Shown for the guard's life, restored on every way out. `repaint`, when
// given, is painted at once so that the cursor shows before the work starts.
class TBusyCursor {
  public:
    explicit TBusyCursor(QWidget* repaint = nullptr) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (repaint)
            repaint->repaint();
    }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// For views told "busy" and "not busy" by calls (SetBusyCursor): each "not
// busy" restores only a cursor that a "busy" set, so that an extra one
// cannot take away a cursor someone else set, and whatever is still set
// goes with the owner.
class TBusyCursorSwitch {
  public:
    TBusyCursorSwitch() = default;
    ~TBusyCursorSwitch() {
        while (depth_ > 0)
            Set(false);
    }
    TBusyCursorSwitch(const TBusyCursorSwitch&) = delete;
    TBusyCursorSwitch& operator=(const TBusyCursorSwitch&) = delete;

    void Set(bool busy) {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            ++depth_;
        } else if (depth_ > 0) {
            QApplication::restoreOverrideCursor();
            --depth_;
        }
    }

  private:
    int depth_ = 0;
};
