// SPDX-License-Identifier: GPL-3.0-or-later
#include "uninstall/InstalledRoot.h"

#include "core/InstallLayout.h"
#include "core/SetupRecord.h"
#include "setup/Setup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kelvanor::test {

namespace {

// With perms::none the file keeps the mode it was created with; another value replaces the mode
// outright, whatever the umask.
void WriteFile(const fs::path& path, std::string_view bytes, fs::perms mode = fs::perms::none) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (mode != fs::perms::none) {
        fs::permissions(path, mode, fs::perm_options::replace);
    }
}

} // namespace

InstalledRoot::InstalledRoot(bool linkPrograms) {
    std::string pattern = (fs::temp_directory_path() / "kelvanor-outside-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    outside_ = pattern;
    for (const char* dir : {"bin", "pictures", "docs", "home", "data"}) {
        fs::create_directories(fs::path(outside_) / dir);
    }
    const fs::perms program = static_cast<fs::perms>(0755);
    WriteFile(fs::path(outside_) / "bin" / "ZRKELVA", "#!/bin/sh\necho disk cleaner\n", program);
    WriteFile(fs::path(outside_) / "bin" / "kelvanor-notice", "#!/bin/sh\necho notice\n", program);
    WriteFile(fs::path(outside_) / "bin" / "UNINST", "#!/bin/sh\necho uninstaller\n", program);
    WriteFile(fs::path(outside_) / "pictures" / "BUT61.BMP", "BM-fake");
    // Goes through setup's own list of documents, so a name added there gets its source file here
    // too.
    for (std::string_view name : setup::kDocuments) {
        WriteFile(fs::path(outside_) / "docs" / std::string(name), "document");
    }
    setup::SetupSources sources;
    sources.programDirectory = outside_ + "/bin";
    sources.picturesDirectory = outside_ + "/pictures";
    sources.documentsDirectory = outside_ + "/docs";
    sources.homeDirectory = outside_ + "/home";
    sources.dataHome = dataHome();
    sources.mimeUpdateProgram.clear();
    sources.linkPrograms = linkPrograms;
    // A copy of the host's places with only the data folder changed. It has to be in place before
    // RunSetup, which is handed this host, and it names the same folder as the sources do.
    platform::UserPlaces places = root_.host().userPlaces();
    places.dataHome = dataHome();
    root_.SetUserPlaces(places);
    std::ostringstream log;
    // A failed setup ends the construction with its log in the exception, so a test never goes on
    // with a half-installed root.
    if (setup::RunSetup(root_.host(), sources, log) != 0) {
        throw std::runtime_error("setup failed:\n" + log.str());
    }
    log_ = log.str();
}

InstalledRoot::~InstalledRoot() {
    std::error_code ignored;
    // Only the outside folder is removed here; the system root goes afterwards, when the root_
    // member is destroyed.
    fs::remove_all(outside_, ignored);
}

std::string InstalledRoot::EarlierTypesText() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
           std::string(layout::kDocumentTypesMark) +
           "\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"text/html\">\n"
           "    <glob pattern=\"KELVANOR.HLP\" weight=\"100\" case-sensitive=\"true\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

void InstalledRoot::WriteEarlierTypes() const {
    // The constructor makes just the data folder itself, so mime/packages may not exist yet.
    fs::create_directories(fs::path(typesPackage()).parent_path());
    WriteFile(typesPackage(), EarlierTypesText());
    // The record lies inside the system root but holds the host path of the package outside it,
    // ended by CR LF.
    root_.Write(layout::kDocumentTypesRecord, typesPackage() + "\r\n");
}

std::string InstalledRoot::MakeCanary(std::string_view name) const {
    const fs::path canary = fs::path(outside_) / std::string(name);
    // One call makes the canary and its inner folder; files at both levels let a test notice a
    // deletion that reaches only part of the tree.
    fs::create_directories(canary / "inner");
    WriteFile(canary / "KEEP.TXT", "keep me");
    WriteFile(canary / "inner" / "ALSO.TXT", "keep me too");
    return canary.string();
}

// A failure does not throw: mounted_ stays false and why_ gives the reason, so a test can skip
// itself.
BindMount::BindMount(const std::string& source, const std::string& target) : target_(target) {
    if (::geteuid() != 0) {
        why_ = "a bind mount needs root";
        return;
    }
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        why_ = std::string("cannot bind-mount here: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

// Declare the mount after the roots it touches: locals are destroyed in reverse order, so it is
// detached before their remove_all could descend into the mounted source. A mount that was never
// made is left alone.
BindMount::~BindMount() {
    if (mounted_) {
        ::umount2(target_.c_str(), MNT_DETACH);
    }
}

// Keys are relative to the directory, so snapshots taken before and after an action compare
// directly. A directory that cannot be opened gives an empty map.
std::map<std::string, std::string> Snapshot(const std::string& hostDirectory,
                                            const std::vector<std::string>& except) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    auto it = fs::recursive_directory_iterator(hostDirectory, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        // The added slash keeps the match to whole names: excepting /r/bin leaves out
        // /r/bin/UNINST but not /r/binary. The comparison is textual, so exceptions must be
        // spelled with the same prefix as hostDirectory.
        const bool left = std::any_of(except.begin(), except.end(), [&](const std::string& e) {
            return path == e || path.string().starts_with(e + "/");
        });
        if (left) {
            // Without this the walk would still enter an excepted directory and test each entry in
            // it. A link is never entered, so it has nothing to disable.
            if (it->is_directory(error) && !it->is_symlink(error)) {
                it.disable_recursion_pending();
            }
            continue;
        }
        const std::string relative = fs::relative(path, hostDirectory).string();
        // Links are tested first because is_directory follows them: a link to a folder would
        // otherwise be recorded as a directory.
        if (it->is_symlink(error)) {
            entries[relative] = "link -> " + fs::read_symlink(path, error).string();
        } else if (it->is_directory(error)) {
            entries[relative] = "directory";
        } else {
            // The bytes are part of the value, so a changed file shows up even at equal size: one
            // holding abc is recorded as "file abc".
            entries[relative] = "file " + ReadHostFile(path.string());
        }
    }
    return entries;
}

} // namespace kelvanor::test
