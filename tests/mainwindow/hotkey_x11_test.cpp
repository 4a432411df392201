// The X11 hot-key backend on a real X server (run inside tests/harness/with-desktop),
// and on a Wayland session the shortcuts portal, played by the test on a
// session bus of its own, with the key grab as the way back.
#include "PrivateSessionBus.h"
#include "TestShortcutsPortal.h"
#include "mainwindow/GlobalHotkey.h"
#include "mainwindow/x11/Hotkeys.h"
#include "search/Diagnostics.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

void Press(const char* keys) {
    ASSERT_EQ(QProcess::execute("xdotool", {"key", keys}), 0) << "xdotool key " << keys;
}

// Another client of the display that holds Super+P itself.
class OtherClient {
  public:
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c_);
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
            xcb_key_symbols_get_keycode(symbols, 0x70), &std::free);
        code_ = codes ? codes.get()[0] : 0;
        xcb_key_symbols_free(symbols);
    }
    ~OtherClient() { xcb_disconnect(c_); }
    bool Grab() {
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(c_, xcb_grab_key_checked(c_, 1, root_, XCB_MOD_MASK_4, code_,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
            &std::free);
        return !error;
    }
    void Ungrab() {
        xcb_ungrab_key(c_, code_, root_, XCB_MOD_MASK_4);
        xcb_flush(c_);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); // round trip
    }

  private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_keycode_t code_ = 0;
};

TEST(HotkeyX11, SuperPReachesUsWithAndWithoutNumLockAndAHeldKeyIsRefusedQuietly) {
    ASSERT_TRUE(qApp) << "DISPLAY is not set: run inside tests/harness/with-desktop";
    int presses = 0;
    auto hotkey = CreateSuperPHotkey([&] { ++presses; });
    ASSERT_TRUE(hotkey) << "the X11 backend is expected on the xcb platform";

    {
        OtherClient other;
        ASSERT_TRUE(other.Grab());
        EXPECT_FALSE(hotkey->Register());
        other.Ungrab();
    }
    ASSERT_TRUE(hotkey->Register()); // a refusal left nothing of ours behind

    Press("super+p");
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 3000));
    Press("Num_Lock");
    Press("super+p");
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 2; }, 3000));
    Press("Num_Lock");

    // While we hold it, no other client gets it; once released, it is free.
    {
        OtherClient other;
        EXPECT_FALSE(other.Grab());
        hotkey->Unregister();
        EXPECT_TRUE(other.Grab());
    }
}

// The session as the program sees it while `this` lives.
class WaylandSession {
  public:
    WaylandSession() : old_(qgetenv("XDG_SESSION_TYPE")) { qputenv("XDG_SESSION_TYPE", "wayland"); }
    ~WaylandSession() { qputenv("XDG_SESSION_TYPE", old_); }

  private:
    QByteArray old_;
};

// The diagnostics lines written since `from`.
std::vector<std::string> LinesSince(size_t from) {
    const auto& lines = Diagnostics().Lines();
    return {lines.begin() + std::ptrdiff_t(std::min(from, lines.size())), lines.end()};
}

TEST(HotkeyPortal, AGrantedBindingNamesTheKeyAndActivatedPressesItWithoutAnyGrab) {
    ASSERT_TRUE(qApp) << "DISPLAY is not set: run inside tests/harness/with-desktop";
    WaylandSession wayland;
    TTestShortcutsPortal portal(TTestShortcutsPortal::Answer::Grant);
    ASSERT_TRUE(portal.registered());
    const size_t logged = Diagnostics().Lines().size();
    int presses = 0;
    auto hotkey = CreateSuperPHotkey([&] { ++presses; });
    ASSERT_TRUE(hotkey);
    EXPECT_TRUE(hotkey->Register());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.shortcuts.empty(); }, 5000))
        << "the shortcut was never bound; calls: " << portal.calls.join(' ').toStdString();

    EXPECT_EQ(portal.calls, QStringList({"CreateSession", "BindShortcuts"}));
    EXPECT_TRUE(portal.requestTokensMissing.isEmpty());
    EXPECT_EQ(portal.boundSession, portal.session);
    ASSERT_EQ(portal.shortcuts.size(), 1u);
    EXPECT_EQ(portal.shortcuts[0].id, "show-findaro");
    EXPECT_EQ(portal.shortcuts[0].properties.value("description").toString(),
              "Show the Findaro search bar");
    EXPECT_EQ(portal.shortcuts[0].properties.value("preferred_trigger").toString(), "LOGO+p");

    // Another shortcut of the session is not ours.
    portal.Activate("something-else");
    portal.Activate("show-findaro");
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 3000))
        << "Activated did not reach the callback (was the Response heard?)";
    portal.Flush();
    EXPECT_EQ(presses, 1);
    // The portal holds the key: nothing grabbed on the X display, nothing logged.
    {
        OtherClient other;
        EXPECT_TRUE(other.Grab());
        other.Ungrab();
    }
    EXPECT_TRUE(LinesSince(logged).empty());

    hotkey->Unregister();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !portal.closedSession.isEmpty(); }, 3000));
    EXPECT_EQ(portal.closedSession, portal.session);
    portal.Activate("show-findaro");
    portal.Flush();
    EXPECT_EQ(presses, 1) << "an Activated after Unregister still pressed the key";
}

// Without the portal's answer the key is grabbed on the X display as before,
// and the diagnostics log says once why.
TEST(HotkeyPortal, RefusedAbsentOrSilentPortalFallsBackToTheKeyGrab) {
    ASSERT_TRUE(qApp) << "DISPLAY is not set: run inside tests/harness/with-desktop";
    struct Case {
        const char* name;
        std::optional<TTestShortcutsPortal::Answer> portal; // none: no portal on the bus
        const char* logged;
    };
    const Case cases[] = {
        {"refused", TTestShortcutsPortal::Answer::Refuse, "was refused by the user"},
        {"absent", std::nullopt, "is not available"},
        {"silent", TTestShortcutsPortal::Answer::Silent, "gave no answer within 0.5 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaylandSession wayland;
        std::unique_ptr<TTestShortcutsPortal> portal;
        if (c.portal) {
            portal = std::make_unique<TTestShortcutsPortal>(*c.portal);
            ASSERT_TRUE(portal->registered());
        }
        const size_t logged = Diagnostics().Lines().size();
        int presses = 0;
        auto pressed = [&] { ++presses; };
        auto hotkey = CreatePortalHotkey(
            pressed, [&] { return CreateKeyGrabHotkey(pressed); }, std::chrono::milliseconds(500));
        EXPECT_TRUE(hotkey->Register());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !LinesSince(logged).empty(); }, 5000))
            << "no fallback was logged";
        const auto lines = LinesSince(logged);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(std::string("\tGlobal Hot Key : the desktop's shortcuts portal ") +
                                c.logged),
                  std::string::npos)
            << lines[0];
        EXPECT_TRUE(lines[0].ends_with("; Windows Key + P is grabbed on the X display instead"))
            << lines[0];
        EXPECT_EQ(hotkey->Note(), lines[0].substr(lines[0].find('\t') + 1)); // for every search

        Press("super+p");
        EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 3000))
            << "the fallback grab did not take the key";
        hotkey.reset();
        OtherClient other; // and the grab went with the hot key
        EXPECT_TRUE(other.Grab());
        other.Ungrab();
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Without a display the test itself fails and says why; listing the
    // tests needs none.
    // The bus outlives the application's connections to it.
    std::unique_ptr<TPrivateSessionBus> bus;
    std::unique_ptr<QApplication> app;
    if (std::getenv("DISPLAY")) {
        bus = std::make_unique<TPrivateSessionBus>();
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
