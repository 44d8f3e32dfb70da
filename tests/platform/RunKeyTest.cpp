// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RunKey.h"
#include "core/OtherUser.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kelvanor::platform;
using kelvanor::test::TempRoot;

namespace {

// A file that cannot be opened reads as empty text, so a missing entry shows up as a failed
// comparison and not as an exception.
std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Counts every name except `.` and `..`, hidden ones included, so a leftover temporary would be
// noticed. Throws when the directory does not exist.
std::size_t HostNamesIn(const std::string& directory) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

TEST(RunKey, SetExistsDeleteRoundTrip) {
    TempRoot root;
    const Host& host = root.host();
    EXPECT_FALSE(RunValueExists(host, "ZR Kelvanor"));
    EXPECT_EQ(DeleteRunValue(host, "ZR Kelvanor"), ENOENT); // no folder yet

    ASSERT_EQ(OpenRunKey(host), 0);
    EXPECT_TRUE(fs::is_directory(host.autostartDirectory()));
    EXPECT_FALSE(RunValueExists(host, "ZR Kelvanor"));

    ASSERT_EQ(SetRunValue(host, "ZR Kelvanor", "C:\\KELVANOR\\ZRSTART.EXE"), 0);
    EXPECT_TRUE(RunValueExists(host, "ZR Kelvanor"));
    // A value is found by its whole name; the beginning of a stored one does not match.
    EXPECT_FALSE(RunValueExists(host, "ZR"));
    EXPECT_EQ(ReadHost(host.autostartDirectory() + "/ZR Kelvanor.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=ZR Kelvanor\n"
              "Exec=\"" +
                  root.path() +
                  "/drives/C/KELVANOR/ZRSTART.EXE\"\n"
                  "X-GNOME-Autostart-enabled=true\n");

    // Setting the same name again replaces its entry, so the folder still holds one file.
    ASSERT_EQ(SetRunValue(host, "ZR Kelvanor", "C:\\KELVANOR\\ZRSTART.EXE"), 0); // again
    EXPECT_EQ(HostNamesIn(host.autostartDirectory()), 1u);

    EXPECT_EQ(DeleteRunValue(host, "ZR Kelvanor"), 0);
    EXPECT_FALSE(RunValueExists(host, "ZR Kelvanor"));
    EXPECT_EQ(DeleteRunValue(host, "ZR Kelvanor"), ENOENT);
}

TEST(RunKey, ExecLineQuotesAPathWithReservedCharacters) {
    TempRoot root;
    // The space in the root's name puts a blank into the host path as well. Nothing opens the run
    // key first: SetRunValue has to manage without that call.
    Host host(root.path() + "/my root", root.path() + "/autostart");
    ASSERT_EQ(SetRunValue(host, "Odd", "C:\\KELVANOR\\A$B 100%.EXE"), 0);
    std::string entry = ReadHost(host.autostartDirectory() + "/Odd.desktop");
    // Quoted, `$` escaped inside the quotes, `%` doubled, and the backslash of
    // the quoting escaped once more by the string rules.
    std::string exec = "Exec=\"" + root.path() + "/my root/drives/C/KELVANOR/A\\\\$B 100%%.EXE\"\n";
    // Traced for `A$B 100%.EXE`: quoting gives `A\$B`, the string rules make that `A\\$B`, and
    // `100%` becomes `100%%`. Each backslash in the file takes two in the C++ literal, hence four
    // above.
    EXPECT_NE(entry.find(exec), std::string::npos) << entry;
}

TEST(RunKey, BadNamesAndPathsAreRefused) {
    TempRoot root;
    // A slash would turn the name into a path below the autostart folder, since the value's name
    // is also its file's name.
    EXPECT_EQ(SetRunValue(root.host(), "a/b", "C:\\X.EXE"), EINVAL);
    EXPECT_EQ(SetRunValue(root.host(), "", "C:\\X.EXE"), EINVAL);
    EXPECT_EQ(SetRunValue(root.host(), "ok", "not a drive path"), EINVAL);
    EXPECT_FALSE(RunValueExists(root.host(), "a/b"));
}

TEST(RunKey, AFolderThatCannotBeMadeOrWrittenDoesNotOpen) {
    TempRoot root;
    // The stream is a temporary that closes at the end of the statement, so the file is in place
    // before the run key is opened.
    std::ofstream(root.path() + "/autostart") << "a file where the folder should be";
    EXPECT_EQ(OpenRunKey(root.host()), ENOTDIR);
    EXPECT_EQ(SetRunValue(root.host(), "ZR Kelvanor", "C:\\KELVANOR\\ZRSTART.EXE"), ENOTDIR);

    // A folder the user may not write: read-only to its owner, and asked as
    // another user where the tests run as root (root writes any folder).
    TempRoot other;
    fs::create_directories(other.host().autostartDirectory());
    // Lets another user pass through the root, so that the EACCES below comes from the autostart
    // folder and not from the path above it.
    fs::permissions(other.path(), fs::perms(0755), fs::perm_options::replace);
    // Taken away only after the folder exists. 0555 removes writing but keeps listing and
    // entering, which the count at the end relies on.
    fs::permissions(other.host().autostartDirectory(), fs::perms(0555), fs::perm_options::replace);
    EXPECT_EQ(kelvanor::test::RunWithoutPrivileges([&] { return OpenRunKey(other.host()); }),
              EACCES);
    EXPECT_EQ(kelvanor::test::RunWithoutPrivileges([&] {
                  return SetRunValue(other.host(), "ZR Kelvanor", "C:\\KELVANOR\\ZRSTART.EXE");
              }),
              EACCES);
    // A refused write must leave nothing behind, not even a partly written entry.
    EXPECT_EQ(HostNamesIn(other.host().autostartDirectory()), 0u);
}

} // namespace
