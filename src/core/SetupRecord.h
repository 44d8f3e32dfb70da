// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

// What setup leaves for the uninstaller to find what it put outside the
// system root: the shortcut names the desktop's menu entry, a record in the
// install directory names the document types, and both host files carry
// setup's mark so that nothing else of the same name is ever deleted.
namespace kelvanor::layout {

// The program's shortcut on drive C: one line, the host path of the menu entry.
inline constexpr std::string_view kShortcutPath =
    "C:\\WINDOWS\\Start Menu\\Programs\\ZR KELVANOR.LNK";
inline constexpr std::string_view kShortcutDirectory = "C:\\WINDOWS\\Start Menu\\Programs";

// One line, the host path of the document types package (shared-mime-info).
inline constexpr std::string_view kDocumentTypesRecord = "C:\\KELVANOR\\DOCTYPES.XLT";

// Where setup writes that package, below the user's data folder
// ($XDG_DATA_HOME), and the type database it belongs to.
inline constexpr std::string_view kTypeDatabase = "mime";
inline constexpr std::string_view kDocumentTypesPackage = "mime/packages/kelvanor.xml";

// The line that marks the menu entry as setup's.
inline constexpr std::string_view kMenuEntryMark = "X-Kelvanor-Setup=true";
// The line that marks the document types package as setup's.
inline constexpr std::string_view kDocumentTypesMark = "<!-- X-Kelvanor-Setup=true -->";

} // namespace kelvanor::layout
