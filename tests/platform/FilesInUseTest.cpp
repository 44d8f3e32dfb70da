// SPDX-License-Identifier: GPL-3.0-or-later
// The files that running programs hold: the locks of /proc/locks and the
// mappings of /proc/<pid>/maps as text, the same locks and mappings made by
// real child processes and read from the kernel, and the descriptors and
// mappings of a process folder.
#include "platform/FilesInUse.h"

#include "../results/HeldFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using kelvanor::platform::FileKey;
using kelvanor::platform::FilesInUse;
using kelvanor::platform::LockedFiles;
using kelvanor::platform::MappedFiles;
using kelvanor::test::HeldFile;
using kelvanor::test::Hold;

namespace {

// Packs the two device numbers with makedev, the form st_dev has on Linux, so keys built from text
// can be compared directly with keys from KeyOf. The tables below pass the device numbers as hex
// literals, as /proc prints them, and the inode in decimal.
FileKey Key(unsigned major, unsigned minor, std::uint64_t inode) {
    return FileKey{static_cast<std::uint64_t>(makedev(major, minor)), inode};
}

// Gives the key that stat reports, following links to the file they lead to. A failed stat is a
// non-fatal failure: the test goes on with the zeroed `st`, and the message names the path.
FileKey KeyOf(const std::string& hostPath) {
    struct stat st {};
    EXPECT_EQ(::stat(hostPath.c_str(), &st), 0) << hostPath;
    return FileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Takes a fresh snapshot on each call, so the tests can compare the locks before, during and after
// the children's lives. The stream is read to its end because files in /proc report no useful
// size.
std::string ReadProcLocks() {
    std::ifstream in("/proc/locks");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Contains(const std::vector<FileKey>& files, const FileKey& file) {
    return std::find(files.begin(), files.end(), file) != files.end();
}

// A folder of its own, removed at the end.
struct Scratch {
    // mkdtemp writes the chosen name over the X's, so it needs a writable array and not a literal.
    // It returns a pointer into that local array; assigning it to `path` copies the text before
    // the array goes away.
    Scratch() {
        char name[] = "/tmp/kelvanor-inuse-XXXXXX";
        path = ::mkdtemp(name);
    }
    // remove_all deletes symbolic links themselves and does not follow them. The process folder
    // test relies on this, since one of its links leads back to this very folder.
    ~Scratch() { fs::remove_all(path); }
    // The temporary stream is closed at the end of its statement. So the bytes are written and
    // this process holds no descriptor of the file when a child takes it or a scan looks for it.
    std::string File(const std::string& name, const std::string& bytes = "x") const {
        const std::string file = path + "/" + name;
        std::ofstream(file) << bytes;
        return file;
    }
    std::string path;
};

} // namespace

TEST(LockedFiles, TakesHeldAndAwaitedLocksOfTheThreeKindsAndPassesOverTheRest) {
    const std::string text = "1: POSIX  ADVISORY  WRITE 1234 08:01:1234567 0 EOF\n"
                             "2: FLOCK  ADVISORY  WRITE 2345 00:2e:77 0 EOF\n"
                             "3: OFDLCK ADVISORY  READ  -1 fd:03:99 0 EOF\n"
                             "3: -> OFDLCK ADVISORY  WRITE -1 fd:03:99 0 EOF\n"
                             "4: POSIX  ADVISORY  WRITE 4321 103:02:4242 100 199\n"
                             "4: -> POSIX  ADVISORY  WRITE 4444 103:02:4242 100 199\n"
                             "5: LEASE  ACTIVE    READ  5555 08:01:555 0 EOF\n"
                             "6: DELEG  ACTIVE    READ  6666 08:01:666 0 EOF\n"
                             "7: POSIX  ADVISORY  WRITE 7777 <none>:0 0 EOF\n"
                             "not a line of locks at all\n"
                             "\n"
                             "8: POSIX  ADVISORY  WRITE 8888 08:01 0 EOF\n"
                             "9: POSIX  ADVISORY  WRITE 9999 zz:01:5 0 EOF\n"
                             "10: POSIX ADVISORY  WRITE 1010 08:01:5x 0 EOF\n"
                             "11: FLOCK  ADVISORY  WRITE\n"
                             "x: POSIX  ADVISORY  WRITE 1111 08:01:11 0 EOF\n"
                             "12: FLOCK  ADVISORY  WRITE 31337 08:01:31337 0 EOF\n"
                             "13: POSIX\tADVISORY\tWRITE\t1313\t08:11:18446744073709551615\t0\tEOF";
    // The result keeps the order of the lines and does not merge duplicates: seven keys for five
    // different files. Code that turns it into a set would fail here.
    const std::vector<FileKey> expected = {
        Key(0x08, 0x01, 1234567), Key(0x00, 0x2e, 77),    Key(0xfd, 0x03, 99),
        Key(0xfd, 0x03, 99), // the waiter's line names the same file
        Key(0x103, 0x02, 4242),   Key(0x103, 0x02, 4242), Key(0x08, 0x11, 18446744073709551615ULL),
    };
    // The lock of the process 31337 is its own, when that is the asking one.
    EXPECT_EQ(LockedFiles(text, 31337), expected);
    std::vector<FileKey> withOwn = expected;
    // The lock of 31337 stands on the line just before the last one, so its key belongs before the
    // last element, not at the end.
    withOwn.insert(withOwn.end() - 1, Key(0x08, 0x01, 31337));
    // Without a process number no lock counts as the caller's own, so the line of 31337 comes
    // back.
    EXPECT_EQ(LockedFiles(text), withOwn);
    EXPECT_TRUE(LockedFiles("").empty());
    // A line that ends after its number and a line with no number before the colon both give
    // nothing, even though the second is complete otherwise.
    EXPECT_TRUE(LockedFiles("\n\n1:\n: POSIX ADVISORY WRITE 1 08:01:2 0 EOF\n").empty());
}

TEST(MappedFiles, TakesEveryMappedFileAndPassesOverAnonymousMappingsAndOtherText) {
    // Anonymous mappings show device 00:00 and inode 0, with or without a bracketed name. A
    // deleted file keeps its device and inode and so still counts, as does a line without a path:
    // the key comes from the numbers, not from the name. The last line ends without a newline and
    // must still be read.
    const std::string text =
        "55d0c4a00000-55d0c4a02000 r--p 00000000 fe:01 1234567                    /usr/bin/cat\n"
        "7f2c1a000000-7f2c1a021000 rw-s 00001000 00:1f 333674                     /dev/shm/x\n"
        "7f2c1a100000-7f2c1a101000 r--s 00000000 103:02 4242                       "
        "/home/u/.cache/held.tmp (deleted)\n"
        "7f2c1a200000-7f2c1a201000 r--p 00000000 fd:03 99\n" // a file without its name
        "7ffd5e3f1000-7ffd5e412000 rw-p 00000000 00:00 0                          [stack]\n"
        "7f2c1a300000-7f2c1a301000 rw-p 00000000 00:00 0 \n"
        "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]\n"
        "not a line of mappings at all\n"
        "\n"
        "7f2c1a400000-7f2c1a401000 r--p 00000000 fe:01\n"       // no inode
        "7f2c1a500000-7f2c1a501000 r--p 0000zz00 fe:01 5 /x\n"  // no offset
        "7f2c1a600000-7f2c1a601000 r--p 00000000 fe01 6 /x\n"   // no device
        "7f2c1a700000-7f2c1a701000 r--p 00000000 fe:01 7x /x\n" // no number
        "7f2c1a800000 r--p 00000000 fe:01 8 /x\n"               // no range
        "7f2c1a900000-7f2c1a901000 r--p 00000000 08:11 18446744073709551615 /y";
    const std::vector<FileKey> expected = {
        Key(0xfe, 0x01, 1234567),
        Key(0x00, 0x1f, 333674),
        Key(0x103, 0x02, 4242),
        Key(0xfd, 0x03, 99),
        Key(0x08, 0x11, 18446744073709551615ULL),
    };
    EXPECT_EQ(MappedFiles(text), expected);
    EXPECT_TRUE(MappedFiles("").empty());
}

TEST(MappedFiles, NamesAFileThatAChildMappedAndClosedAsStatTellsIt) {
    Scratch scratch;
    const std::string mapped = scratch.File("mapped");
    // The child has closed its descriptor, so the file shows up in its maps and not among its open
    // files. Asserting held() first makes sure that the mapping exists before the maps are read.
    const HeldFile child(mapped, Hold::Mapped);
    ASSERT_TRUE(child.held());
    std::ifstream in("/proc/" + std::to_string(child.pid()) + "/maps");
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(Contains(MappedFiles(text.str()), KeyOf(mapped)));
}

TEST(LockedFiles, NamesTheFilesThatChildrenLockAsStatTellsThem) {
    Scratch scratch;
    const std::string flocked = scratch.File("flocked");
    const std::string posix = scratch.File("posix");
    const std::string ofd = scratch.File("ofd");
    const std::string open = scratch.File("open");
    // Taken before any child runs, so that finding the key later can be put down to the child's
    // lock.
    std::vector<FileKey> before = LockedFiles(ReadProcLocks());
    EXPECT_FALSE(Contains(before, KeyOf(flocked)));
    {
        // The children live as long as this inner block. The check after it needs them gone, so
        // the holders must not move out of the block.
        const HeldFile a(flocked, Hold::Flock);
        const HeldFile b(posix, Hold::PosixLock);
        const HeldFile c(ofd, Hold::OfdLock);
        const HeldFile d(open, Hold::Open);
        // A child that failed to take its file would make the later checks meaningless, so the
        // test stops here. Leaving through the assertion still destroys the holders.
        ASSERT_TRUE(a.held() && b.held() && c.held() && d.held());
        const std::vector<FileKey> locked = LockedFiles(ReadProcLocks());
        for (const std::string& file : {flocked, posix, ofd}) {
            EXPECT_TRUE(Contains(locked, KeyOf(file))) << file;
        }
        EXPECT_FALSE(Contains(locked, KeyOf(open))); // open, but not locked
    }
    const std::vector<FileKey> after = LockedFiles(ReadProcLocks());
    for (const std::string& file : {flocked, posix, ofd}) {
        EXPECT_FALSE(Contains(after, KeyOf(file))) << file;
    }
}

TEST(FilesInUse, HoldsWhatOtherProcessesLockOrHaveOpenOrMappedNotWhatThisOneHas) {
    Scratch scratch;
    const std::string flocked = scratch.File("flocked");
    const std::string posix = scratch.File("posix");
    const std::string open = scratch.File("open");
    const std::string mapped = scratch.File("mapped");
    const std::string free = scratch.File("free");
    const std::string ours = scratch.File("ours");
    const std::string oursMapped = scratch.File("ours-mapped");
    // Declared outside the block so that this process still has its own file open and mapped at
    // the second scan, after the children are gone.
    int ownFd = -1;
    void* ownMapping = MAP_FAILED;
    {
        const HeldFile a(flocked, Hold::Flock);
        const HeldFile b(posix, Hold::PosixLock);
        const HeldFile c(open, Hold::Open);
        const HeldFile d(mapped, Hold::Mapped);
        ASSERT_TRUE(a.held() && b.held() && c.held() && d.held());
        // Opened after the children were made, so that they do not share it.
        ownFd = ::open(ours.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(ownFd, 0);
        const int mappedFd = ::open(oursMapped.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(mappedFd, 0);
        // The descriptor is closed right after mapping, so the mapping alone is left to hold
        // `oursMapped`. That tests passing over our own mappings apart from passing over our own
        // descriptors.
        ownMapping = ::mmap(nullptr, 1, PROT_READ, MAP_SHARED, mappedFd, 0);
        ::close(mappedFd);
        ASSERT_NE(ownMapping, MAP_FAILED);
        const FilesInUse inUse = FilesInUse::Read();
        for (const std::string& file : {flocked, posix, open, mapped}) {
            const FileKey key = KeyOf(file);
            EXPECT_TRUE(inUse.Holds(key.device, key.inode)) << file;
        }
        // `free` is held by nobody; the other two are held by this process alone, which must not
        // count as use by others.
        for (const std::string& file : {free, ours, oursMapped}) {
            const FileKey key = KeyOf(file);
            EXPECT_FALSE(inUse.Holds(key.device, key.inode)) << file;
        }
        // These are lower bounds, since the scan also meets whatever else runs on the machine.
        // Three of the four children keep a descriptor open; the fourth has closed its own and
        // keeps the mapping.
        EXPECT_GE(inUse.processesRead(), 4u);
        EXPECT_GE(inUse.descriptorsRead(), 3u);
        EXPECT_GE(inUse.mappingsRead(), 4u);
    }
    // Once the children ended, nothing holds them.
    const FilesInUse later = FilesInUse::Read();
    for (const std::string& file : {flocked, posix, open, mapped}) {
        const FileKey key = KeyOf(file);
        EXPECT_FALSE(later.Holds(key.device, key.inode)) << file;
    }
    ::munmap(ownMapping, 1);
    ::close(ownFd);
}

TEST(FilesInUse, ReadsTheLocksAndTheDescriptorFoldersOfAProcessFolder) {
    // A process folder laid out as the kernel's: `locks`, and for each
    // process `<pid>/fd/<n>` leading to what the descriptor has open and
    // `<pid>/maps` naming what it has mapped.
    Scratch scratch;
    // Each file can be found in one way: `locked` through the lock table, `held` through a
    // descriptor, `mapped` through a maps file. `ours` appears under this process's own number,
    // and `free` under "self".
    const std::string locked = scratch.File("locked");
    const std::string held = scratch.File("held");
    const std::string mapped = scratch.File("mapped");
    const std::string ours = scratch.File("ours");
    const std::string free = scratch.File("free");
    const std::string proc = scratch.path + "/proc";
    fs::create_directories(proc + "/100/fd");
    // The folder bears the real number of the running test, because Read must recognise and pass
    // over the caller even in a made-up process folder.
    fs::create_directories(proc + "/" + std::to_string(::getpid()) + "/fd");
    fs::create_directories(proc + "/200");     // no descriptors to read
    fs::create_directories(proc + "/self/fd"); // not a process number
    fs::create_symlink(held, proc + "/100/fd/3");
    fs::create_symlink(scratch.path, proc + "/100/fd/4"); // a directory
    // The target does not exist, like a descriptor whose file has gone. The link is counted as
    // read but adds no file.
    fs::create_symlink(scratch.path + "/gone", proc + "/100/fd/5");
    fs::create_symlink(ours, proc + "/" + std::to_string(::getpid()) + "/fd/3");
    fs::create_symlink(free, proc + "/self/fd/3");
    const FileKey lockedKey = KeyOf(locked);
    // std::hex stays in force until changed, so std::dec must come before the inode. The numbers
    // are not padded: major 8, minor 1 is written 8:1 where the kernel writes 08:01, and both must
    // parse.
    std::ofstream(proc + "/locks")
        << "1: POSIX  ADVISORY  WRITE 100 " << std::hex << major(lockedKey.device) << ':'
        << minor(lockedKey.device) << ':' << std::dec << lockedKey.inode << " 0 EOF\n";
    // Writes one line of a maps file for a real file, with the device in hex and the inode back in
    // decimal.
    auto mapsLine = [](const std::string& file) {
        const FileKey key = KeyOf(file);
        std::ostringstream line;
        line << "7f0000000000-7f0000001000 r--s 00000000 " << std::hex << major(key.device) << ':'
             << minor(key.device) << ' ' << std::dec << key.inode << "    " << file << '\n';
        return line.str();
    };
    // Process 200 has maps but no descriptor folder; its mapping must be found all the same. The
    // second line is anonymous memory and adds nothing.
    std::ofstream(proc + "/200/maps") << mapsLine(mapped) << "7ffd0000-7ffd1000 rw-p 0 00:00 0\n";
    std::ofstream(proc + "/" + std::to_string(::getpid()) + "/maps") << mapsLine(ours);

    const FilesInUse inUse = FilesInUse::Read(proc);
    // The three are `locked`, `held` and `mapped`. Neither the directory behind descriptor 4 nor
    // the missing target of descriptor 5 is among them.
    EXPECT_EQ(inUse.size(), 3u);
    EXPECT_TRUE(inUse.Holds(lockedKey.device, lockedKey.inode));
    for (const std::string& file : {held, mapped}) {
        const FileKey key = KeyOf(file);
        EXPECT_TRUE(inUse.Holds(key.device, key.inode)) << file;
    }
    for (const std::string& file : {ours, free, scratch.path}) {
        const FileKey key = KeyOf(file);
        EXPECT_FALSE(inUse.Holds(key.device, key.inode)) << file;
    }
    // Process 100 is the one counted: 200 has no descriptor folder, "self" is no number, and our
    // own folder is passed over.
    EXPECT_EQ(inUse.processesRead(), 1u);
    // The three links of process 100, counted whether they lead to a file, to a directory or
    // nowhere.
    EXPECT_EQ(inUse.descriptorsRead(), 3u);
    EXPECT_EQ(inUse.mappingsRead(), 1u);

    // No process folder at all: nothing is held.
    EXPECT_EQ(FilesInUse::Read(scratch.path + "/nowhere").size(), 0u);
}
