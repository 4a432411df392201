#pragma once
#include <functional>
#include <memory>
#include <string>

// The global hot key Super+P (the Windows key and P).
class IGlobalHotkey {
  public:
    virtual ~IGlobalHotkey() = default;
    // False when the display refused the key (another client holds it).
    virtual bool Register() = 0;
    virtual void Unregister() = 0;
    // Why the key is not held as asked (a desktop that refused it), for the
    // diagnostics log to repeat at every search; empty when nothing is amiss.
    virtual std::string Note() const { return {}; }
};

// The display server's backend, or nullptr where it offers no global hot key.
// `pressed` runs from the event loop, so its errors reach the standard error box.
std::unique_ptr<IGlobalHotkey> CreateSuperPHotkey(std::function<void()> pressed);
