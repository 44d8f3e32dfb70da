// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-setup's installation steps, run into fresh temporary system roots
// with fake programs, pictures and documents, and temporary home and data
// folders.

#include "setup/Setup.h"
#include "core/InstallLayout.h"
#include "platform/Host.h"
#include "platform/Install.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace kelvanor::setup {
namespace {

using kelvanor::test::ReadHostFile;

// Creates the file or replaces its content; the folder must exist. A link at the path is followed,
// so the bytes land in its target.
void WriteAll(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Answers the permission bits, or 0 when there is nothing to examine. stat follows links, so for a
// linked program this is the mode of its target.
unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A fresh work folder holding the sources of an installation (bin, pictures,
// docs), the user's folders (home, data, two volumes) and the system root
// `root`, which does not exist before the first run.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kelvanor-setup-XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer, so afterwards the pattern is the
        // name of the new folder.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        for (const char* dir : {"bin", "pictures", "docs", "home", "data", "vol1", "vol2"}) {
            fs::create_directories(base_ / dir);
        }
        // The fake package holds both required programs and one optional one, UNINST. The other
        // optional ones are absent, so a plain run also passes through the skipping of programs
        // that are not built.
        Program("ZRKELVA", "#!/bin/sh\necho disk cleaner 1\n");
        Program("kelvanor-notice", "#!/bin/sh\necho notice\n");
        Program("UNINST", "#!/bin/sh\necho uninstaller\n");
        WriteAll(base_ / "pictures" / "BUT59.BMP", "BM-fake-59");
        WriteAll(base_ / "pictures" / "kelvanor.png", "PNG-fake");
        // A file in the pictures folder that is no picture; setup has to leave it out.
        WriteAll(base_ / "pictures" / "notes.txt", "not a picture");
        for (std::string_view name : kDocuments) {
            // Each document contains its own name, so one copied under another's name would be
            // noticed.
            WriteAll(base_ / "docs" / std::string(name), "document " + std::string(name));
        }
        sources_.programDirectory = (base_ / "bin").string();
        sources_.picturesDirectory = (base_ / "pictures").string();
        sources_.documentsDirectory = (base_ / "docs").string();
        sources_.homeDirectory = (base_ / "home").string();
        // The order matters: volumes get their letters in this order, so vol1 becomes E and vol2
        // becomes F.
        sources_.volumes = {(base_ / "vol1").string(), (base_ / "vol2").string()};
        sources_.dataHome = (base_ / "data").string();
        sources_.mimeUpdateProgram.clear();
    }

    // remove_all deletes links without following them. Tests depend on this, since one of them
    // links drive G to the real "/".
    void TearDown() override { fs::remove_all(base_); }

    // Calling it again for the same name rewrites the program in place, which is how the tests
    // play an upgrade. The mode is set explicitly because a stream creates files without execute
    // permission.
    void Program(const std::string& name, std::string_view script) {
        WriteAll(base_ / "bin" / name, script);
        fs::permissions(base_ / "bin" / name, static_cast<fs::perms>(0755),
                        fs::perm_options::replace);
    }

    // Clears the log first, so log_ speaks of the latest run alone. The host is built anew each
    // time: what one run knows of an earlier one comes from the files on disk and from sources_.
    int Run() {
        log_.str({});
        platform::Host host((base_ / "root").string(), (base_ / "autostart").string());
        return RunSetup(host, sources_, log_);
    }

    fs::path Root() const { return base_ / "root"; }
    fs::path Drives() const { return Root() / "drives"; }
    fs::path InstallDir() const { return Drives() / "C" / "KELVANOR"; }

    fs::path base_;
    // Tests change these between runs to play another package, home or set of volumes.
    SetupSources sources_;
    std::ostringstream log_;
};

TEST_F(SetupTest, FreshInstallMakesTheDriveTableAndDirectories) {
    ASSERT_EQ(Run(), 0) << log_.str();

    // symlink_status looks at the entry itself, so a C that was a link to a directory would fail
    // here.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(Drives() / "C")));
    EXPECT_TRUE(fs::is_directory(InstallDir()));
    EXPECT_TRUE(fs::is_directory(Drives() / "C" / "WINDOWS"));
    // D is the home folder and the volumes follow from E on, in the order in which sources_ lists
    // them.
    const std::pair<const char*, fs::path> links[] = {
        {"D", base_ / "home"}, {"E", base_ / "vol1"}, {"F", base_ / "vol2"}};
    for (const auto& [letter, target] : links) {
        SCOPED_TRACE(letter);
        ASSERT_TRUE(fs::is_symlink(Drives() / letter));
        EXPECT_EQ(fs::read_symlink(Drives() / letter), target);
    }
    // With one home and two volumes G stays free. symlink_status would notice even a link that
    // points nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Drives() / "G")));
}

TEST_F(SetupTest, FreshInstallCopiesProgramsPicturesAndDocuments) {
    ASSERT_EQ(Run(), 0) << log_.str();

    EXPECT_EQ(ReadHostFile(InstallDir() / "ZRKELVA.EXE"), ReadHostFile(base_ / "bin" / "ZRKELVA"));
    EXPECT_EQ(ModeOf(InstallDir() / "ZRKELVA.EXE"), 0755u);
    for (std::string_view name : layout::kNoticeNames) {
        SCOPED_TRACE(std::string(name));
        const fs::path notice = InstallDir() / std::string(name);
        // All notice names hold the bytes of the one program kelvanor-notice, which picks its
        // message by the name it is started under.
        EXPECT_EQ(ReadHostFile(notice), "#!/bin/sh\necho notice\n");
        EXPECT_EQ(::access(notice.c_str(), X_OK), 0);
        EXPECT_EQ(ModeOf(notice), 0755u);
    }
    // Optional programs: installed when built, skipped with a line when not.
    EXPECT_EQ(ReadHostFile(InstallDir() / "UNINST.EXE"), "#!/bin/sh\necho uninstaller\n");
    EXPECT_FALSE(fs::exists(InstallDir() / "WSPACE.EXE"));
    EXPECT_FALSE(fs::exists(InstallDir() / "ZRSTART.EXE"));
    // The line in the log gives the name the program is built under, not WSPACE.EXE, the name it
    // would be installed under.
    EXPECT_NE(log_.str().find("kelvanor-wspace"), std::string::npos) << log_.str();

    EXPECT_EQ(ReadHostFile(InstallDir() / "BUT59.BMP"), "BM-fake-59");
    EXPECT_EQ(ReadHostFile(InstallDir() / "kelvanor.png"), "PNG-fake");
    // Being in the pictures folder is not enough; the text file placed there by SetUp must not
    // arrive.
    EXPECT_FALSE(fs::exists(InstallDir() / "notes.txt"));
    for (std::string_view name : kDocuments) {
        EXPECT_EQ(ReadHostFile(InstallDir() / std::string(name)), "document " + std::string(name));
    }
    // Nothing but the installed files: no temporary file is left behind.
    for (const fs::directory_entry& entry : fs::directory_iterator(InstallDir())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(SetupTest, DiskToolsGoIntoTheWindowsDirectory) {
    // This first run has no disk tools in the package and still succeeds; the second, after both
    // are added, must bring them into an installation that already exists.
    ASSERT_EQ(Run(), 0) << log_.str();
    const fs::path windows = Drives() / "C" / "WINDOWS";
    // Not built: skipped with a line, nothing in their place.
    EXPECT_FALSE(fs::exists(windows / "scandskw.exe"));
    EXPECT_FALSE(fs::exists(windows / "defrag.exe"));
    EXPECT_NE(log_.str().find("kelvanor-scandisk is not built yet"), std::string::npos)
        << log_.str();

    Program("kelvanor-scandisk", "#!/bin/sh\necho disk checker\n");
    Program("kelvanor-defrag", "#!/bin/sh\necho defragmenter\n");
    ASSERT_EQ(Run(), 0) << log_.str();
    EXPECT_EQ(ReadHostFile(windows / "scandskw.exe"), "#!/bin/sh\necho disk checker\n");
    EXPECT_EQ(ReadHostFile(windows / "defrag.exe"), "#!/bin/sh\necho defragmenter\n");
    EXPECT_EQ(ModeOf(windows / "scandskw.exe"), 0755u);
    EXPECT_EQ(ModeOf(windows / "defrag.exe"), 0755u);
    // Under the names the main window starts, and only there.
    EXPECT_FALSE(fs::exists(InstallDir() / "scandskw.exe"));
    EXPECT_FALSE(fs::exists(InstallDir() / "defrag.exe"));
}

TEST_F(SetupTest, ARerunKeepsTheDiskToolsTheUserReplaced) {
    const fs::path windows = Drives() / "C" / "WINDOWS";
    const fs::path own = base_ / "own-defrag";
    // The user's program lies outside the system root, so it survives the clearing of the root
    // between the cases, and a write through a link to it would show.
    WriteAll(own, "#!/bin/sh\necho my own defragmenter\n");
    // How the user put a program of their own in place of setup's.
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing; what they
        // need comes in through the two paths.
        void (*replace)(const fs::path& tool, const fs::path& ownProgram);
        const char* kept; // the tool's bytes afterwards
    };
    const Case cases[] = {
        {"a program written over it",
         [](const fs::path& tool, const fs::path&) {
             WriteAll(tool, "#!/bin/sh\necho my own defragmenter\n");
         },
         "#!/bin/sh\necho my own defragmenter\n"},
        {"a program of the same size",
         [](const fs::path& tool, const fs::path&) {
             // "DEFRAGMENTER" and "defragmenter" have equally many letters, so the two files are
             // of the same size and just the digest tells them apart.
             WriteAll(tool, "#!/bin/sh\necho DEFRAGMENTER\n");
         },
         "#!/bin/sh\necho DEFRAGMENTER\n"},
        {"a link to a program elsewhere",
         [](const fs::path& tool, const fs::path& ownProgram) {
             // The tool has to go first, since create_symlink fails on an existing name.
             fs::remove(tool);
             fs::create_symlink(ownProgram, tool);
         },
         "#!/bin/sh\necho my own defragmenter\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a first installation, without the record or the replaced tool of
        // the case before.
        fs::remove_all(Root());
        Program("kelvanor-scandisk", "#!/bin/sh\necho disk checker\n");
        Program("kelvanor-defrag", "#!/bin/sh\necho defragmenter\n");
        ASSERT_EQ(Run(), 0) << log_.str();
        // The record has one line for each tool setup put in place: the digest, two spaces, the
        // name and CR LF, with scandskw.exe first. The next run compares a tool on disk with its
        // line to learn whether it is still setup's.
        const fs::path record = InstallDir() / "WINTOOLS.XLT";
        const auto digest = [](const fs::path& file) {
            // "none" stands in when no digest can be taken, for instance for a link, so the
            // comparison fails with a readable text instead of an exception.
            return platform::HostFileSha256(file.string()).value_or("none");
        };
        EXPECT_EQ(ReadHostFile(record), digest(windows / "scandskw.exe") + "  scandskw.exe\r\n" +
                                            digest(windows / "defrag.exe") + "  defrag.exe\r\n");
        // Happens after the record was written, so the record still describes setup's program
        // while another one lies in its place.
        c.replace(windows / "defrag.exe", own);

        // A package upgrade brings new programs and runs setup again, twice.
        Program("kelvanor-scandisk", "#!/bin/sh\necho disk checker 2\n");
        Program("kelvanor-defrag", "#!/bin/sh\necho defragmenter 2\n");
        // The two runs start from different records. The first finds a digest for defrag.exe that
        // no longer fits; the second finds no line for it, because the first dropped it. Both must
        // keep the user's program, so a missing line must not be taken for a missing record.
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            ASSERT_EQ(Run(), 0) << log_.str();
            EXPECT_EQ(ReadHostFile(windows / "defrag.exe"), c.kept);
            // The untouched tool is upgraded in the same run, so the decision is made for each
            // tool and not for the pair.
            EXPECT_EQ(ReadHostFile(windows / "scandskw.exe"), "#!/bin/sh\necho disk checker 2\n");
            EXPECT_NE(log_.str().find("Kept C:\\WINDOWS\\defrag.exe"), std::string::npos)
                << log_.str();
            // The user's program is not setup's: the record names it no more.
            EXPECT_EQ(ReadHostFile(record),
                      digest(windows / "scandskw.exe") + "  scandskw.exe\r\n");
        }
        // Matters most in the link case: a copy written through defrag.exe would have changed the
        // user's own program.
        EXPECT_EQ(ReadHostFile(own), "#!/bin/sh\necho my own defragmenter\n");

        // Once the user's program is gone, setup's comes back.
        fs::remove(windows / "defrag.exe");
        // An absent tool belongs to nobody, so setup installs its own even though the record has
        // no line for it.
        ASSERT_EQ(Run(), 0) << log_.str();
        EXPECT_EQ(ReadHostFile(windows / "defrag.exe"), "#!/bin/sh\necho defragmenter 2\n");
        // The further upgrade shows that the reinstalled tool is in the record again; without its
        // line, version 2 would be kept as if it were the user's.
        Program("kelvanor-defrag", "#!/bin/sh\necho defragmenter 3\n");
        ASSERT_EQ(Run(), 0) << log_.str();
        EXPECT_EQ(ReadHostFile(windows / "defrag.exe"), "#!/bin/sh\necho defragmenter 3\n");
    }
}

TEST_F(SetupTest, AFirstInstallPutsItsDiskToolsInPlace) {
    // Without a record of an earlier installation, the files of those names
    // in C:\WINDOWS are replaced as they always were.
    const fs::path windows = Drives() / "C" / "WINDOWS";
    // The folder is made by hand before setup ever ran, so there is a foreign defrag.exe but no
    // WINTOOLS.XLT. This is the counterpart of the rerun above, where a record without the line
    // means "keep".
    fs::create_directories(windows);
    WriteAll(windows / "defrag.exe", "an older program");
    Program("kelvanor-scandisk", "#!/bin/sh\necho disk checker\n");
    Program("kelvanor-defrag", "#!/bin/sh\necho defragmenter\n");
    ASSERT_EQ(Run(), 0) << log_.str();
    EXPECT_EQ(ReadHostFile(windows / "defrag.exe"), "#!/bin/sh\necho defragmenter\n");
    EXPECT_EQ(ReadHostFile(windows / "scandskw.exe"), "#!/bin/sh\necho disk checker\n");
    // Replacing the older program is not reported as keeping it; the text must be absent for
    // either tool.
    EXPECT_EQ(log_.str().find("Kept C:\\WINDOWS"), std::string::npos) << log_.str();
}

TEST_F(SetupTest, ConfigurationFileHoldsExactlyTheInitialConfiguration) {
    ASSERT_EQ(Run(), 0) << log_.str();

    // Compared byte for byte, so the order of the keys, the CR LF after each line including the
    // last, and the numbering count too. The filters run from FILTER00 to FILTER21, 22 lines with
    // two digits and no gap.
    const std::string expected = "[KelvanorEnh]\r\n"
                                 "INSTALL=1\r\n"
                                 "WINDIR95=C:\\WINDOWS\r\n"
                                 "FILTER00=D,*.*\r\n"
                                 "FILTER01=A,*.tmp\r\n"
                                 "FILTER02=A,~*.*\r\n"
                                 "FILTER03=D,*.~*\r\n"
                                 "FILTER04=A,empty\r\n"
                                 "FILTER05=A,@*.*\r\n"
                                 "FILTER06=D,shr\r\n"
                                 "FILTER07=A,cache\r\n"
                                 "FILTER08=A,recycled\r\n"
                                 "FILTER09=D,today\r\n"
                                 "FILTER10=D,*.old\r\n"
                                 "FILTER11=D,*.bak\r\n"
                                 "FILTER12=D,*.ini\r\n"
                                 "FILTER13=D,*.log\r\n"
                                 "FILTER14=D,*.bmp\r\n"
                                 "FILTER15=D,*.gif\r\n"
                                 "FILTER16=D,*.wmf\r\n"
                                 "FILTER17=D,*.ico\r\n"
                                 "FILTER18=D,*.doc\r\n"
                                 "FILTER19=D,*.txt\r\n"
                                 "FILTER20=D,*.hlp\r\n"
                                 "FILTER21=D,*.lnk\r\n";
    EXPECT_EQ(ReadHostFile(InstallDir() / "KELVANOR.INI"), expected);
}

TEST_F(SetupTest, RerunUpdatesProgramsAndKeepsTheUsersFiles) {
    ASSERT_EQ(Run(), 0) << log_.str();
    // Differs from the initial configuration in the INSTALL value, the filters and the blank line
    // at the end, so rewriting or even tidying the file would show.
    const std::string userIni = "[KelvanorEnh]\r\nINSTALL=X\r\nWINDIR95=C:\\WINDOWS\r\n"
                                "FILTER00=A,*.mine\r\n\r\n";
    WriteAll(InstallDir() / "KELVANOR.INI", userIni);
    // Two things setup does not install itself, the file CTree and the folder SaveArea, lie among
    // its programs and must survive the rerun.
    WriteAll(InstallDir() / "CTree", "C:\\\r\nC:\\DOCS\r\n");
    fs::create_directory(InstallDir() / "SaveArea");
    // The name is split into two literals because a hex escape takes in every hex digit that
    // follows: "\xABA" would be read as one escape. The bytes C2 AB are the UTF-8 form of the
    // character U+00AB.
    WriteAll(InstallDir() / "SaveArea" /
                 "E;\xC2\xAB"
                 "A.TMP",
             "saved bytes");
    Program("ZRKELVA", "#!/bin/sh\necho disk cleaner 2\n");
    // The user linked G by hand; one volume went away, another came.
    fs::create_directory_symlink("/", Drives() / "G");
    // The home folder moves to vol2, which is already drive F. D must still keep its old target,
    // because an existing letter is not relinked.
    sources_.homeDirectory = (base_ / "vol2").string();
    fs::create_directories(base_ / "vol3");
    // vol2 is no longer listed, but its letter F stays; vol1 is listed again and is already E;
    // vol3 is new.
    sources_.volumes = {(base_ / "vol1").string(), (base_ / "vol3").string()};

    ASSERT_EQ(Run(), 0) << log_.str();

    EXPECT_EQ(ReadHostFile(InstallDir() / "ZRKELVA.EXE"), "#!/bin/sh\necho disk cleaner 2\n");
    EXPECT_EQ(ReadHostFile(InstallDir() / "KELVANOR.INI"), userIni);
    EXPECT_EQ(ReadHostFile(InstallDir() / "CTree"), "C:\\\r\nC:\\DOCS\r\n");
    EXPECT_EQ(ReadHostFile(InstallDir() / "SaveArea" /
                           "E;\xC2\xAB"
                           "A.TMP"),
              "saved bytes");
    // Letters already present stay as they are; the new volume takes the next
    // free letter, the volume still linked gets no second one.
    EXPECT_EQ(fs::read_symlink(Drives() / "D"), base_ / "home");
    EXPECT_EQ(fs::read_symlink(Drives() / "E"), base_ / "vol1");
    EXPECT_EQ(fs::read_symlink(Drives() / "F"), base_ / "vol2");
    EXPECT_EQ(fs::read_symlink(Drives() / "G"), fs::path("/"));
    // D to G are all taken, G by the user's link, so vol3 gets H. Had vol1 been given a second
    // letter, vol3 would have moved on to I.
    EXPECT_EQ(fs::read_symlink(Drives() / "H"), base_ / "vol3");
    EXPECT_FALSE(fs::exists(fs::symlink_status(Drives() / "I")));
}

TEST_F(SetupTest, ARerunRemovesWhatAKilledSetupLeftAndNothingElse) {
    // The first run creates the three folders into which the leftovers are written below.
    ASSERT_EQ(Run(), 0) << log_.str();
    const fs::path windows = Drives() / "C" / "WINDOWS";
    const fs::path applications = base_ / "data" / "applications";
    // Unfinished copies of a setup that was killed (its process is gone), one
    // of a setup still running (process 1 is always there), and files of
    // similar names that are someone else's.
    const fs::path stale[] = {
        InstallDir() / ".ZRKELVA.EXE.kvtmp-99999999-a1b2c3",
        windows / ".SCANDSKW.EXE.kvtmp-99999999-zz0000",
        applications / ".kelvanor.desktop.kvtmp-99999999-000abc",
    };
    // Each of these misses the rule in one way or another: process 1 is alive, the second has
    // neither the leading dot nor ".kvtmp-", and the third ends in eight characters instead of
    // six.
    const fs::path kept[] = {
        InstallDir() / ".BUT59.BMP.kvtmp-1-a1b2c3",
        InstallDir() / "ZRKELVA.EXE.tmp-a1b2c3",
        InstallDir() / ".notes.kvtmp-99999999-toolong1",
    };
    for (const fs::path& path : stale) {
        WriteAll(path, "half a file");
    }
    for (const fs::path& path : kept) {
        WriteAll(path, "someone else's");
    }

    ASSERT_EQ(Run(), 0) << log_.str();

    for (const fs::path& path : stale) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    for (const fs::path& path : kept) {
        EXPECT_EQ(ReadHostFile(path), "someone else's") << path;
    }
    // Three because one stale file lies in each of the three folders setup writes to; a folder
    // left out of the cleaning would lower the number.
    EXPECT_NE(log_.str().find("Removed 3 unfinished file(s) of an interrupted setup"),
              std::string::npos)
        << log_.str();
    // The rerun's own copies all reached their names.
    std::vector<std::string> temporaries;
    for (const fs::path& directory : {InstallDir(), windows, applications}) {
        for (const auto& entry : fs::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            // The pattern is looser than setup's own, so anything resembling an unfinished copy is
            // collected. The kept ZRKELVA.EXE.tmp-a1b2c3 does not contain it and is missing from
            // the expected list for that reason.
            if (name.find(".kvtmp-") != std::string::npos) {
                temporaries.push_back(name);
            }
        }
    }
    // A directory iterator gives its entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(temporaries.begin(), temporaries.end());
    EXPECT_EQ(temporaries, (std::vector<std::string>{".BUT59.BMP.kvtmp-1-a1b2c3",
                                                     ".notes.kvtmp-99999999-toolong1"}));
}

TEST_F(SetupTest, LauncherStartsTheInstalledProgramInItsDirectory) {
    ASSERT_EQ(Run(), 0) << log_.str();

    const std::string entry = ReadHostFile(base_ / "data" / "applications" / "kelvanor.desktop");
    // A menu entry is read from anywhere, so its paths must be absolute.
    const std::string install = fs::absolute(InstallDir()).string();
    // All lines but the first are searched with a newline on both sides, so they must stand
    // complete on a line of their own; "TryExec=" cannot pass for "Exec=".
    for (const std::string& line :
         {std::string("[Desktop Entry]\n"), std::string("\nName=ZR Kelvanor\n"),
          "\nExec=\"" + install + "/ZRKELVA.EXE\"\n", "\nPath=" + install + "\n",
          "\nIcon=" + install + "/kelvanor.png\n", std::string("\nCategories=System;Filesystem;\n"),
          // The keys of the package's menu entry that this one takes the
          // place of, and the window class docks match it by.
          std::string("\nKeywords=disk;clean;cleaner;temporary;junk;files;\n"),
          std::string("\nStartupWMClass=ZR Kelvanor\n")}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line << " in\n" << entry;
    }
    // No type of its own for the program's documents: a glob for README.DOC
    // would type every file of that name the user has.
    EXPECT_FALSE(fs::exists(base_ / "data" / "mime"));
    // DOCTYPES.XLT is the record of a types package. Where setup installs no package, it must
    // leave no record of one either.
    EXPECT_FALSE(fs::exists(InstallDir() / "DOCTYPES.XLT"));
}

TEST_F(SetupTest, ShortcutAndRecordNameWhatTheUninstallerRemoves) {
    ASSERT_EQ(Run(), 0) << log_.str();
    const fs::path launcher = base_ / "data" / "applications" / "kelvanor.desktop";
    // The shortcut is a plain text file: the host path of the menu entry and CR LF. From it the
    // uninstaller learns which entry to remove.
    EXPECT_EQ(
        ReadHostFile(Drives() / "C" / "WINDOWS" / "Start Menu" / "Programs" / "ZR KELVANOR.LNK"),
        launcher.string() + "\r\n");
    // It carries setup's mark on a line of its own.
    EXPECT_NE(ReadHostFile(launcher).find("\nX-Kelvanor-Setup=true\n"), std::string::npos);
}

TEST_F(SetupTest, MenuEntryStartsTheGivenLauncherAndStaysSetups) {
    fs::create_directories(base_ / "usr" / "bin");
    const fs::path starter = base_ / "usr" / "bin" / "zr-kelvanor";
    WriteAll(starter, "#!/bin/sh\necho launcher\n");
    fs::permissions(starter, static_cast<fs::perms>(0755), fs::perm_options::replace);
    // With a launcher given, the menu entry starts that program instead of the installed
    // ZRKELVA.EXE.
    sources_.launcherProgram = starter.string();
    ASSERT_EQ(Run(), 0) << log_.str();

    const fs::path launcher = base_ / "data" / "applications" / "kelvanor.desktop";
    const std::string entry = ReadHostFile(launcher);
    EXPECT_NE(entry.find("\nExec=\"" + starter.string() + "\"\n"), std::string::npos) << entry;
    // The whole entry is searched, so the installed program may not turn up in TryExec or any
    // other key either.
    EXPECT_EQ(entry.find("ZRKELVA.EXE"), std::string::npos) << entry;
    // Pointing at another program does not change whose entry it is: the mark and the shortcut
    // stay, so it can still be removed.
    EXPECT_NE(entry.find("\nX-Kelvanor-Setup=true\n"), std::string::npos) << entry;
    EXPECT_EQ(
        ReadHostFile(Drives() / "C" / "WINDOWS" / "Start Menu" / "Programs" / "ZR KELVANOR.LNK"),
        launcher.string() + "\r\n");
    // The program itself is installed all the same.
    EXPECT_EQ(ReadHostFile(InstallDir() / "ZRKELVA.EXE"), "#!/bin/sh\necho disk cleaner 1\n");
}

TEST_F(SetupTest, LauncherHasNoIconWithoutTheIconPicture) {
    // The icon is optional: without the picture the run succeeds and the key is left out, rather
    // than naming a file that is not there.
    fs::remove(base_ / "pictures" / "kelvanor.png");
    ASSERT_EQ(Run(), 0) << log_.str();
    const std::string entry = ReadHostFile(base_ / "data" / "applications" / "kelvanor.desktop");
    EXPECT_EQ(entry.find("Icon="), std::string::npos) << entry;
    EXPECT_NE(entry.find("Exec="), std::string::npos) << entry;
}

// The types package an earlier setup wrote, with setup's mark, and the
// uninstaller's record of it.
void WriteEarlierTypes(const fs::path& package, const fs::path& record) {
    fs::create_directories(package.parent_path());
    WriteAll(package,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<!-- X-Kelvanor-Setup=true -->\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"text/plain\">\n"
             "    <glob pattern=\"README.DOC\" weight=\"100\" case-sensitive=\"true\"/>\n"
             "  </mime-type>\n"
             "</mime-info>\n");
    fs::create_directories(record.parent_path());
    WriteAll(record, package.string() + "\r\n");
}

TEST_F(SetupTest, TheTypesOfAnEarlierSetupGoAndTheDatabaseIsUpdated) {
    const fs::path package = base_ / "data" / "mime" / "packages" / "kelvanor.xml";
    WriteEarlierTypes(package, InstallDir() / "DOCTYPES.XLT");
    // The fake tool records its argument only after a pause: setup must have
    // waited for it when it returns.
    Program("fake-update-mime", "#!/bin/sh\nsleep 0.3\nprintf '%s' \"$1\" > \"$1/updated\"\n");
    sources_.mimeUpdateProgram = (base_ / "bin" / "fake-update-mime").string();
    ASSERT_EQ(Run(), 0) << log_.str();
    EXPECT_FALSE(fs::exists(package));
    EXPECT_FALSE(fs::exists(InstallDir() / "DOCTYPES.XLT"));
    // Reading the file directly after Run shows both that the tool was given data/mime, not
    // data/mime/packages, and that setup waited out the pause.
    EXPECT_EQ(ReadHostFile(base_ / "data" / "mime" / "updated"),
              (base_ / "data" / "mime").string());

    // Without the tool the package goes all the same.
    WriteEarlierTypes(package, InstallDir() / "DOCTYPES.XLT");
    // A tool that cannot be started must not fail the setup: the result is still 0 and the package
    // is gone.
    sources_.mimeUpdateProgram = "kelvanor-no-such-update-tool";
    EXPECT_EQ(Run(), 0) << log_.str();
    EXPECT_FALSE(fs::exists(package));
}

TEST_F(SetupTest, ATypesPackageWithoutSetupsMarkStays) {
    const fs::path package = base_ / "data" / "mime" / "packages" / "kelvanor.xml";
    fs::create_directories(package.parent_path());
    // Same path as the package of an earlier setup, but without the mark, so it counts as someone
    // else's file.
    WriteAll(package, "<mime-info/>\n");
    Program("fake-update-mime", "#!/bin/sh\nprintf '%s' \"$1\" > \"$1/updated\"\n");
    sources_.mimeUpdateProgram = (base_ / "bin" / "fake-update-mime").string();
    ASSERT_EQ(Run(), 0) << log_.str();
    EXPECT_EQ(ReadHostFile(package), "<mime-info/>\n");
    // The mime folder exists and the tool works, so a missing trace means that it was not started:
    // with nothing removed there is nothing to update.
    EXPECT_FALSE(fs::exists(base_ / "data" / "mime" / "updated"));
}

// Installed from the package, the programs are links to the packaged ones:
// they run from there when the home may not run programs, and an upgrade of
// the package upgrades them. The user's files stay files of the home.
TEST_F(SetupTest, APackagedInstallationLinksItsPrograms) {
    Program("kelvanor-scandisk", "#!/bin/sh\necho disk checker\n");
    Program("kelvanor-defrag", "#!/bin/sh\necho defragmenter\n");
    // An installation of copies made before: the links take their place.
    ASSERT_EQ(Run(), 0) << log_.str();
    // Makes sure that the loop below starts from copies; otherwise it would not show that links
    // replace them.
    ASSERT_FALSE(fs::is_symlink(InstallDir() / "ZRKELVA.EXE"));
    sources_.linkPrograms = true;
    sources_.themeIcon = "zr-kelvanor";
    const fs::path windows = Drives() / "C" / "WINDOWS";
    // The first run turns copies into links, the second meets links that are already right. Both
    // must end in the same state.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(Run(), 0) << log_.str();
        // Each link is paired with the name the program has in the package. The two notice names
        // point at the same program, one in upper and one in lower case as installed.
        const std::pair<fs::path, const char*> links[] = {
            {InstallDir() / "ZRKELVA.EXE", "ZRKELVA"},
            {InstallDir() / "UNINST.EXE", "UNINST"},
            {InstallDir() / "ERR20.EXE", "kelvanor-notice"},
            {InstallDir() / "err47.exe", "kelvanor-notice"},
            {windows / "scandskw.exe", "kelvanor-scandisk"},
            {windows / "defrag.exe", "kelvanor-defrag"},
        };
        for (const auto& [link, program] : links) {
            SCOPED_TRACE(link.string());
            ASSERT_TRUE(fs::is_symlink(link));
            // read_symlink gives the stored target without resolving it, so the link must name the
            // packaged program directly and by its full path.
            EXPECT_EQ(fs::read_symlink(link), base_ / "bin" / program);
        }
        for (std::string_view name : layout::kNoticeNames) {
            EXPECT_TRUE(fs::is_symlink(InstallDir() / std::string(name))) << name;
        }
        // The pictures, documents and configuration are the user's files.
        for (const char* file : {"BUT59.BMP", "kelvanor.png", "README.DOC", "KELVANOR.INI"}) {
            // symlink_status does not follow links, so a link to a picture in the package would
            // fail although its bytes are right.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(InstallDir() / file))) << file;
        }
        const std::string entry =
            ReadHostFile(base_ / "data" / "applications" / "kelvanor.desktop");
        // The theme's icon name takes the place of the path to kelvanor.png, although that picture
        // is installed too.
        EXPECT_NE(entry.find("\nIcon=zr-kelvanor\n"), std::string::npos) << entry;
    }
    EXPECT_NE(log_.str().find("Linked C:\\KELVANOR\\ZRKELVA.EXE to " +
                              (base_ / "bin" / "ZRKELVA").string()),
              std::string::npos)
        << log_.str();
    // Setup's links are setup's: a later run still replaces the disk tools,
    // and one the user put in place of a link stays.
    WriteAll(base_ / "own-defrag", "#!/bin/sh\necho my own\n");
    // The link is removed before the user's own is made; writing to its name would have changed
    // the packaged program behind it.
    fs::remove(windows / "defrag.exe");
    fs::create_symlink(base_ / "own-defrag", windows / "defrag.exe");
    // Now the target decides: defrag.exe points away from the package and is kept, scandskw.exe
    // still points into it and remains setup's.
    ASSERT_EQ(Run(), 0) << log_.str();
    EXPECT_EQ(fs::read_symlink(windows / "defrag.exe"), base_ / "own-defrag");
    EXPECT_EQ(fs::read_symlink(windows / "scandskw.exe"), base_ / "bin" / "kelvanor-scandisk");

    // Copies in place of the links again (setup run from a build): each link
    // is replaced, and nothing is ever written through it into the packaged
    // programs.
    sources_.linkPrograms = false;
    Program("ZRKELVA", "#!/bin/sh\necho disk cleaner 2\n");
    // Read before the run so that it can be compared afterwards. ERR20.EXE is still a link at this
    // point, and opening it for writing would reach this very file.
    const std::string packaged = ReadHostFile(base_ / "bin" / "kelvanor-notice");
    // Each link has to be replaced as a directory entry, by a new file put in its place, and not
    // by writing to its name.
    ASSERT_EQ(Run(), 0) << log_.str();
    EXPECT_FALSE(fs::is_symlink(InstallDir() / "ZRKELVA.EXE"));
    EXPECT_EQ(ReadHostFile(InstallDir() / "ZRKELVA.EXE"), "#!/bin/sh\necho disk cleaner 2\n");
    EXPECT_FALSE(fs::is_symlink(InstallDir() / "ERR20.EXE"));
    EXPECT_FALSE(fs::is_symlink(windows / "scandskw.exe"));
    EXPECT_EQ(ReadHostFile(base_ / "bin" / "kelvanor-notice"), packaged);
    EXPECT_EQ(ReadHostFile(base_ / "bin" / "kelvanor-scandisk"), "#!/bin/sh\necho disk checker\n");
}

TEST_F(SetupTest, AMissingRequiredProgramStopsBeforeAnythingIsInstalled) {
    for (const char* program : {"ZRKELVA", "kelvanor-notice"}) {
        SCOPED_TRACE(program);
        // Moved aside rather than deleted, so that the next case can start with a complete package
        // again.
        fs::rename(base_ / "bin" / program, base_ / "moved-away");
        EXPECT_NE(Run(), 0);
        EXPECT_NE(log_.str().find(program), std::string::npos) << log_.str();
        // Neither the root nor the applications folder exists, so the check for required programs
        // comes before the first write, even for kelvanor-notice, which is not the first one
        // looked at here.
        EXPECT_FALSE(fs::exists(Root()));
        EXPECT_FALSE(fs::exists(base_ / "data" / "applications"));
        fs::rename(base_ / "moved-away", base_ / "bin" / program);
    }
}

TEST(HostFileSha256Test, DigestsOfRegularFilesOnly) {
    const kelvanor::test::TempRoot root;
    const std::string dir = root.path();
    // The digests FIPS 180-4 gives for its examples; the 56 bytes pad into a
    // second block, the million bytes are read in many pieces.
    const struct {
        // A std::string holds the million bytes without spelling them out. For the 56-byte case,
        // the message, one padding byte and the eight-byte length make 65, one more than a 64-byte
        // block holds.
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        WriteAll(dir + "/file", c.bytes);
        // The digest is 64 lower-case hex digits. Each case overwrites the same file, and the
        // empty file has a digest too, unlike one that cannot be read.
        EXPECT_EQ(platform::HostFileSha256(dir + "/file"), std::optional<std::string>(c.digest));
    }
    // A link is not followed; a FIFO, which would block a reader, is not opened.
    fs::create_symlink(dir + "/file", dir + "/link");
    // With no writer at the other end, a plain open for reading would wait forever and hang the
    // test.
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
    for (const char* name : {"link", "fifo", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(platform::HostFileSha256(dir + "/" + name), std::nullopt);
    }
    EXPECT_EQ(platform::HostFileSha256(dir), std::nullopt);
}

// Exec is escaped twice. Inside the quotes a backslash goes before each double quote, backtick,
// dollar and backslash, then every backslash is doubled as in any string value: $ becomes \$ and
// then \\$, and one backslash ends as four. A percent sign is doubled because it starts a field
// code. TryExec takes no quotes or field codes, so just its backslashes are doubled. The C++
// literals double every backslash once more.
TEST(SetupTextTest, ExecLineQuotesTheProgramPathAndTryExecNamesIt) {
    const struct {
        const char* path;
        const char* exec;
        const char* tryExec;
    } cases[] = {
        {"/home/ann/k/ZRKELVA.EXE", "Exec=\"/home/ann/k/ZRKELVA.EXE\"\n",
         "TryExec=/home/ann/k/ZRKELVA.EXE\n"},
        {"/home/my files/ZRKELVA.EXE", "Exec=\"/home/my files/ZRKELVA.EXE\"\n",
         "TryExec=/home/my files/ZRKELVA.EXE\n"},
        {"/a$b/`c`/\"d\"/ZRKELVA.EXE", "Exec=\"/a\\\\$b/\\\\`c\\\\`/\\\\\"d\\\\\"/ZRKELVA.EXE\"\n",
         "TryExec=/a$b/`c`/\"d\"/ZRKELVA.EXE\n"},
        {"/a\\b/100%/ZRKELVA.EXE", "Exec=\"/a\\\\\\\\b/100%%/ZRKELVA.EXE\"\n",
         "TryExec=/a\\\\b/100%/ZRKELVA.EXE\n"},
    };
    for (const auto& c : cases) {
        const std::string entry = DesktopEntryText(c.path, "/w", "");
        EXPECT_NE(entry.find(c.exec), std::string::npos) << c.exec << " in\n" << entry;
        EXPECT_NE(entry.find(c.tryExec), std::string::npos) << c.tryExec << " in\n" << entry;
    }
}

TEST(SetupTextTest, ProgramTableInstallsTheNoticeProgramUnderEveryNoticeName) {
    std::vector<std::string_view> notices;
    for (const ProgramEntry& program : ProgramTable()) {
        // Several rows of the table share this built program, one for each name; the other
        // programs are passed over.
        if (program.builtName == "kelvanor-notice") {
            EXPECT_TRUE(program.required);
            notices.push_back(program.installedName);
        }
    }
    // The form with four iterators also compares the lengths, so a missing or extra name fails,
    // and so does a different order.
    EXPECT_TRUE(std::equal(notices.begin(), notices.end(), std::begin(layout::kNoticeNames),
                           std::end(layout::kNoticeNames)));
}

TEST(SetupSourcesTest, FromEnvironmentUsesTheUsersFoldersAndTheProgramsDirectory) {
    // Each test runs in a process of its own: the changed environment ends with it.
    ::setenv("HOME", "/tmp/kelvanor-fake-home", 1);
    ::setenv("XDG_DATA_HOME", "/tmp/kelvanor-fake-data", 1);
    // The environment is read during the call, so the variables must be set before it.
    const SetupSources sources = SetupSources::FromEnvironment();
    EXPECT_EQ(sources.homeDirectory, "/tmp/kelvanor-fake-home");
    EXPECT_EQ(sources.dataHome, "/tmp/kelvanor-fake-data");
    // This is the test binary itself: the programs are expected beside the running executable, and
    // the pictures and documents under share, next to that folder.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(sources.programDirectory, self.parent_path().string());
    EXPECT_EQ(sources.picturesDirectory,
              (self.parent_path().parent_path() / "share/pictures").string());
    EXPECT_EQ(sources.documentsDirectory,
              (self.parent_path().parent_path() / "share/docs").string());

    ::setenv("XDG_DATA_HOME", "relative/data", 1); // not absolute: ignored
    // A relative value counts as unset, so the folder falls back to .local/share below HOME, which
    // is still the fake home set above.
    EXPECT_EQ(SetupSources::FromEnvironment().dataHome, "/tmp/kelvanor-fake-home/.local/share");
}

} // namespace
} // namespace kelvanor::setup
