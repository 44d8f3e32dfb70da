// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/TempRoot.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::test {

// A temporary system root that kelvanor-setup installed into, with small
// scripts for the programs, and a folder outside the system root that holds
// setup's sources, the desktop's data folder (menu entry, document types) and
// whatever a test puts beside them (canaries). The root's host takes that data
// folder as the user's, as the uninstaller of that installation would.
class InstalledRoot {
public:
    // Setup's installation from fake programs outside the system root, as
    // copies or, as the package installs them, links (`linkPrograms`).
    explicit InstalledRoot(bool linkPrograms = false);
    ~InstalledRoot();
    InstalledRoot(const InstalledRoot&) = delete;
    InstalledRoot& operator=(const InstalledRoot&) = delete;

    const TempRoot& root() const { return root_; }
    const platform::Host& host() const { return root_.host(); }
    // The folder outside the system root, and setup's data folder in it.
    const std::string& outside() const { return outside_; }
    std::string dataHome() const { return outside_ + "/data"; }
    std::string menuEntry() const { return dataHome() + "/applications/kelvanor.desktop"; }
    std::string typesPackage() const { return dataHome() + "/mime/packages/kelvanor.xml"; }
    // What setup wrote to its log.
    const std::string& setupLog() const { return log_; }

    // The document types package an earlier setup wrote (with its mark) and
    // the record naming it, as installations of that setup still have them.
    static std::string EarlierTypesText();
    void WriteEarlierTypes() const;

    // The folder of the programs setup installed from.
    std::string programs() const { return outside_ + "/bin"; }

    // A directory outside the system root with a few files; returns its path.
    std::string MakeCanary(std::string_view name) const;

private:
    TempRoot root_;
    std::string outside_;
    std::string log_;
};

// A host directory bind-mounted on another for the length of a test, and
// unmounted before anything below it is cleaned up. Mounting needs root's
// privileges: `mounted()` is false with the reason in `why()` otherwise.
class BindMount {
public:
    BindMount(const std::string& source, const std::string& target);
    ~BindMount();
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string target_;
    bool mounted_ = false;
    std::string why_;
};

// Every entry below a host directory (links not followed) with its kind and,
// for files, its bytes; the entries at and below the paths `except` left out.
std::map<std::string, std::string> Snapshot(const std::string& hostDirectory,
                                            const std::vector<std::string>& except = {});

} // namespace kelvanor::test
