// SPDX-License-Identifier: GPL-3.0-or-later
// The tree removal against a directory swapped for another between the
// moment it is looked at and the moment it is opened: the directory opened
// is not the one looked at, so it is left with everything in it. The swap is
// made at that very moment: this binary's own fstatat, which every look of
// the removal goes through, swaps the directory right after the look it was
// told to wait for.
#include "platform/TreeRemoval.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The swap the next look at an entry of this name is followed by: `seen` is
// moved to `aside`, and `other` takes its place.
struct Swap {
    const char* name = nullptr;
    std::string seen;
    std::string aside;
    std::string other;
    bool made = false;
};
Swap* pending = nullptr;

} // namespace

extern "C" int fstatat(int dirFd, const char* __restrict path, struct stat* __restrict st,
                       int flags) noexcept {
    const int result = static_cast<int>(::syscall(SYS_newfstatat, dirFd, path, st, flags));
    if (result == 0 && pending != nullptr && std::strcmp(path, pending->name) == 0) {
        Swap* swap = pending;
        pending = nullptr;
        swap->made = std::rename(swap->seen.c_str(), swap->aside.c_str()) == 0 &&
                     std::rename(swap->other.c_str(), swap->seen.c_str()) == 0;
    }
    return result;
}

namespace {

using kelvanor::test::TempRoot;

struct SwapCase {
    const char* what;
    const char* swapped; // the name of the directory swapped: the tree's own, or one in it
    const char* place;   // its drive path
};

TEST(TreeRemovalRace, ADirectorySwappedForAnotherAfterItWasLookedAtKeepsWhatIsInIt) {
    const SwapCase cases[] = {
        {"the tree itself", "TREE", "D:\\TREE"},
        {"a directory in the tree", "SUB", "D:\\TREE\\SUB"},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        auto drive = root.Drive('D');
        drive.Dir("TREE/SUB/DEEP").File("a.tmp", "tree");
        drive.Dir("TREE/SUB").File("b.tmp", "tree");
        drive.Dir("TREE").File("c.tmp", "tree");
        // Another folder of the same file system, outside the tree.
        drive.Dir("DOCUMENTS/PAPERS").File("thesis.odt", "chapter one");
        drive.Dir("DOCUMENTS").File("notes.txt", "notes");
        drive.Dir("ASIDE");

        Swap swap;
        swap.name = c.swapped;
        swap.seen = root.HostPath(c.place);
        swap.aside = drive.HostPath() + "/ASIDE/" + c.swapped;
        swap.other = drive.HostPath() + "/DOCUMENTS";
        pending = &swap;
        const int error = kelvanor::platform::RemoveTreeInPlace(root.host(), "D:\\TREE");
        pending = nullptr;
        ASSERT_TRUE(swap.made) << "the swap was not made";

        // The folder swapped in stands where the removal met it, whole.
        EXPECT_EQ(error, ESTALE);
        const std::string place = c.place;
        EXPECT_EQ(root.Read(place + "\\PAPERS\\thesis.odt"), "chapter one");
        EXPECT_EQ(root.Read(place + "\\notes.txt"), "notes");
    }
}

} // namespace
