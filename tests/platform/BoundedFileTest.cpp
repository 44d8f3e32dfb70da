// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of small files that others control: a regular file only, never
// a FIFO waited on or a device read, never past its bound.
#include "platform/BoundedFile.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using kelvanor::platform::FileReadError;
using kelvanor::platform::LastPart;
using kelvanor::platform::ReadBoundedFile;
using kelvanor::test::TempRoot;

// Each name under the folder is read with the same bound of 65536 bytes, and the table gives the
// error it must end in. The result's ok() must agree with its error in every row, so a caller may
// test either one.
TEST(ReadBoundedFile, ReadsASmallRegularFileAndRefusesEverythingElse) {
    TempRoot root;
    const std::string dir = root.path() + "/files";
    fs::create_directories(dir + "/folder");
    std::ofstream(dir + "/small") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    std::ofstream(dir + "/empty");
    // No process opens this FIFO for writing, so a plain blocking open for reading would not
    // return. The reader has to refuse it without waiting.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir + "/zero");
    fs::create_symlink(dir + "/small", dir + "/link");
    fs::create_symlink(dir + "/fifo", dir + "/fifo-link");
    {
        // Seeking 104857600 bytes in and writing one byte gives a length of 104857601 with little
        // written, which is far over the bound of 65536.
        std::ofstream big(dir + "/big", std::ios::binary);
        big.seekp(100 * 1024 * 1024);
        big << 'x';
    }
    struct Case {
        const char* name;
        LastPart last;
        FileReadError error;
    };
    const auto started = std::chrono::steady_clock::now();
    // "link" stands here twice with the same path: the LastPart value alone decides between
    // reading its target and NotRegular. In "small/below" a file stands where a folder is needed,
    // and that counts as Missing too.
    for (const Case& c : {Case{"small", LastPart::NoLink, FileReadError::None},
                          Case{"empty", LastPart::NoLink, FileReadError::None},
                          Case{"link", LastPart::MayBeLink, FileReadError::None},
                          Case{"link", LastPart::NoLink, FileReadError::NotRegular},
                          Case{"fifo", LastPart::MayBeLink, FileReadError::NotRegular},
                          Case{"fifo-link", LastPart::MayBeLink, FileReadError::NotRegular},
                          Case{"zero", LastPart::MayBeLink, FileReadError::NotRegular},
                          Case{"folder", LastPart::MayBeLink, FileReadError::NotRegular},
                          Case{"big", LastPart::MayBeLink, FileReadError::TooLarge},
                          Case{"missing", LastPart::MayBeLink, FileReadError::Missing},
                          Case{"small/below", LastPart::MayBeLink, FileReadError::Missing}}) {
        const auto read = ReadBoundedFile(dir + "/" + c.name, 64 * 1024, c.last);
        EXPECT_EQ(read.error, c.error) << c.name;
        EXPECT_EQ(read.ok(), c.error == FileReadError::None) << c.name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5))
        << "nothing waited on the FIFO";
    // The text is 33 bytes long, so it fits a bound of 64 and comes back whole. With a bound of 10
    // the answer is TooLarge, not the first 10 bytes.
    EXPECT_EQ(ReadBoundedFile(dir + "/small", 64).bytes, "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(ReadBoundedFile(dir + "/small", 10).error, FileReadError::TooLarge);
    // A file of /proc gives its length as 0: the bound still holds.
    EXPECT_TRUE(ReadBoundedFile("/proc/self/mountinfo", 1024 * 1024).ok());
    // A length of 0 would pass a check made before reading, so a bound of one byte can only be
    // kept by counting the bytes that arrive.
    EXPECT_FALSE(ReadBoundedFile("/proc/self/mountinfo", 1).ok());
}

} // namespace
