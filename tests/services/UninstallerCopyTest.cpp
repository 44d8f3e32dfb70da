// SPDX-License-Identifier: GPL-3.0-or-later
// The uninstall picture's copy of the uninstaller: made outside the install
// directory in place of an older one and started; a missing uninstaller gets
// its notice and the program goes on.
#include "services/UninstallerCopy.h"

#include "core/InstallLayout.h"
#include "support/RecordingPrograms.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvanor {
namespace {

using test::RecordingPrograms;
using test::TempRoot;

TEST(StartUninstallerCopy, StartsAFreshCopyOutsideTheInstallDirectory) {
    TempRoot root;
    const RecordingPrograms programs(root);
    programs.InstallNotices();
    programs.Install(layout::kUninstaller);
    root.Drive('C').File("UNZRKELVA.EXE", "an older copy");
    EXPECT_TRUE(StartUninstallerCopy(root.host()));
    EXPECT_EQ(programs.Started(1), std::vector<std::string>{"UNZRKELVA.EXE"});
    EXPECT_EQ(root.Read(layout::kUninstallerCopy), root.Read(layout::kUninstaller));
}

TEST(StartUninstallerCopy, AMissingUninstallerGetsItsNoticeAndNoCopy) {
    TempRoot root;
    const RecordingPrograms programs(root);
    programs.InstallNotices();
    EXPECT_FALSE(StartUninstallerCopy(root.host()));
    EXPECT_EQ(programs.Started(1), std::vector<std::string>{"ERR32.EXE"});
    EXPECT_FALSE(root.Exists(layout::kUninstallerCopy));
}

} // namespace
} // namespace kelvanor
