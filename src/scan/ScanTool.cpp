// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-scan: the scan pipeline of one drive of a system root, from the
// command line, for benchmarks and black-box tests. Writes the work files and
// the saved tree exactly as a scan from the Scan Now window does.
//
//   kelvanor-scan [--fast] [--threads N] [--max-directories N] [--date KIND:CMP:DAYS]
//                 [--exclude TYPE,TYPE,...] [--print | -0 | --explain [--kept]] LETTER
//   kelvanor-scan --help | -h | --version

#include "core/CommandLine.h"
#include "core/Config.h"
#include "core/ExclusionTable.h"
#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "core/Text.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/TextFile.h"
#include "scan/Matcher.h"
#include "scan/ScanDriver.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kelvanor;

constexpr int kExitFailed = 1;
// The scan itself succeeded: its results are saved and printed as usual, but cover only part of
// the drive.
constexpr int kExitDirectoryLimit = 3;
constexpr int kExitOtherScan = 4;

constexpr const char* kUsage =
    "usage: kelvanor-scan [--fast] [--threads N] [--max-directories N] [--date KIND:CMP:DAYS]\n"
    "                     [--exclude TYPE,TYPE,...] [--print | -0 | --explain [--kept]]\n"
    "                     [--wait] LETTER\n"
    "       kelvanor-scan --help | -h | --version\n"
    "  --fast              list the files of the drive's saved tree (fast drive scan)\n"
    "  --threads N         threads that list and read the files, 1 to 64 (default: twice\n"
    "                      as many as the machine runs at once); the work files are the same\n"
    "  --max-directories N list at most N directories, the root included (1 to\n"
    "                      999999999; default: every directory of the drive); a scan\n"
    "                      that stops there says so and exits with status 3\n"
    "  --date KIND:CMP:DAYS switch the date criterion on: KIND 0 created, 1 accessed,\n"
    "                      2 modified; CMP 0 <, 1 =, 2 >; DAYS 0 to 360\n"
    "  --exclude TYPE,...  exclude these file types (while the date criterion is on),\n"
    "                      by name or by index: 1 .exe 2 .com 3 .ini 4 .dll 5 .vxd\n"
    "                      6 .oca 7 .ocx 8 .vbx 9 .olb 10 .dat 11 .reg 12 .cab 13 .sys\n"
    "                      14 .grp 15 .inf 16 .drv 17 .cpl 18 .386 19 .bin 20 .sym\n"
    "                      21 .fon 22 .nls 23 .cnt 24 .qtc 25 .ico 26 .set 27 .acm\n"
    "                      28 .out 29 .scr 30 .kbd 31 .tlb 32 .mde 33 .mdb 34 .zip\n"
    "  --print             print the found files as host paths, one a line\n"
    "  -0                  the same, each path ended by a NUL byte\n"
    "  --explain           print each found file with the filter value that selected it\n"
    "                      and why, tab-separated: drive path, value, reason; then, on\n"
    "                      standard error, each value's files and bytes on disk\n"
    "  --kept              with --explain, also each listed file that a filter selects but\n"
    "                      a protection keeps (drive path, value, \"kept: \" and why), and\n"
    "                      on standard error each protection's files\n"
    "  --wait              wait for another scan of the system root to end (without it,\n"
    "                      the scan says which process scans and exits with status 4)\n"
    "An option's value may also follow it after '=' (--threads=2); '--' ends the options.\n"
    "The system root is KELVANOR_ROOT; the last line printed (on standard error with\n"
    "--print, -0 or --explain) is\n"
    "  directories N files N found N\n";

constexpr std::string_view kProgram = "kelvanor-scan";

// A whole decimal number from `minimum` to `maximum` (at most nine digits).
std::optional<int> ParseNumber(std::string_view text, int minimum, int maximum) {
    // Nine digits reach 999999999 at most, which fits an int, so the sum below cannot overflow.
    // The length counts leading zeros too: "0000000001" is refused although its value is 1.
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        // Signs and spaces are refused here as well, so "-1" and "+5" are no numbers.
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // For "360" the value goes 3, 36, 360.
        value = value * 10 + (c - '0');
    }
    if (value < minimum || value > maximum) {
        return std::nullopt;
    }
    return value;
}

// Splits "a,b,c" (or "a:b:c") into its parts.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // For "2:1:30" the separators are at 1 and 3, so the parts start at 0, 2 and 4; the last
        // one runs to the end of the text.
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

bool ParseDate(std::string_view text, DateCriterion& criterion) {
    const std::vector<std::string_view> parts = Split(text, ':');
    if (parts.size() != 3) {
        return false;
    }
    const auto kind = ParseNumber(parts[0], 0, 2);
    const auto comparison = ParseNumber(parts[1], 0, 2);
    const auto days = ParseNumber(parts[2], 0, 360);
    // All three parts are checked before the criterion is touched, so a refused value leaves it as
    // it was.
    if (!kind || !comparison || !days) {
        return false;
    }
    criterion.enabled = true;
    // The casts rely on both enums numbering their values 0 to 2 in the order the usage gives:
    // "2:1:30" is modified, equal, 30 days.
    criterion.dateKind = static_cast<DateKind>(*kind);
    criterion.comparison = static_cast<Comparison>(*comparison);
    criterion.days = *days;
    return true;
}

// An exclusion index, or a type of the exclusion table by name (".zip" or
// "zip", in any letter case).
std::optional<int> ExclusionIndex(std::string_view part) {
    // A number outside 1 to 34 is not yet an error but may still be a name: "386" fails here and
    // is then found as ".386", index 18, while "18" gives the same index directly.
    if (const auto index = ParseNumber(part, 1, 34)) {
        return index;
    }
    // Indexes start at 1, as in the usage, so entry 0 is never matched by name.
    for (std::size_t index = 1; index < kExclusionTable.size(); ++index) {
        const std::string_view type = kExclusionTable[index];
        // The second comparison drops the leading dot of the table's entry; substr(1) needs every
        // entry from 1 on to hold at least one character.
        if (EqualsNoCase(part, type) || EqualsNoCase(part, type.substr(1))) {
            return static_cast<int>(index);
        }
    }
    return std::nullopt;
}

bool ParseExclusions(std::string_view text, ExcludeFlags& flags) {
    for (std::string_view part : Split(text, ',')) {
        const auto index = ExclusionIndex(part);
        if (!index) {
            return false;
        }
        // Flags are only ever switched on, so repeated types do no harm and several --exclude
        // options add up. Those set before a bad part stay set, so the flags count only when the
        // result is true.
        flags[static_cast<std::size_t>(*index)] = true;
    }
    return true;
}

// How the found files are printed after the scan.
enum class Printing { Nothing, Lines, NulSeparated, Explained };

// Help and Version end the parsing at once and need no drive letter; arguments after them are not
// looked at, but a bad one before them is still an error.
enum class Request { Scan, Help, Version };

// The options of the command line.
constexpr CommandLineOption kOptions[] = {
    {"--help", "-h"},
    {"--version"},
    {"--fast"},
    {"--wait"},
    {"--print"},
    {"-0"},
    {"--explain"},
    {"--kept"},
    {"--threads", {}, true},
    {"--max-directories", {}, true},
    {"--date", {}, true},
    {"--exclude", {}, true},
};

// Reads the command line into `request`; on a bad argument returns false with
// `error` saying why. --help and --version answer at once, wherever they
// stand after the words before them were read.
bool ParseArguments(int argc, char** argv, scan::ScanRequest& request, Request& what,
                    Printing& printing, bool& wait, bool& kept, std::string& error) {
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv, kOptions);
    bool haveLetter = false;
    for (const CommandLineWord& word : parsed.words) {
        const std::string_view option = word.option;
        if (option == "--help") {
            what = Request::Help;
            return true;
        } else if (option == "--version") {
            what = Request::Version;
            return true;
        } else if (option == "--fast") {
            request.scanMode = ScanMode::Fast;
        } else if (option == "--wait") {
            wait = true;
        } else if (option == "--kept") {
            kept = true;
        } else if (option == "--print" || option == "-0" || option == "--explain") {
            const Printing asked = option == "-0"          ? Printing::NulSeparated
                                   : option == "--explain" ? Printing::Explained
                                                           : Printing::Lines;
            if (printing != Printing::Nothing && printing != asked) {
                error = "--print, -0 and --explain exclude each other";
                return false;
            }
            printing = asked;
        } else if (option == "--threads") {
            const std::optional<int> threads = ParseNumber(word.value, 1, 64);
            if (!threads) {
                error = "--threads needs a number from 1 to 64";
                return false;
            }
            request.threads = *threads;
        } else if (option == "--max-directories") {
            const std::optional<int> limit = ParseNumber(word.value, 1, 999'999'999);
            if (!limit) {
                error = "--max-directories needs a number from 1 to 999999999";
                return false;
            }
            request.maxDirectories = *limit;
        } else if (option == "--date" || option == "--exclude") {
            const bool good = option == "--date"
                                  ? ParseDate(word.value, request.match.dateCriterion)
                                  : ParseExclusions(word.value, request.match.excludeFlags);
            if (!good) {
                error =
                    "bad value for " + std::string(option) + ": '" + std::string(word.value) + "'";
                return false;
            }
        } else if (word.value.size() == 1 &&
                   platform::IsDriveLetter(platform::DriveLetterOf(word.value[0]))) {
            if (haveLetter) {
                error = "more than one drive letter";
                return false;
            }
            request.driveLetter = platform::DriveLetterOf(word.value[0]);
            haveLetter = true;
        } else {
            error = "'" + std::string(word.value) + "' is not a drive letter";
            return false;
        }
    }
    if (!parsed.error.empty()) {
        error = parsed.error;
        return false;
    }
    if (!haveLetter) {
        error = "no drive letter given";
        return false;
    }
    if (kept && printing != Printing::Explained) {
        error = "--kept goes with --explain";
        return false;
    }
    return true;
}

// "the file list C:\KELVANOR\SELFIL.XLT: No space left on device": the work
// file a failure was about, by its name and drive path, and the errno's text.
std::string WorkFileFailureText(const platform::Outcome& failure) {
    const std::string_view path = failure.path();
    const char* name = path == layout::kDirList     ? "the directory list "
                       : path == layout::kFileList  ? "the file list "
                       : path == layout::kFoundList ? "the found list "
                                                    : "";
    return name + std::string(path) + ": " + std::strerror(failure.error());
}

// For failures after the command line was understood, so the usage is not printed. It returns the
// status so that main can report and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "kelvanor-scan: %s\n", message.c_str());
    return kExitFailed;
}

// Prints every path of the found list as a host path, the drive's link
// resolved, each ended by `end`. A path that no longer maps is passed over.
void PrintFoundFiles(const platform::Host& host, char end) {
    platform::LineReader found(host, layout::kFoundList);
    std::string_view line;
    while (found.Next(line) && !std::ferror(stdout)) {
        if (const auto path = platform::ResolvedHostPath(host, line)) {
            std::fwrite(path->data(), 1, path->size(), stdout);
            std::fputc(end, stdout);
        }
    }
}

// Prints each path of the found list with the filter value that selected it
// and why, tab-separated, then on standard error each value's files and
// bytes on disk, in the order of the filter table. Returns 0, or the errno of
// a failed write to standard output.
int ExplainFoundFiles(const platform::Host& host, const scan::FoundReasons& reasons) {
    struct Total {
        long long files = 0;
        unsigned long long bytes = 0;
    };
    std::vector<Total> totals(reasons.values.size());
    platform::LineReader found(host, layout::kFoundList);
    platform::EntryQuery query(host);
    std::string_view line;
    for (std::size_t at = 0; found.Next(line) && !std::ferror(stdout); ++at) {
        const std::string_view value = reasons.ValueOf(at);
        const std::string sentence = reasons.SentenceOf(at);
        std::printf("%.*s\t%.*s\t%s\n", static_cast<int>(line.size()), line.data(),
                    static_cast<int>(value.size()), value.data(), sentence.c_str());
        if (at < reasons.lines.size() && reasons.lines[at].slot < totals.size()) {
            Total& total = totals[reasons.lines[at].slot];
            ++total.files;
            const auto entry = query.Query(line);
            total.bytes += entry ? entry->bytesOnDisk : 0;
        }
    }
    // The files come before the totals, on a terminal too.
    const int outputError = std::fflush(stdout) == 0 ? 0 : errno;
    for (std::size_t slot = 0; slot < totals.size(); ++slot) {
        if (totals[slot].files > 0) {
            std::fprintf(stderr, "%s\t%lld %s\t%llu bytes on disk\n", reasons.values[slot].c_str(),
                         totals[slot].files, totals[slot].files == 1 ? "file" : "files",
                         totals[slot].bytes);
        }
    }
    return outputError;
}

// The files the protections keep from the filters, told as the matching
// meets them and printed after the found files: held in an unnamed file, so
// that a tree the protections keep whole costs no memory.
class KeptFiles {
public:
    KeptFiles() : file_(std::tmpfile()) {}
    ~KeptFiles() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    KeptFiles(const KeptFiles&) = delete;
    KeptFiles& operator=(const KeptFiles&) = delete;

    void Add(std::string_view path, const scan::Selection& selection) {
        ++counts_[static_cast<std::size_t>(selection.kept)];
        if (file_ != nullptr) {
            // The path, the filter's slot and the protection: a path holds
            // no line feed.
            std::fprintf(file_, "%.*s\n%u %u\n", static_cast<int>(path.size()), path.data(),
                         unsigned{selection.slot}, static_cast<unsigned>(selection.kept));
        }
    }
    // Each kept file on standard output with its filter value (from the
    // filter table `values`) and the protection's words, then each
    // protection's files on standard error, in the table's order. Returns 0,
    // or the errno of a failed write to standard output.
    int Print(const std::vector<std::string>& values) {
        if (file_ != nullptr) {
            std::rewind(file_);
            std::string path;
            for (int c = 0; !std::ferror(stdout) && (c = std::fgetc(file_)) != EOF;) {
                if (c != '\n') {
                    path += static_cast<char>(c);
                    continue;
                }
                unsigned slot = 0;
                unsigned protection = 0;
                if (std::fscanf(file_, "%u %u\n", &slot, &protection) != 2) {
                    break;
                }
                const std::string value = slot < values.size() ? values[slot] : std::string();
                const std::string sentence =
                    scan::KeptSentence(static_cast<desktop::Protection>(protection));
                std::printf("%s\t%s\t%s\n", path.c_str(), value.c_str(), sentence.c_str());
                path.clear();
            }
        }
        const int outputError = std::fflush(stdout) == 0 ? 0 : errno;
        for (const desktop::ProtectionEntry& entry : desktop::kProtections) {
            const long long files = counts_[static_cast<std::size_t>(entry.protection)];
            if (files > 0) {
                std::fprintf(stderr, "%s\t%lld %s\n", scan::KeptSentence(entry.protection).c_str(),
                             files, files == 1 ? "file" : "files");
            }
        }
        return outputError;
    }

private:
    std::FILE* file_;
    std::array<long long, desktop::kProtectionCount> counts_{};
};

// Runs the command line; a failed write to standard output that the scan
// caught itself leaves its errno in `outputError`.
int Scan(int argc, char** argv, int& outputError) {
    scan::ScanRequest request;
    Request what = Request::Scan;
    Printing printing = Printing::Nothing;
    bool wait = false;
    bool kept = false;
    if (std::string error;
        !ParseArguments(argc, argv, request, what, printing, wait, kept, error)) {
        return BadCommandLine(kProgram, error);
    }
    if (what == Request::Help) {
        std::fputs(kUsage, stdout);
        return EXIT_SUCCESS;
    }
    if (what == Request::Version) {
        std::printf("kelvanor-scan (ZR Kelvanor) %s\n", KELVANOR_VERSION);
        return EXIT_SUCCESS;
    }
    const platform::Host host = platform::Host::FromEnvironment();
    const std::string drive = std::string(1, request.driveLetter) + ":";

    if (ProbeFile(host, layout::kIniPath) != 0) {
        return Fail("no configuration file C:\\KELVANOR\\KELVANOR.INI in " + host.root() +
                    ": start zr-kelvanor once to make it");
    }
    request.match.windowsDir = FindIniValue(ReadConfigText(host, layout::kIniPath), "WINDIR95=");
    if (request.match.windowsDir == "NOT") {
        return Fail("the configuration file names no Windows directory (WINDIR95=)");
    }
    if (ProbeFreeSpace(host, request.driveLetter) != 1) {
        return Fail("drive " + drive + " does not answer");
    }
    if (request.scanMode == ScanMode::Fast &&
        ProbeFile(host, layout::TreeFileName(request.driveLetter)) != 0) {
        return Fail("drive " + drive + " has no saved tree: run a complete scan first");
    }

    // The work files are the system root's: one scan at a time writes them,
    // and none without the lock.
    platform::RootLock lock;
    long holder = 0;
    if (const int locked = lock.Take(host, scan::kScanLock, wait, &holder); locked == EWOULDBLOCK) {
        std::fprintf(stderr,
                     "kelvanor-scan: another scan of %s is running (process %ld); --wait waits "
                     "for it\n",
                     host.root().c_str(), holder);
        return kExitOtherScan;
    } else if (locked != 0) {
        return Fail("cannot take the scan lock " + platform::RootLockPath(host, scan::kScanLock) +
                    ": " + platform::LockErrorText(locked) + "; no scan runs without it");
    }
    KeptFiles keptFiles;
    if (kept) {
        request.match.kept = [&keptFiles](std::string_view path, const scan::Selection& selection) {
            keptFiles.Add(path, selection);
        };
    }
    scan::ScanProgress progress;
    const scan::ScanResult result = scan::RunScan(host, request, progress, scan::SystemClock());
    switch (result.outcome) {
    case scan::ScanOutcome::EmptySavedTree:
        if (!result.workFileFailure.ok()) {
            return Fail("could not copy the saved tree " +
                        layout::TreeFileName(request.driveLetter) + " to " +
                        WorkFileFailureText(result.workFileFailure));
        }
        return Fail("the saved tree of drive " + drive + " holds no directory");
    case scan::ScanOutcome::NoDirectoryList:
    case scan::ScanOutcome::NoFileList:
    case scan::ScanOutcome::NoFoundList:
        return Fail("could not write " + WorkFileFailureText(result.workFileFailure));
    case scan::ScanOutcome::Matched:
        break;
    }
    if (const int saved = scan::SaveTree(host, request.driveLetter); saved != 0) {
        // The scan stands; only the next fast scan of the drive goes without it.
        std::fprintf(stderr, "kelvanor-scan: could not save the tree %s\n",
                     WorkFileFailureText(platform::Outcome::Failed(
                                             saved, layout::TreeFileName(request.driveLetter)))
                         .c_str());
    }
    if (printing == Printing::Explained) {
        outputError = ExplainFoundFiles(host, result.reasons);
        if (kept && outputError == 0) {
            outputError = keptFiles.Print(result.reasons.values);
        }
    } else if (printing != Printing::Nothing) {
        PrintFoundFiles(host, printing == Printing::NulSeparated ? '\0' : '\n');
    }
    std::fprintf(printing == Printing::Nothing ? stdout : stderr,
                 "directories %lld files %lld found %d\n", result.dirCount, result.fileCount,
                 result.foundCount);
    if (result.directoryLimitReached) {
        std::fprintf(stderr,
                     "kelvanor-scan: stopped at the limit of %lld directories: the rest of drive "
                     "%s was not searched\n",
                     request.maxDirectories, drive.c_str());
        return kExitDirectoryLimit;
    }
    return EXIT_SUCCESS;
}

} // namespace

// What the scan prints is checked: a write that fails (a full disk) ends the
// tool with status 1, saying why.
int main(int argc, char** argv) {
    int outputError = 0;
    const int status = Scan(argc, argv, outputError);
    return FinishOutput(kProgram, status, outputError);
}
