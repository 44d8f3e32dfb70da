// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own documents open with the desktop's program for the type
// the program gives them, whatever their names suggest. The desktop here is
// one of the test's own (recording menu entries, the user's choices), and
// nothing of the machine's (its browser, vim.desktop) is seen. The desktop's
// menus are read once per process, so one test makes that desktop and runs
// every case.
#include "platform/Process.h"
#include "support/ProgramTraces.h"
#include "support/TempRoot.h"
#include "support/TestDesktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace kelvanor::platform;
using kelvanor::test::MakeScript;
using kelvanor::test::NoChildLeft;
using kelvanor::test::TempRoot;
using kelvanor::test::TestDesktop;
using kelvanor::test::WaitForMarker;

namespace {

// What a recording program notes of its start: who it is, its folder, its
// arguments, and whether it leads a session of its own.
constexpr std::string_view kRecord =
    "read -r pid comm state ppid pgrp session rest < /proc/$$/stat\n"
    "own=shared; [ \"$session\" = \"$$\" ] && own=own\n"
    "who=$1; shift\n"
    "echo \"$who|$(pwd -P)|$#|$*|$own\" > \"${0%/*}/opened.txt\"\n";

} // namespace

TEST(OpenDocumentAs, StartsTheDesktopsProgramForTheTypeAndFallsBackToTheOpener) {
    // The test's desktop, before anything reads the desktop's folders.
    const TestDesktop desktop;
    TempRoot root;
    root.Drive('C').Dir("BIN");
    root.Write("C:\\KELVANOR\\KELVANOR.HLP", "<html><body>help</body></html>");
    root.Write("C:\\KELVANOR\\README.DOC", "readme\r\n");

    MakeScript(root, "C:\\BIN\\record", kRecord);
    // The desktop's opener: notes what it is asked, and finds no program
    // (its status 3) for a file whose name holds NOPROGRAM.
    MakeScript(root, "C:\\BIN\\xdg-open",
               "set -- opener \"$@\"\n" + std::string(kRecord) +
                   "case \"$1\" in *NOPROGRAM*) exit 3 ;; esac\n");
    const std::string record = "\"" + root.HostPath("C:\\BIN\\record") + "\" ";
    desktop.AddProgram("browser.desktop", record + "browser %u");
    desktop.AddProgram("viewer.desktop", record + "viewer %f");
    desktop.AddProgram("editor.desktop", record + "editor %f");
    const std::string ownFolder = root.HostPath("C:\\WINDOWS");
    desktop.AddProgram("own-folder.desktop", record + "own-folder %f", "Path=" + ownFolder + "\n");
    // A program for a terminal, where the desktop has no terminal program
    // (as vim.desktop on a desktop without one): it cannot be started.
    desktop.AddProgram("terminal.desktop", record + "terminal %f", "Terminal=true\n");
    // What the desktop's database says each program opens (the editor first
    // for text), and what the user chose.
    desktop.SetTypes("text/html=browser.desktop;\n"
                     "text/plain=editor.desktop;viewer.desktop;\n"
                     "application/x-kelvanor-own=own-folder.desktop;\n"
                     "application/x-kelvanor-terminal=terminal.desktop;\n");
    desktop.SetDefaults("text/plain=viewer.desktop\n");
    // Only the test's programs: no terminal program of the machine's.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", root.HostPath("C:\\BIN").c_str(), 1);

    const std::string install = fs::canonical(root.HostPath("C:\\KELVANOR")).string();
    const std::string help = root.HostPath("C:\\KELVANOR\\KELVANOR.HLP");
    const std::string readme = root.HostPath("C:\\KELVANOR\\README.DOC");
    struct Case {
        const char* what;
        std::string_view document;
        std::string_view type;
        std::string opened; // what the started program noted
        bool failed;        // whether the opener then found no program
    };
    const Case cases[] = {
        {"the help is HTML, not Windows help", "C:\\KELVANOR\\KELVANOR.HLP", "text/html",
         "browser|" + install + "|1|" + help + "|own\n", false},
        {"the readme is text, not a Word document (the user's choice wins)",
         "C:\\KELVANOR\\README.DOC", "text/plain", "viewer|" + install + "|1|" + readme + "|own\n",
         false},
        {"a program with a folder of its own works there", "C:\\KELVANOR\\README.DOC",
         "application/x-kelvanor-own",
         "own-folder|" + fs::canonical(ownFolder).string() + "|1|" + readme + "|own\n", false},
        {"no program for the type: the desktop's opener", "C:\\KELVANOR\\KELVANOR.HLP",
         "application/x-kelvanor-unknown", "opener|" + install + "|1|" + help + "|own\n", false},
        {"the type's program cannot start: the desktop's opener", "C:\\KELVANOR\\README.DOC",
         "application/x-kelvanor-terminal", "opener|" + install + "|1|" + readme + "|own\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(root.HostPath("C:\\BIN\\opened.txt"));
        // Told, if ever, on another thread, maybe after this case.
        auto failed = std::make_shared<std::atomic<bool>>(false);
        const Outcome outcome = OpenDocumentAs(root.host(), c.document, c.type, "C:\\KELVANOR",
                                               [failed] { *failed = true; });
        EXPECT_TRUE(outcome.ok()) << outcome.error();
        const auto opened = WaitForMarker(root, "C:\\BIN\\opened.txt");
        ASSERT_TRUE(opened.has_value()) << "nothing was started";
        EXPECT_EQ(*opened, c.opened);
        EXPECT_TRUE(NoChildLeft()) << "a started program was left unreaped";
        EXPECT_EQ(*failed, c.failed);
    }

    // No program for the type, and none for the file either: told once the
    // opener has said so, and only then.
    root.Write("C:\\KELVANOR\\NOPROGRAM.HLP", "<html></html>");
    auto failed = std::make_shared<std::atomic<bool>>(false);
    fs::remove(root.HostPath("C:\\BIN\\opened.txt"));
    EXPECT_TRUE(OpenDocumentAs(root.host(), "C:\\KELVANOR\\NOPROGRAM.HLP",
                               "application/x-kelvanor-unknown", "C:\\KELVANOR",
                               [failed] { *failed = true; })
                    .ok());
    ASSERT_TRUE(WaitForMarker(root, "C:\\BIN\\opened.txt").has_value());
    for (int i = 0; i < 500 && !*failed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(*failed);

    ::setenv("PATH", path.c_str(), 1);

    // Paths that are no drive paths start nothing.
    EXPECT_EQ(OpenDocumentAs(root.host(), "bad", "text/html", "C:\\KELVANOR").error(), EINVAL);
    EXPECT_EQ(OpenDocumentAs(root.host(), "C:\\KELVANOR\\README.DOC", "text/plain", "bad").path(),
              "bad");
}
