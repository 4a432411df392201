// X11 backend: ask the window manager as a pager would (source indication 2,
// which focus-stealing prevention lets through), then set the input focus
// directly in case the manager still declines.
#include "mainwindow/WindowActivation.h"

#include "mainwindow/x11/Xcb.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// A request about `win` to the window manager, sent to the root window as
// the EWMH client messages are.
void SendToWindowManager(xcb_connection_t* c, xcb_window_t root, xcb_window_t win, xcb_atom_t type,
                         const uint32_t (&data)[5]) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = win;
    message.type = type;
    std::memcpy(message.data.data32, data, sizeof data);
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}
} // namespace

void ForceWindowActivation(QWidget& window) {
    xcb_connection_t* c = XcbConnection();
    if (!c || !window.isVisible())
        return;
    const auto win = xcb_window_t(window.winId());

    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, win), nullptr));
    // The pop-up is no task of its own: task bars and pagers list every
    // managed window that does not ask to be left out, and the window
    // manager drops the request whenever the window is hidden, so it is
    // repeated at every showing.
    const xcb_atom_t state = XcbAtom(c, "_NET_WM_STATE");
    if (geometry && state != XCB_ATOM_NONE)
        SendToWindowManager(c, geometry->root, win, state,
                            {1 /* add */, XcbAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                             XcbAtom(c, "_NET_WM_STATE_SKIP_PAGER"), 2 /* source: pager */, 0});

    const xcb_atom_t active = XcbAtom(c, "_NET_ACTIVE_WINDOW");
    if (geometry && active != XCB_ATOM_NONE)
        SendToWindowManager(c, geometry->root, win, active,
                            {2 /* source: pager */, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0});

    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, win), nullptr));
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
        // Checked, so that a refusal (the window unmapped meanwhile) is ours to drop.
        XcbReply<xcb_generic_error_t> error(xcb_request_check(
            c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, win, XCB_CURRENT_TIME)));
    }
    xcb_flush(c);
}
