// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kelvanor::test {

// A desktop of the test's own: a fresh temporary folder whose data and
// configuration folders the environment names (XDG_DATA_HOME, XDG_DATA_DIRS,
// XDG_CONFIG_HOME, XDG_CONFIG_DIRS), so that the desktop's programs for a type
// are the ones the test gives it and none of the machine's (a browser,
// vim.desktop). No session bus is named either. The desktop's menus are read
// once per process, at the first look: make it before that.
class TestDesktop {
public:
    TestDesktop();
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    const std::string& path() const { return path_; }

    // A menu entry `id` (viewer.desktop) whose Exec line is `exec`, with
    // further keys (`extraKeys`, whole lines), in the user's data folder.
    void AddProgram(std::string_view id, std::string_view exec,
                    std::string_view extraKeys = {}) const;
    // What the data folder's database says each program opens: the lines of
    // mimeinfo.cache ("text/html=viewer.desktop;").
    void SetTypes(std::string_view lines) const;
    // The user's choices: the lines of mimeapps.list's default applications
    // ("text/plain=viewer.desktop").
    void SetDefaults(std::string_view lines) const;

private:
    std::string path_;
};

} // namespace kelvanor::test
