// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WindowProperties.h"

#include <cstdlib>
#include <xcb/xcb.h>

namespace kelvanor::platform {

namespace {

// The atom of a property or type name; XCB_ATOM_NONE when the display
// answers nothing.
xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
    // The 0 (only_if_exists) makes the display create an atom it does not have yet. The name goes
    // with its length, so it needs no terminating NUL.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    // Copied out first, as the reply is heap memory that the caller must free.
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

bool NameDesktopFileOfWindow(xcb_connection_t* connection, std::uint32_t window,
                             std::string_view desktopFileName) {
    if (connection == nullptr || window == 0 || xcb_connection_has_error(connection) != 0) {
        return false;
    }
    const xcb_atom_t text = Atom(connection, "UTF8_STRING");
    if (text == XCB_ATOM_NONE) {
        return false;
    }
    // One property failing does not stop the other from being tried, so false can still leave one
    // of them set.
    bool named = true;
    for (const std::string_view property : {"_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE"}) {
        const xcb_atom_t atom = Atom(connection, property);
        if (atom == XCB_ATOM_NONE) {
            named = false;
            continue;
        }
        // Format 8 makes the length a count of bytes. The checked form keeps an error out of the
        // event queue, for the call below to collect.
        const xcb_void_cookie_t cookie = xcb_change_property_checked(
            connection, XCB_PROP_MODE_REPLACE, window, atom, text, 8,
            static_cast<std::uint32_t>(desktopFileName.size()), desktopFileName.data());
        // Waits for the display's answer; null means the property was taken.
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            std::free(error);
            named = false;
        }
    }
    return named;
}

} // namespace kelvanor::platform
