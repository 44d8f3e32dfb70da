// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestDesktop.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kelvanor::test {

namespace {

// Throws when the file cannot be opened as well as when the write fails, since a stream that
// failed to open stays failed through the insertion.
void WriteText(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace

TestDesktop::TestDesktop() {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string and holds
    // the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "kelvanor-desktop-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a desktop folder");
    }
    path_ = pattern;
    // Made up front because the later writes open files in data/applications and config, and an
    // ofstream creates no directories.
    for (const char* folder : {"data/applications", "system", "config", "xdg"}) {
        fs::create_directories(path_ + "/" + folder);
    }
    ::setenv("XDG_DATA_HOME", (path_ + "/data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (path_ + "/system").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (path_ + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (path_ + "/xdg").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path_ + "/no-bus").c_str(), 1);
}

TestDesktop::~TestDesktop() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void TestDesktop::AddProgram(std::string_view id, std::string_view exec,
                             std::string_view extraKeys) const {
    // The id serves as both file name and Name. The extra keys follow Exec directly, so they still
    // belong to the [Desktop Entry] group.
    WriteText(path_ + "/data/applications/" + std::string(id),
              "[Desktop Entry]\nType=Application\nName=" + std::string(id) +
                  "\nExec=" + std::string(exec) + "\n" + std::string(extraKeys));
}

void TestDesktop::SetTypes(std::string_view lines) const {
    // The file is rewritten whole, so a second call drops the lines of the first; pass all types
    // together.
    WriteText(path_ + "/data/applications/mimeinfo.cache", "[MIME Cache]\n" + std::string(lines));
}

void TestDesktop::SetDefaults(std::string_view lines) const {
    WriteText(path_ + "/config/mimeapps.list", "[Default Applications]\n" + std::string(lines));
}

} // namespace kelvanor::test
