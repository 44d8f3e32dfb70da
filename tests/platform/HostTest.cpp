#include "platform/Host.h"
#include "platform/Clock.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using kelvanor::platform::Host;
using kelvanor::platform::LocalDate;
using kelvanor::test::TempRoot;

namespace {

struct MappingCase {
    const char* drivePath;
    std::optional<std::string> relative; // below the system root; nothing: does not map
};

TEST(HostPath, MapsDriveLetterPathsBelowTheDriveTable) {
    const MappingCase cases[] = {
        {"C:\\KELVANOR\\KELVANOR.INI", "/drives/C/KELVANOR/KELVANOR.INI"},
        {"c:\\windows", "/drives/C/windows"},
        {"D:\\", "/drives/D/"},
        {"D:", "/drives/D/"},
        {"E:\\Temporary Internet Files\\a b.tmp", "/drives/E/Temporary Internet Files/a b.tmp"},
        {"C:\\KELVANOR\\", "/drives/C/KELVANOR"}, // one trailing separator is tolerated
        {"C:\\SaveArea\\D;\xC2\xABWINDOWS", "/drives/C/SaveArea/D;\xC2\xABWINDOWS"},
        {"C:\\a\\\\b", std::nullopt},
        {"C:\\a\\\\", std::nullopt},
        {"C:\\\\", std::nullopt},
        {"C:\\.\\a", std::nullopt},
        {"C:\\a\\..\\..\\etc", std::nullopt},
        {"C:\\..", std::nullopt},
        {"C:\\a/../b", std::nullopt},
        {"C:\\a\nb", std::nullopt},
        {"C:KELVANOR", std::nullopt},
        {"1:\\a", std::nullopt},
        {"CC:\\a", std::nullopt},
        {"\\\\server\\share", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"", std::nullopt},
        {"C", std::nullopt},
    };
    Host host("/sys-root");
    for (const MappingCase& c : cases) {
        auto mapped = host.HostPath(c.drivePath);
        if (c.relative) {
            ASSERT_TRUE(mapped.has_value()) << c.drivePath;
            EXPECT_EQ(*mapped, "/sys-root" + *c.relative) << c.drivePath;
        } else {
            EXPECT_FALSE(mapped.has_value()) << c.drivePath << " -> " << mapped.value_or("");
        }
    }
}

TEST(HostPath, SplitDrivePathGivesUpperLetterAndComponents) {
    char letter = 0;
    std::vector<std::string_view> components;
    ASSERT_TRUE(kelvanor::platform::SplitDrivePath("d:\\A\\b c\\", letter, components));
    EXPECT_EQ(letter, 'D');
    EXPECT_EQ(components, (std::vector<std::string_view>{"A", "b c"}));
    ASSERT_TRUE(kelvanor::platform::SplitDrivePath("C:\\", letter, components));
    EXPECT_TRUE(components.empty());
}

TEST(Host, AutostartDefaultsBelowTheRoot) {
    Host host("/r/", "");
    EXPECT_EQ(host.root(), "/r");
    EXPECT_EQ(host.autostartDirectory(), "/r/autostart");
    EXPECT_EQ(host.DrivesDirectory(), "/r/drives");
    EXPECT_EQ(Host("/r", "/x/autostart").autostartDirectory(), "/x/autostart");
}

TEST(Host, DriveLettersAreTheSingleCapitalsOfTheDriveTable) {
    TempRoot root;
    root.Drive('E');
    root.LinkDrive('D', root.path() + "/nowhere"); // dangling: a drive that does not answer
    fs::create_directories(root.path() + "/drives/AB");
    fs::create_directories(root.path() + "/drives/f");
    std::ofstream(root.path() + "/drives/G") << "a file is no drive";
    EXPECT_EQ(root.host().DriveLetters(), (std::vector<char>{'C', 'D', 'E'}));
    EXPECT_TRUE(Host("/no/such/root").DriveLetters().empty());
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Host, FromEnvironmentPrefersKelvanorRoot) {
    ScopedEnvironment env;
    env.Set("KELVANOR_ROOT", "/portable/root");
    env.Set("XDG_CONFIG_HOME", "/cfg");
    Host host = Host::FromEnvironment();
    EXPECT_EQ(host.root(), "/portable/root");
    EXPECT_EQ(host.autostartDirectory(), "/cfg/autostart");
}

TEST(Host, FromEnvironmentFallsBackToXdgDirectories) {
    ScopedEnvironment env;
    env.Set("KELVANOR_ROOT", nullptr);
    env.Set("HOME", "/home/tester");
    env.Set("XDG_DATA_HOME", "/data");
    env.Set("XDG_CONFIG_HOME", nullptr);
    Host host = Host::FromEnvironment(); // the test binary does not lie in a system root
    EXPECT_EQ(host.root(), "/data/kelvanor");
    EXPECT_EQ(host.autostartDirectory(), "/home/tester/.config/autostart");

    env.Set("XDG_DATA_HOME", "relative/is/ignored");
    EXPECT_EQ(Host::FromEnvironment().root(), "/home/tester/.local/share/kelvanor");
}

TEST(Clock, ConvertsSecondsToTheLocalDate) {
    ScopedEnvironment env;
    env.Set("TZ", "UTC0");
    ::tzset();
    EXPECT_EQ(kelvanor::platform::ToLocalDate(0), (LocalDate{1970, 1, 1}));
    EXPECT_EQ(kelvanor::platform::ToLocalDate(951782400), (LocalDate{2000, 2, 29}));
    EXPECT_EQ(kelvanor::platform::ToLocalDate(INT64_MAX).year, 0); // cannot be converted
    auto now = [] {
        return kelvanor::platform::ToLocalDate(
            std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    LocalDate before = now();
    LocalDate today = kelvanor::platform::Today();
    LocalDate after = now();
    EXPECT_TRUE(today == before || today == after);
}

TEST(Clock, SleepsAtLeastTheTimeAsked) {
    auto start = std::chrono::steady_clock::now();
    kelvanor::platform::SleepMilliseconds(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

} // namespace
