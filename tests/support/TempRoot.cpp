// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kelvanor::test {

namespace {

// Builds a throwaway directory tree in which each drive letter is a directory or link under
// drives/, and deletes it at the end. TempRoot maps drive-letter paths through its Host, while
// DriveBuilder joins root, letter and relative path itself. A builder keeps a reference to its
// root and must not outlive it. Failed writes and paths that do not map throw; clean-up ignores
// errors.
std::string MakeTempDirectory() {
    fs::path base = fs::temp_directory_path() / "kelvanor-test-XXXXXX";
    std::string pattern = base.string();
    // mkdtemp overwrites the X's in place, so it needs this writable copy, which then holds the
    // real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

void WriteHostFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream bad, so this check covers it too.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace

DriveBuilder::DriveBuilder(const TempRoot& root, char letter, std::string relative)
    : root_(root), letter_(letter), relative_(std::move(relative)) {}

std::string DriveBuilder::HostPath() const {
    std::string path = root_.path() + "/drives/" + letter_;
    if (!relative_.empty()) {
        path += "/" + relative_;
    }
    return path;
}

std::string DriveBuilder::DrivePath() const {
    std::string path = std::string(1, letter_) + ":\\";
    // Letter D with "WINDOWS/TEMP" gives D:\WINDOWS\TEMP; an empty relative path gives D:\.
    for (char c : relative_) {
        path += c == '/' ? '\\' : c;
    }
    return path;
}

DriveBuilder DriveBuilder::Dir(std::string_view relative) const {
    // "TEMP" under "WINDOWS" becomes "WINDOWS/TEMP"; at the drive's top no slash is put in front,
    // which keeps the rule for relative_.
    std::string next =
        relative_.empty() ? std::string(relative) : relative_ + "/" + std::string(relative);
    fs::create_directories(root_.path() + "/drives/" + letter_ + "/" + next);
    return DriveBuilder(root_, letter_, next);
}

const DriveBuilder& DriveBuilder::File(std::string_view name, std::string_view bytes) const {
    WriteHostFile(fs::path(HostPath()) / std::string(name), bytes);
    return *this;
}

const DriveBuilder& DriveBuilder::Symlink(std::string_view name, std::string_view target) const {
    fs::create_symlink(std::string(target), fs::path(HostPath()) / std::string(name));
    return *this;
}

const DriveBuilder& DriveBuilder::Chmod(std::string_view name, unsigned mode) const {
    // `mode` is the complete new set of bits: 0555 also takes write permission away.
    fs::permissions(fs::path(HostPath()) / std::string(name), static_cast<fs::perms>(mode),
                    fs::perm_options::replace);
    return *this;
}

// host_ is built from path_, so path_ must stay declared before it in the class.
TempRoot::TempRoot() : path_(MakeTempDirectory()), host_(path_, path_ + "/autostart") {
    fs::create_directories(path_ + "/drives/C/KELVANOR");
    fs::create_directories(path_ + "/drives/C/WINDOWS");
}

TempRoot::~TempRoot() {
    std::error_code ignored;
    // Give back write permission first so read-only directories come down too.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Changing permissions follows links, so a link is skipped to leave its target outside the
        // root alone. A directory gets its bits before the iterator steps into it.
        if (!it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

DriveBuilder TempRoot::Drive(char letter) const {
    fs::path drive = path_ + "/drives/" + letter;
    // A drive made by LinkDrive stays a link, and the builder then works in the link's target.
    if (!fs::is_symlink(drive)) {
        fs::create_directories(drive);
    }
    return DriveBuilder(*this, letter);
}

void TempRoot::LinkDrive(char letter, const std::string& hostTarget) const {
    fs::path drive = path_ + "/drives/" + letter;
    std::error_code ignored;
    // This removes an old link or an empty directory. A drive that holds entries stays, and
    // create_symlink then throws because the name is taken.
    fs::remove(drive, ignored);
    fs::create_symlink(hostTarget, drive);
}

std::string TempRoot::HostPath(std::string_view drivePath) const {
    auto mapped = host_.HostPath(drivePath);
    if (!mapped) {
        throw std::runtime_error("not a drive path: " + std::string(drivePath));
    }
    return *mapped;
}

void TempRoot::Write(std::string_view drivePath, std::string_view bytes) const {
    WriteHostFile(HostPath(drivePath), bytes);
}

std::string TempRoot::Read(std::string_view drivePath) const {
    return ReadHostFile(HostPath(drivePath));
}

bool TempRoot::Exists(std::string_view drivePath) const {
    std::error_code ignored;
    // The link itself is looked at, so a dangling link counts as existing.
    return fs::exists(fs::symlink_status(HostPath(drivePath), ignored));
}

std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string ReadHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void SetLocalDate(const std::string& hostPath, int year, int month, int day) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0: 5 March 2024 is stored as 124, 2, 5.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    // -1 lets mktime work out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    const timespec stamp{std::mktime(&local), 0};
    const timespec times[2] = {stamp, stamp};
    // For a symbolic link, the link's own times are set, not its target's.
    if (utimensat(AT_FDCWD, hostPath.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("cannot set the times of " + hostPath);
    }
}

std::vector<std::string> HostEntries(const std::string& hostDirectory) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(hostDirectory, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

bool RunningAsRoot() {
    return geteuid() == 0;
}

} // namespace kelvanor::test
