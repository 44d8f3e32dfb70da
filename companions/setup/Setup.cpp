// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/Setup.h"

#include "core/Config.h"
#include "core/InstallLayout.h"
#include "core/SetupRecord.h"
#include "platform/DesktopEntry.h"
#include "platform/Install.h"
#include "platform/StaleFiles.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>

namespace kelvanor::setup {

namespace {

// Ends the lines of the configuration file only. The desktop entry uses plain LF, and the two
// kinds of record spell out their own CR LF.
constexpr std::string_view kLineEnd = "\r\n";
// A drive path, not a host path: it goes through HostPath before any file call.
// InitialConfigurationText repeats the same folder as literal text in its WINDIR95 line, so a
// change here has to be made there too.
constexpr std::string_view kWindowsDir = "C:\\WINDOWS";
constexpr std::string_view kLauncherName = "kelvanor.desktop";
constexpr std::string_view kIconName = "kelvanor.png";
// Octal: the owner may write, everyone may read and run. It applies to copied programs only, since
// a link is made without a mode.
constexpr unsigned kProgramMode = 0755;
constexpr unsigned kDataMode = 0644;

// The programs other than the notice program, in installation order.
constexpr ProgramEntry kPrograms[] = {
    {"ZRKELVA", "ZRKELVA.EXE", true},
    {"UNINST", "UNINST.EXE", false},
    {"kelvanor-wspace", "WSPACE.EXE", false},
    {"kelvanor-start", "ZRSTART.EXE", false},
};
// One built file that ProgramTable lists once under each notice name, so it is installed several
// times from the same source.
constexpr std::string_view kNoticeProgram = "kelvanor-notice";
// The disk tools, installed into C:\WINDOWS under the names the main window
// starts them by.
constexpr ProgramEntry kDiskTools[] = {
    {"kelvanor-scandisk", "scandskw.exe", false},
    {"kelvanor-defrag", "defrag.exe", false},
};

// Works on the text alone and never looks at the disk: "/a/b" gives "/a", "/a" gives "/", and "a"
// gives ".". A trailing slash counts as a separator, so "/a/b/" gives "/a/b".
std::string ParentDirectory(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // With the only slash at index 0, the cut would leave an empty string instead of the root.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The result is still a drive path with a backslash. It can go into the log as it is, but needs
// HostPath before a file call.
std::string InstallPath(std::string_view name) {
    return std::string(layout::kInstallDir) + "\\" + std::string(name);
}

// Folds only the ASCII letters A to Z, independent of the locale, so "LOGO.BMP" matches ".bmp".
// Other bytes must be equal.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // Without this test the unsigned subtraction below would wrap around for a text shorter than
    // the suffix, and substr would throw.
    if (text.size() < suffix.size()) {
        return false;
    }
    text = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(text[i]) != lower(suffix[i])) {
            return false;
        }
    }
    return true;
}

// The steps of one installation, each writing its lines to the log; a failed
// required step marks the whole installation as failed.
class Installer {
public:
    // Keeps references only, so the host, the sources and the log must outlive the installer.
    Installer(const platform::Host& host, const SetupSources& sources, std::ostream& log)
        : host_(host), sources_(sources), log_(log) {}

    // The order matters. The required programs are checked before anything is written, drive C and
    // its folders come before the files put into them, and the pictures come before the launcher,
    // which looks for the installed icon. A failed step does not stop the later ones; the result
    // is decided at the end from failed_.
    int Run() {
        if (!RequiredProgramsPresent()) {
            log_ << "Setup stopped: nothing was installed.\n";
            return 1;
        }
        log_ << "Installing ZR Kelvanor into " << host_.root() << "\n";
        MakeDriveTable();
        MakeDirectories();
        RemoveLeftovers();
        InstallPrograms();
        InstallPictures();
        InstallDocuments();
        WriteConfiguration();
        RegisterLauncher();
        if (failed_) {
            log_ << "Setup failed: see the errors above.\n";
            return 1;
        }
        log_ << "ZR Kelvanor is installed. Start it with " << HostPath(layout::kMainProgram)
             << " or from the desktop's menu.\n";
        return 0;
    }

private:
    // A drive path that maps to no host path becomes an empty string, which the callers pass on
    // without a test of their own.
    std::string HostPath(std::string_view drivePath) const {
        return host_.HostPath(drivePath).value_or(std::string());
    }

    std::string BuiltProgram(std::string_view builtName) const {
        return sources_.programDirectory + "/" + std::string(builtName);
    }

    // For required steps only: it sets failed_, which makes Run return 1. Optional steps write to
    // the log themselves and leave the result alone. `error` is an errno value, as strerror
    // expects.
    void Error(std::string_view what, int error) {
        log_ << "Error: " << what << ": " << std::strerror(error) << "\n";
        failed_ = true;
    }

    // Goes through the whole table before answering, so one run names every missing required
    // program instead of stopping at the first.
    bool RequiredProgramsPresent() {
        std::vector<std::string_view> missing;
        for (const ProgramEntry& program : ProgramTable()) {
            // The notice program is in the table once per notice name. The search in `missing`
            // keeps it from being reported once for each of them.
            if (program.required &&
                !platform::HostIsExecutableFile(BuiltProgram(program.builtName)) &&
                std::find(missing.begin(), missing.end(), program.builtName) == missing.end()) {
                missing.push_back(program.builtName);
                log_ << "Error: the program " << program.builtName << " is missing from "
                     << sources_.programDirectory << "; build it first.\n";
            }
        }
        return missing.empty();
    }

    // Only drive C is required. If it cannot be made, no other letter is tried; a failure to link
    // D or a volume is logged and setup goes on.
    void MakeDriveTable() {
        if (int error = platform::MakeDriveDirectory(host_, 'C'); error != 0) {
            Error("cannot make drive C: " + host_.DrivesDirectory() + "/C", error);
            return;
        }
        log_ << "Drive C: " << host_.DrivesDirectory() << "/C\n";
        LinkDrive('D', sources_.homeDirectory);
        LinkVolumes();
    }

    // Links a letter to a host directory unless the letter is already taken.
    void LinkDrive(char letter, const std::string& target) {
        // Tested before the target, so a letter the user already has is reported as kept even when
        // there is no directory to link. This is also what makes a second run leave D alone.
        if (platform::DriveEntryExists(host_, letter)) {
            log_ << "Drive " << letter << ": kept as it is\n";
            return;
        }
        if (target.empty()) {
            log_ << "Drive " << letter << ": not linked (no directory to link)\n";
            return;
        }
        if (int error = platform::LinkDriveTo(host_, letter, target); error != 0) {
            log_ << "Drive " << letter << ": cannot link to " << target << ": "
                 << std::strerror(error) << "\n";
            return;
        }
        log_ << "Drive " << letter << ": -> " << target << "\n";
    }

    // Gives every mounted volume that has no letter yet the next free letter.
    void LinkVolumes() {
        // Each result is one of three cases, tested in this order: a letter means the volume is
        // linked, now or before; no letter but an error means the link failed; neither means the
        // letters ran out.
        for (const platform::LetteredVolume& done :
             platform::LetterVolumes(host_, sources_.volumes, layout::kFirstVolumeLetter)) {
            if (done.letter != 0) {
                log_ << "Drive " << done.letter << ": -> " << done.volume
                     << (done.before ? " (kept)\n" : "\n");
            } else if (done.error != 0) {
                log_ << "Drive for " << done.volume
                     << ": cannot link: " << std::strerror(done.error) << "\n";
            } else {
                log_ << "No free drive letter left for " << done.volume << "\n";
            }
        }
    }

    // Both folders are tried even if the first fails, so the log shows every error. The Windows
    // folder is needed for the disk tools.
    void MakeDirectories() {
        for (std::string_view directory : {layout::kInstallDir, kWindowsDir}) {
            if (int error = platform::MakeHostDirectories(HostPath(directory)); error != 0) {
                Error("cannot make " + std::string(directory), error);
            }
        }
    }

    // The temporaries a killed or interrupted setup left beside the files it
    // was writing.
    void RemoveLeftovers() {
        // These are folders setup writes files into, or an earlier one did: mime/packages held the
        // document types that RemoveDocumentTypes takes away.
        std::vector<std::string> directories = {HostPath(layout::kInstallDir),
                                                HostPath(kWindowsDir)};
        // An empty data folder would turn these into "/applications" and "/mime/packages" at the
        // root of the host.
        if (!sources_.dataHome.empty()) {
            directories.push_back(sources_.dataHome + "/applications");
            directories.push_back(sources_.dataHome + "/mime/packages");
        }
        int removed = 0;
        for (const std::string& directory : directories) {
            removed += platform::RemoveStaleHostTemporaries(directory);
        }
        if (removed > 0) {
            log_ << "Removed " << removed << " unfinished file(s) of an interrupted setup\n";
        }
    }

    void InstallPrograms() {
        for (const ProgramEntry& program : ProgramTable()) {
            InstallProgram(program, InstallPath(program.installedName));
        }
        InstallDiskTools();
    }

    // Returns true when the program is in place.
    bool InstallProgram(const ProgramEntry& program, const std::string& target) {
        const std::string source = BuiltProgram(program.builtName);
        // Only an optional program is skipped here. A required one goes on to the link or copy, so
        // that its failure is reported through Error and fails the setup.
        if (!program.required && !platform::HostIsExecutableFile(source)) {
            log_ << "Skipped " << target << ": " << program.builtName << " is not built yet\n";
            return false;
        }
        // A link keeps pointing at the source folder, so that folder must stay in place; a copy
        // stands on its own and gets its mode here.
        const int error = sources_.linkPrograms
                              ? platform::LinkHostFile(source, HostPath(target))
                              : platform::InstallHostFile(source, HostPath(target), kProgramMode);
        // Both kinds of failure return false, which InstallDiskTools needs to know whether the
        // file there now is a new one.
        if (error != 0) {
            if (program.required) {
                Error("cannot install " + target, error);
            } else {
                log_ << "Skipped " << target << ": " << std::strerror(error) << "\n";
            }
            return false;
        }
        if (sources_.linkPrograms) {
            log_ << "Linked " << target << " to " << source << "\n";
        } else {
            log_ << "Installed " << target << " (" << program.builtName << ")\n";
        }
        return true;
    }

    // The user may put a program of their own in place of a disk tool: a
    // tool is replaced only while its file is still the one setup put there.
    void InstallDiskTools() {
        // Read before any tool is touched, because the record is written anew at the end. No value
        // means there was no record, and tools are replaced freely; an empty map means a record
        // that names no tool, and whatever is there is kept.
        const std::optional<std::map<std::string, std::string, std::less<>>> recorded =
            ReadDiskToolsRecord();
        std::string record;
        for (const ProgramEntry& tool : kDiskTools) {
            const std::string target =
                std::string(kWindowsDir) + "\\" + std::string(tool.installedName);
            const std::string hostTarget = HostPath(target);
            std::optional<std::string> setups; // the digest of setup's file there
            if (recorded) {
                if (auto found = recorded->find(tool.installedName); found != recorded->end()) {
                    setups = found->second;
                }
            }
            // The digest of what is there now (a file, or a link by where it
            // leads); "" for a FIFO, a folder or a file that cannot be read,
            // none of which setup puts there.
            std::optional<std::string> current;
            // With nothing there `current` stays unset and the test below lets the tool be
            // installed, so a tool the user deleted comes back.
            if (platform::HostEntryExists(hostTarget)) {
                current = platform::HostEntrySha256(hostTarget).value_or(std::string());
            }
            // If the record says "ab..." and the file now gives "cd...", the file is kept. A tool
            // the record does not name is kept too, since a set value never equals an unset one.
            // Skipping the rest also drops the tool's line from the new record, so later runs go
            // on treating the file as the user's.
            if (recorded && current && current != setups) {
                log_ << "Kept " << target
                     << ": it is not the program setup put there (delete it to have setup's "
                        "again)\n";
                continue;
            }
            std::optional<std::string> digest; // of what setup leaves there
            if (InstallProgram(tool, target)) {
                // Taken from the target after the install, the same way `current` is taken on the
                // next run, so the two compare equal while nobody changes the file. If it cannot
                // be read, the tool gets no line and a later run keeps it.
                digest = platform::HostEntrySha256(hostTarget);
            } else if (setups && current == setups) {
                // Reached when the new program is not built or could not be put in place. Keeping
                // the line lets a later run still recognise the file and replace it. The test that
                // `setups` is set matters, as two unset values would compare equal.
                digest = setups; // setup's earlier one stays
            }
            if (digest) {
                // ReadDiskToolsRecord takes this apart by position, so the digest's length and the
                // two blanks must stay the same in both.
                record += *digest + "  " + std::string(tool.installedName) + "\r\n";
            }
        }
        // Written even when no tool earned a line: an empty record still counts as a record, so
        // the next run does not treat itself as a first installation. A failure is only logged.
        int error =
            platform::WriteHostFileAtomically(HostPath(kDiskToolsRecord), record, kDataMode);
        if (error != 0) {
            log_ << "Cannot write " << kDiskToolsRecord << ": " << std::strerror(error)
                 << " (a later setup replaces the disk tools in " << kWindowsDir
                 << " whoever put them there)\n";
        }
    }

    // The digest of each disk tool setup put into C:\WINDOWS, by name; nothing
    // when there is no record. A record that cannot be read names no tool, so
    // every tool there is kept.
    std::optional<std::map<std::string, std::string, std::less<>>> ReadDiskToolsRecord() const {
        const std::string path = HostPath(kDiskToolsRecord);
        if (!platform::HostEntryExists(path)) {
            return std::nullopt;
        }
        std::map<std::string, std::string, std::less<>> tools;
        // A failed read turns into an empty text and so into an empty map, not into "no record",
        // which would allow the tools to be replaced.
        const std::string text = platform::ReadHostRegularFile(path).value_or(std::string());
        std::string_view rest(text);
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            // A last line without a line feed uses up the rest. Adding 1 to npos would give 0,
            // remove nothing and loop forever.
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
            }
            constexpr std::size_t kDigits = 64;
            // A line needs at least 67 characters: 64 digits, two blanks and one character of
            // name. The length is tested first, so the substr calls stay in range. A line of any
            // other form is skipped, which leaves its tool unrecorded and therefore kept.
            if (line.size() > kDigits + 2 && line.substr(kDigits, 2) == "  " &&
                line.substr(0, kDigits).find_first_not_of("0123456789abcdef") ==
                    std::string_view::npos) {
                // The strings are copies, so the map outlives `text`. If a name occurs twice,
                // emplace keeps the first digest.
                tools.emplace(line.substr(kDigits + 2), line.substr(0, kDigits));
            }
        }
        return tools;
    }

    // Pictures are optional: a file that cannot be copied is logged and left out of the count, and
    // even a count of zero does not fail the setup. Names keep their case.
    void InstallPictures() {
        int count = 0;
        for (const std::string& name : platform::ListHostFiles(sources_.picturesDirectory)) {
            if (!EndsWithNoCase(name, ".bmp") && !EndsWithNoCase(name, ".png")) {
                continue;
            }
            const std::string target = InstallPath(name);
            int error = platform::InstallHostFile(sources_.picturesDirectory + "/" + name,
                                                  HostPath(target), kDataMode);
            if (error != 0) {
                log_ << "Skipped " << target << ": " << std::strerror(error) << "\n";
                continue;
            }
            ++count;
        }
        if (count == 0) {
            log_ << "No pictures found in " << sources_.picturesDirectory
                 << "; the picture buttons stay blank\n";
        } else {
            log_ << "Installed " << count << " pictures into " << layout::kInstallDir << "\n";
        }
    }

    // A missing document is logged and skipped; it never fails the setup.
    void InstallDocuments() {
        for (std::string_view name : kDocuments) {
            const std::string target = InstallPath(name);
            int error = platform::InstallHostFile(
                sources_.documentsDirectory + "/" + std::string(name), HostPath(target), kDataMode);
            if (error != 0) {
                log_ << "Skipped " << target << ": " << std::strerror(error) << "\n";
            } else {
                log_ << "Installed " << target << "\n";
            }
        }
    }

    // A configuration file already there is the user's: it is never replaced.
    void WriteConfiguration() {
        const std::string path = HostPath(layout::kIniPath);
        if (platform::HostEntryExists(path)) {
            log_ << "Kept " << layout::kIniPath << " (your filters and settings)\n";
            return;
        }
        // Unlike pictures and documents, this file is required, so a failed write fails the setup.
        int error = platform::WriteHostFileAtomically(path, InitialConfigurationText(), kDataMode);
        if (error != 0) {
            Error("cannot write " + std::string(layout::kIniPath), error);
            return;
        }
        log_ << "Wrote " << layout::kIniPath << " with the initial filters\n";
    }

    // No failure in here fails the setup, since the program can be started without a menu entry.
    // Without a data folder the cleanup of the document types is skipped as well, as its paths lie
    // in that folder.
    void RegisterLauncher() {
        if (sources_.dataHome.empty()) {
            log_ << "No data folder known: no desktop launcher written\n";
            return;
        }
        const std::string applications = sources_.dataHome + "/applications";
        const std::string launcher = applications + "/" + std::string(kLauncherName);
        const std::string picture = HostPath(InstallPath(kIconName));
        // The theme's name wins, then the installed picture if InstallPictures put it there.
        // Otherwise the text stays empty and DesktopEntryText leaves out the Icon line.
        const std::string icon = !sources_.themeIcon.empty()          ? sources_.themeIcon
                                 : platform::HostEntryExists(picture) ? picture
                                                                      : std::string();
        const std::string program = sources_.launcherProgram.empty()
                                        ? HostPath(layout::kMainProgram)
                                        : sources_.launcherProgram;
        std::string text = DesktopEntryText(program, HostPath(layout::kInstallDir), icon);
        int error = platform::MakeHostDirectories(applications);
        if (error == 0) {
            // Tried only once the folder exists; otherwise `error` still holds the reason the
            // folder could not be made, and the message below reports it.
            error = platform::WriteHostFileAtomically(launcher, text, kDataMode);
        }
        if (error != 0) {
            log_ << "No desktop launcher: cannot write " << launcher << ": " << std::strerror(error)
                 << "\n";
        } else {
            log_ << "Wrote the desktop launcher " << launcher << "\n";
            // Only after the launcher was written, so that a new record always names a file that
            // was put there.
            WriteRecord(layout::kShortcutDirectory, layout::kShortcutPath, launcher);
        }
        RemoveDocumentTypes();
    }

    // Setup no longer gives the program's documents types of their own: a
    // glob for README.DOC typed every file of that name the user has. The
    // package an earlier setup wrote (it carries setup's mark) goes, with
    // the uninstaller's record of it, and the type database is updated.
    void RemoveDocumentTypes() {
        const std::string mime = sources_.dataHome + "/" + std::string(layout::kTypeDatabase);
        const std::string package =
            sources_.dataHome + "/" + std::string(layout::kDocumentTypesPackage);
        const std::optional<std::string> text = platform::ReadHostRegularFile(package);
        // The usual way out: there is no package, it cannot be read, or it lacks setup's mark and
        // so belongs to someone else.
        if (!text || text->find(layout::kDocumentTypesMark) == std::string::npos) {
            return;
        }
        // The package goes before its record. If it cannot be removed, the record stays and the
        // uninstaller can still find the package.
        if (int error = platform::RemoveHostFile(package); error != 0) {
            log_ << "Cannot remove the document types " << package
                 << " of an earlier setup: " << std::strerror(error) << "\n";
            return;
        }
        platform::RemoveHostFile(HostPath(layout::kDocumentTypesRecord));
        log_ << "Removed the document types " << package << " of an earlier setup\n";
        if (sources_.mimeUpdateProgram.empty()) {
            return;
        }
        // The tool is given the database folder, not the package. Status 127 is the shell's
        // customary code for a command not found, so it is reported like a negative status, as not
        // installed.
        int status = platform::RunProgramAndWait(sources_.mimeUpdateProgram, {mime});
        if (status == 0) {
            log_ << "Updated the desktop's type database " << mime << "\n";
        } else if (status < 0 || status == 127) {
            log_ << sources_.mimeUpdateProgram << " is not installed: the type database " << mime
                 << " keeps the earlier types until it is updated\n";
        } else {
            log_ << sources_.mimeUpdateProgram << " failed with status " << status << "\n";
        }
    }

    // The files that tell the uninstaller what setup put outside the system
    // root: the shortcut naming the menu entry, the record naming the types.
    void WriteRecord(std::string_view directory, std::string_view path,
                     const std::string& hostPath) {
        // `directory` and `path` are drive paths inside the system root, while `hostPath` is the
        // content of the record: the host path of the file that setup wrote outside it.
        int error = platform::MakeHostDirectories(HostPath(directory));
        if (error == 0) {
            error = platform::WriteHostFileAtomically(HostPath(path), hostPath + "\r\n", kDataMode);
        }
        if (error != 0) {
            log_ << "Cannot write " << path << ": " << std::strerror(error)
                 << " (the uninstaller will leave " << hostPath << ")\n";
        }
    }

    const platform::Host& host_;
    const SetupSources& sources_;
    std::ostream& log_;
    // Set by Error and never cleared, so one failed required step decides the result whatever
    // succeeds after it.
    bool failed_ = false;
};

} // namespace

// Setup in /usr/lib/zr-kelvanor/bin takes its pictures from /usr/lib/zr-kelvanor/share/pictures,
// and one in build/bin from build/share/pictures. mimeUpdateProgram and launcherProgram keep their
// defaults.
SetupSources SetupSources::FromEnvironment() {
    SetupSources sources;
    sources.programDirectory = platform::RunningProgramDirectory();
    const std::string share = ParentDirectory(sources.programDirectory) + "/share";
    sources.picturesDirectory = share + "/pictures";
    sources.documentsDirectory = share + "/docs";
    sources.homeDirectory = platform::HomeDirectory();
    sources.volumes = platform::MountedMediaVolumes();
    // The data folder the uninstaller looks in for what setup wrote there.
    sources.dataHome = platform::UserPlaces::FromEnvironment().dataHome;
    // The package's programs lie in <prefix>/lib/zr-kelvanor/bin, a build's
    // in its bin folder, which may be rebuilt or removed: only the package's
    // are linked.
    if (sources.programDirectory.ends_with("/lib/zr-kelvanor/bin")) {
        sources.linkPrograms = true;
        sources.themeIcon = std::string(layout::kThemeIconName);
    }
    return sources;
}

// The main program comes first, then the notice names, then the other programs. The disk tools are
// not in the table, because they go to another folder and follow their own rule for replacing.
std::vector<ProgramEntry> ProgramTable() {
    std::vector<ProgramEntry> table;
    table.push_back(kPrograms[0]);
    for (std::string_view name : layout::kNoticeNames) {
        table.push_back({kNoticeProgram, name, true});
    }
    // Starts at the second entry, as the first is already in the table. The main program must
    // therefore stay first in kPrograms.
    table.insert(table.end(), std::begin(kPrograms) + 1, std::end(kPrograms));
    return table;
}

std::string InitialConfigurationText() {
    std::string text;
    for (std::string_view line : {std::string_view("[KelvanorEnh]"), std::string_view("INSTALL=1"),
                                  std::string_view("WINDIR95=C:\\WINDOWS")}) {
        text += line;
        text += kLineEnd;
    }
    // The filter lines get their line end here, like the fixed lines above them.
    for (const std::string& filter : InitialFilterLines()) {
        text += filter;
        text += kLineEnd;
    }
    return text;
}

// The two paths and the icon are escaped here, so callers pass them plain.
std::string DesktopEntryText(const std::string& programPath, const std::string& workingDirectory,
                             const std::string& icon) {
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.0\n"
                       "Name=ZR Kelvanor\n"
                       "GenericName=Disk Cleaner\n"
                       "Comment=Find and clean temporary, empty and obsolete files\n";
    // Desktops hide the entry once the program is gone (a removed package).
    text += "TryExec=" + platform::DesktopEntryString(programPath) + "\n";
    // Exec is a command line with quoting rules of its own, whereas TryExec, Path and Icon are
    // plain string values; hence the different helper.
    text += "Exec=" + platform::DesktopEntryExecArgument(programPath) + "\n";
    text += "Path=" + platform::DesktopEntryString(workingDirectory) + "\n";
    if (!icon.empty()) {
        text += "Icon=" + platform::DesktopEntryString(icon) + "\n";
    }
    text += "Terminal=false\n"
            "Categories=System;Filesystem;\n"
            "Keywords=disk;clean;cleaner;temporary;junk;files;\n";
    // Docks and task switchers match the program's windows to this entry.
    text += "StartupWMClass=" + std::string(layout::kApplicationName) + "\n";
    // The uninstaller deletes the menu entry only when it carries this line.
    text += std::string(layout::kMenuEntryMark) + "\n";
    return text;
}

// Each call makes a new Installer, so a failure in one run does not carry over to the next.
int RunSetup(const platform::Host& host, const SetupSources& sources, std::ostream& log) {
    return Installer(host, sources, log).Run();
}

} // namespace kelvanor::setup
