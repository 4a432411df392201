#pragma once
// The ways the Linux desktop binds Super+P, chosen by CreateSuperPHotkey:
// through the desktop's global shortcuts portal on a Wayland session, where
// an X11 key grab sees only the keys pressed in X windows, and otherwise by
// the grab.
#include "mainwindow/GlobalHotkey.h"

#include <chrono>

// A passive grab of the key on the X display's root window; nullptr where
// the program does not run on X.
std::unique_ptr<IGlobalHotkey> CreateKeyGrabHotkey(std::function<void()> pressed);

// Binds the key through org.freedesktop.portal.GlobalShortcuts on the session
// bus. Register() only starts the exchange and answers true; where the portal
// is absent, refuses or gives no answer within answerLimit, `fallback` is made
// and registered instead (it may give nullptr), and one line in the
// diagnostics log says why.
std::unique_ptr<IGlobalHotkey>
CreatePortalHotkey(std::function<void()> pressed,
                   std::function<std::unique_ptr<IGlobalHotkey>()> fallback,
                   std::chrono::milliseconds answerLimit);

// What the portal is told about the key.
inline constexpr const char* PortalShortcutId = "show-findaro";
inline constexpr const char* PortalShortcutDescription = "Show the Findaro search bar";
inline constexpr const char* PortalShortcutTrigger = "LOGO+p";
