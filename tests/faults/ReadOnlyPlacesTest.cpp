// SPDX-License-Identifier: GPL-3.0-or-later
// Places the program writes to that refuse the write, for root too: the
// autostart folder (a file in its place, a read-only mount, a full disk) and
// the install directory C:\KELVANOR (a read-only mount, a full disk). The
// program goes on as well as it can and never claims a change that did not
// reach the disk.
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "faults/FaultSupport.h"
#include "filters/FilterCommands.h"
#include "filters/FilterWindows.h"
#include "platform/ScratchMount.h"
#include "results/ResultsWindow.h"
#include "safearea/SafeArea.h"
#include "safearea/SafeAreaWindow.h"
#include "services/PathListBox.h"
#include "services/PictureButton.h"
#include "support/ControlOf.h"
#include "support/PathLists.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sys/statvfs.h>

using kelvanor::test::ControlOf;
using kelvanor::test::PathRow;

using namespace kelvanor;

namespace {

namespace fs = std::filesystem;

enum class Refusal { FileInItsPlace, ReadOnlyMount, FullDisk };

// Every file of a directory and its sub-directories with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file()) {
            files[entry.path().string()] = test::ReadHostFile(entry.path().string());
        }
    }
    return files;
}

} // namespace

class ReadOnlyPlacesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void submitClaimsOnlyWhatReachedTheAutostartFolder_data();
    void submitClaimsOnlyWhatReachedTheAutostartFolder();
    void aReadOnlyInstallDirectory();
    void aFoundListThatDoesNotFit();
};

void ReadOnlyPlacesTest::submitClaimsOnlyWhatReachedTheAutostartFolder_data() {
    QTest::addColumn<int>("row");
    QTest::newRow("a file in its place") << static_cast<int>(Refusal::FileInItsPlace);
    QTest::newRow("a read-only mount") << static_cast<int>(Refusal::ReadOnlyMount);
    QTest::newRow("a full disk") << static_cast<int>(Refusal::FullDisk);
}

void ReadOnlyPlacesTest::submitClaimsOnlyWhatReachedTheAutostartFolder() {
    QFETCH(int, row);
    const auto refusal = static_cast<Refusal>(row);
    if (refusal != Refusal::FileInItsPlace && !test::RunningAsRoot()) {
        QSKIP("mounting needs root");
    }
    test::StartedProgram program(false);
    const std::string folder = program.root.host().autostartDirectory();
    const std::string entry = folder + "/" + std::string(layout::kRunValueName) + ".desktop";
    fs::create_directories(folder);
    std::optional<test::ScratchMount> small;
    if (refusal == Refusal::FullDisk) {
        small.emplace(folder, "size=16k");
        if (!small->mounted()) {
            QSKIP(small->why().c_str());
        }
    }
    std::optional<test::ReadOnlyBind> readOnly;
    auto refuse = [&] {
        switch (refusal) {
        case Refusal::FileInItsPlace:
            fs::rename(folder, folder + ".aside");
            std::ofstream(folder) << "not a folder";
            break;
        case Refusal::ReadOnlyMount:
            readOnly.emplace(folder);
            QVERIFY2(readOnly->mounted(), readOnly->why().c_str());
            break;
        case Refusal::FullDisk:
            std::ofstream(folder + "/FILLER") << std::string(64 * 1024, 'f');
            break;
        }
    };
    auto accept = [&] {
        switch (refusal) {
        case Refusal::FileInItsPlace:
            fs::remove(folder);
            fs::rename(folder + ".aside", folder);
            break;
        case Refusal::ReadOnlyMount:
            readOnly.reset();
            break;
        case Refusal::FullDisk:
            fs::remove(folder + "/FILLER");
            break;
        }
    };
    program.Start();
    QCheckBox* box = ControlOf<QCheckBox>(program.main.get(), "Check1");
    QPushButton* submit = ControlOf<QPushButton>(program.main.get(), "Command10");
    QVERIFY(!box->isChecked());

    // Ticked and submitted into a folder that refuses it: no entry.
    refuse();
    box->click();
    submit->click();
    QVERIFY(!fs::exists(entry));
    // Once the folder takes it, Submit still sees the change to make.
    accept();
    submit->click();
    QVERIFY(fs::exists(entry));

    // Cleared into a refusing folder, then the same once it accepts: the
    // entry follows the box in the end, whether or not the first delete went
    // through (a full disk takes a delete).
    refuse();
    box->click();
    submit->click();
    accept();
    submit->click();
    QVERIFY(!fs::exists(entry));
    // Nothing but the entry was ever left in the folder.
    QCOMPARE(test::HostEntries(folder), std::vector<std::string>{});

    // The next start shows what the folder holds.
    box->click();
    submit->click();
    program.Start();
    QVERIFY(ControlOf<QCheckBox>(program.main.get(), "Check1")->isChecked());
}

void ReadOnlyPlacesTest::aReadOnlyInstallDirectory() {
    if (!test::RunningAsRoot()) {
        QSKIP("a read-only bind mount needs root");
    }
    test::StartedProgram program(false);
    auto d = program.root.Drive('D');
    d.File("A.TMP", "a").File("B.TMP", "b").File("KEEP.TXT", "kept").Dir("DOCS").File("C.TMP", "c");
    program.Start();
    QVERIFY(program.ScanThroughWindows('D'));
    ResultsWindow* results = program.main->resultsWindow();
    QVERIFY(results != nullptr);
    QCOMPARE(ControlOf<PathListBox>(results, "List1")->count(), 3);
    QStringList told;
    program.dialogs.askYesNo = [](const QString&, const QString&) { return true; };
    program.dialogs.tell = [&told](const QString&, const QString& text) { told << text; };
    // A.TMP is saved with "+", then changed; B.TMP goes and NEW.TMP comes.
    ControlOf<PathListBox>(results, "List1")
        ->setCurrentRow(PathRow(ControlOf<PathListBox>(results, "List1"), "D:\\A.TMP"));
    QTest::keyClick(ControlOf<PathListBox>(results, "List1"), '+');
    QVERIFY(program.root.Exists(SavedCopyPath(EncodeSavedName("D:\\A.TMP"))));
    program.root.Write("D:\\A.TMP", "changed");
    fs::remove(program.root.HostPath("D:\\B.TMP"));
    d.File("NEW.TMP", "new");

    const std::string install = program.root.HostPath("C:\\KELVANOR");
    const auto before = Snapshot(install);
    test::ReadOnlyBind readOnly(install);
    if (!readOnly.mounted()) {
        QSKIP(readOnly.why().c_str());
    }

    // Save then clean all saves nothing, so it deletes nothing, and says so:
    // A.TMP changed since the scan, C.TMP could not be saved.
    QTest::mouseClick(ControlOf<kelvanor::PictureButton>(results, "Image1"), Qt::LeftButton);
    QVERIFY(test::AwaitBatch(results));
    QCOMPARE(told,
             QStringList{"Saved :  0  files\r\nDeleted :  0  files\r\n2 files were kept: in use "
                         "or changed since the scan, or not saved into the Safe "
                         "Area\r\nD:\\A.TMP\r\nD:\\DOCS\\C.TMP"});
    QCOMPARE(program.root.Read("D:\\A.TMP"), std::string("changed"));
    QCOMPARE(program.root.Read("D:\\DOCS\\C.TMP"), std::string("c"));

    // A complete scan cannot write its lists: the notice of a file list that
    // could not be built, and no results window showing the last scan's.
    QVERIFY(program.ScanThroughWindows('D'));
    QVERIFY(program.main->resultsWindow() == nullptr);
    QCOMPARE(program.programs.Started(1), std::vector<std::string>{"ERR74.EXE"});
    // A fast scan cannot copy the saved tree: it stops where it is.
    QVERIFY(program.ScanThroughWindows('D', true));
    QVERIFY(program.main->resultsWindow() == nullptr);
    QVERIFY(program.main->scanNowWindow() != nullptr);
    program.main->scanNowWindow()->close();

    // The saved copy cannot come back over the changed file: the file it
    // would replace could not be kept in the Safe Area. Both stay, and the
    // Safe Area still lists the saved copy.
    QTest::mouseClick(ControlOf<PictureButton>(program.main.get(), "Image9"), Qt::LeftButton);
    QVERIFY(program.main->safeAreaWindow() != nullptr);
    ControlOf<QPushButton>(program.main->safeAreaWindow(), "Command5")->click();
    QCOMPARE(program.root.Read("D:\\A.TMP"), std::string("changed"));
    QCOMPARE(program.root.Read(SavedCopyPath(EncodeSavedName("D:\\A.TMP"))), std::string("a"));
    QCOMPARE(ControlOf<QLabel>(program.main->safeAreaWindow(), "Label3")->text(),
             QString("1 file(s) could not be restored !"));
    program.main->safeAreaWindow()->close();
    QTest::mouseClick(ControlOf<PictureButton>(program.main.get(), "Image9"), Qt::LeftButton);
    QVERIFY(program.main->safeAreaWindow() != nullptr);
    QCOMPARE(ControlOf<kelvanor::PathListBox>(program.main->safeAreaWindow(), "List1")->count(), 1);
    program.main->safeAreaWindow()->close();

    // Restoring the initial filters fails: no notice that they were
    // restored, but the notice of the failed write.
    ControlOf<QPushButton>(program.main.get(), "Command6")->click();
    QVERIFY(qobject_cast<FiltersRestoredNotice*>(program.main->filterCommands()->openWindow()) ==
            nullptr);
    QCOMPARE(program.programs.Started(2), (std::vector<std::string>{"ERR74.EXE", "ERR37.EXE"}));
    // A filter that cannot be activated stays listed as it is in the file.
    ControlOf<QPushButton>(program.main.get(), "Command2")->click();
    auto* activate = qobject_cast<FilterListWindow*>(program.main->filterCommands()->openWindow());
    QVERIFY(activate != nullptr);
    auto* list = ControlOf<PathListBox>(activate, "List1");
    list->setCurrentRow(0);
    const QString entry = list->Text(0);
    QVERIFY(entry.contains("=D,"));
    ControlOf<QPushButton>(activate, "Command1")->click();
    QCOMPARE(list->Text(0), entry);
    activate->close();

    // Start-up again, on the read-only directory.
    program.Start();
    QVERIFY(program.main->isVisible());
    QVERIFY(Snapshot(install) == before);
}

void ReadOnlyPlacesTest::aFoundListThatDoesNotFit() {
    if (!test::RunningAsRoot()) {
        QSKIP("mounting a tmpfs needs root");
    }
    test::StartedProgram program(false);
    test::ScratchMount small(program.root.HostPath("C:\\KELVANOR"), "size=1m");
    if (!small.mounted()) {
        QSKIP(small.why().c_str());
    }
    program.programs.InstallNotices();
    WriteInitialConfiguration(program.root.host(), layout::kIniPath, "C:\\WINDOWS");
    // 150 temporary files with long names: the file list and the found list
    // take six pages each, the directory list one.
    auto docs = program.root.Drive('D').Dir("DOCS");
    for (int i = 0; i < 150; ++i) {
        docs.File("file_" + std::string(120, 'x') + std::to_string(100 + i) + ".tmp", "x");
    }
    struct statvfs disk {};
    QCOMPARE(::statvfs(program.root.HostPath("C:\\KELVANOR").c_str(), &disk), 0);
    const long long pages = static_cast<long long>(disk.f_bavail);
    QVERIFY(pages > 9);
    std::ofstream(program.root.HostPath("C:\\KELVANOR\\FILLER"))
        << std::string(static_cast<std::size_t>((pages - 9) * disk.f_frsize), 'f');
    program.Start();

    // The notice of the full disk, and no results window with a cut list.
    QVERIFY(program.ScanThroughWindows('D'));
    QVERIFY(program.main->resultsWindow() == nullptr);
    QCOMPARE(program.programs.Started(1), std::vector<std::string>{"ERR34.EXE"});
    QVERIFY(!program.root.Exists(layout::kFoundList));
    QVERIFY(!program.root.Exists(layout::TreeFileName('D')));
    QCOMPARE(test::HostEntries(docs.HostPath()).size(), std::size_t(150));
}

QTEST_MAIN(ReadOnlyPlacesTest)
#include "ReadOnlyPlacesTest.moc"
