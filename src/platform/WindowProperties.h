// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

struct xcb_connection_t;

namespace kelvanor::platform {

// Names the menu entry of a window's program on an X11 display: the window's
// properties _GTK_APPLICATION_ID and _KDE_NET_WM_DESKTOP_FILE (UTF-8 text),
// by which docks and task switchers match the window with its desktop file
// (`desktopFileName`, the desktop-file ID without ".desktop"). Returns false
// when the display did not take them.
bool NameDesktopFileOfWindow(xcb_connection_t* connection, std::uint32_t window,
                             std::string_view desktopFileName);

} // namespace kelvanor::platform
