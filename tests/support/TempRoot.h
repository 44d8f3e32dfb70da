// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::test {

class TempRoot;

// Builds a tree on one drive of a temporary system root, so that a test reads
// like the tree it checks: root.Drive('D').Dir("WINDOWS/TEMP").File("A.TMP", "").
class DriveBuilder {
public:
    DriveBuilder(const TempRoot& root, char letter, std::string relative = {});

    // A sub-directory (made with its parents); the builder returned works in it.
    DriveBuilder Dir(std::string_view relative) const;
    // A file with these bytes in the builder's directory.
    const DriveBuilder& File(std::string_view name, std::string_view bytes = {}) const;
    // A symbolic link in the builder's directory.
    const DriveBuilder& Symlink(std::string_view name, std::string_view target) const;
    // Permission bits of an entry in the builder's directory.
    const DriveBuilder& Chmod(std::string_view name, unsigned mode) const;

    // The host path of the builder's directory, and its drive-letter path.
    std::string HostPath() const;
    std::string DrivePath() const;

private:
    const TempRoot& root_;
    char letter_;
    std::string relative_; // "/"-separated, no leading or trailing slash
};

// A temporary system root with drive C holding C:\KELVANOR and C:\WINDOWS;
// removed with everything in it when the test ends. Nothing outside it is
// touched (the Run key lives in <root>/autostart).
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& path() const { return path_; }
    const platform::Host& host() const { return host_; }
    // Gives the root's host these user places in place of the test process's.
    void SetUserPlaces(platform::UserPlaces places) { host_.SetUserPlaces(std::move(places)); }

    // Makes drive `letter` a real directory (if it is not one) and builds in it.
    DriveBuilder Drive(char letter) const;
    // Makes drive `letter` a symbolic link to a host directory.
    void LinkDrive(char letter, const std::string& hostTarget) const;

    // Host path of a drive-letter path (which must map).
    std::string HostPath(std::string_view drivePath) const;
    // Whole-file helpers on drive-letter paths, for setting up and checking.
    void Write(std::string_view drivePath, std::string_view bytes) const;
    std::string Read(std::string_view drivePath) const;
    bool Exists(std::string_view drivePath) const;

private:
    std::string path_;
    platform::Host host_;
};

// The bytes of a text written as lines, each followed by CR LF.
std::string Lines(std::initializer_list<std::string_view> lines);

// The bytes of a host file ("" when it cannot be read).
std::string ReadHostFile(const std::string& hostPath);

// Sets the access and modification times of a host file to local noon of a
// date.
void SetLocalDate(const std::string& hostPath, int year, int month, int day);

// The names of every entry of a host directory, hidden ones too, sorted.
std::vector<std::string> HostEntries(const std::string& hostDirectory);

// True when the tests run with root's privileges (permission checks do not
// apply to root, so tests of permission errors are skipped there).
bool RunningAsRoot();

} // namespace kelvanor::test
