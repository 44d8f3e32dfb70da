// SPDX-License-Identifier: GPL-3.0-or-later
// The disk cleaner as a user runs it, on a drive whose found files other
// programs of the machine hold: a browser profile's lock file under util-linux
// `flock`, a database's LOCK file under a POSIX record lock, a download that
// a shell holds open, a cache file a program mapped and closed; and, once the
// results window listed them, an empty
// note the user writes into and a document another file is renamed over.
// Scanned and cleaned through the windows: Clean all deletes only the two
// files nothing holds or changed, and its summary says so.
#include "../results/HeldFile.h"
#include "faults/FaultSupport.h"
#include "results/ResultsWindow.h"
#include "services/Controls.h"
#include "services/PathListBox.h"
#include "support/ControlOf.h"
#include "support/PathLists.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

using kelvanor::test::ControlOf;
using kelvanor::test::PathsOf;

using namespace kelvanor;

namespace {

// A program of the machine started on a file, which says "held" once it
// holds it and runs until it is ended.
class Holder {
public:
    Holder(const QString& program, const QStringList& arguments) {
        process_.start(program, arguments);
        held_ = process_.waitForStarted(5000) && process_.waitForReadyRead(5000) &&
                process_.readAllStandardOutput().startsWith("held");
    }
    ~Holder() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool held() const { return held_; }

private:
    QProcess process_;
    bool held_ = false;
};

} // namespace

class InUseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanAllKeepsWhatOtherProgramsHoldAndWhatChanged();
};

void InUseTest::cleanAllKeepsWhatOtherProgramsHoldAndWhatChanged() {
    const QString flock = QStandardPaths::findExecutable("flock");
    if (flock.isEmpty()) {
        QSKIP("util-linux flock is not installed");
    }
    test::StartedProgram program(false);
    auto work = program.root.Drive('D').Dir("WORK");
    auto profile = program.root.Drive('D').Dir("PROFILE");
    // The filters of the initial configuration find *.tmp, ~*.* and empty
    // files; NOTES.TXT is none of them.
    work.File("old.tmp", "stale").File("backup.tmp", "stale too");
    profile.File("session.tmp", "");
    work.File("index.tmp", "").File("download.tmp", "first half").File("pages.tmp", "mapped pages");
    work.File("meeting-notes.txt", "").File("~$report.doc", "draft");
    work.File("NOTES.TXT", "not found");
    const auto host = [&](const char* name) { return work.HostPath() + "/" + name; };
    program.Start();

    const Holder browser(flock, {"--no-fork", "--exclusive",
                                 QString::fromStdString(profile.HostPath() + "/session.tmp"), "-c",
                                 "echo held; exec sleep 600"});
    const test::HeldFile database(host("index.tmp"), test::Hold::PosixLock);
    const Holder download("/bin/sh", {"-c", "exec 3>>\"$0\"; echo held; exec sleep 600",
                                      QString::fromStdString(host("download.tmp"))});
    const test::HeldFile pages(host("pages.tmp"), test::Hold::Mapped);
    QVERIFY(browser.held() && database.held() && download.held() && pages.held());

    QVERIFY(program.ScanThroughWindows('D'));
    ResultsWindow* results = program.main->resultsWindow();
    QVERIFY(results != nullptr);
    std::vector<std::string> listed = PathsOf(ControlOf<PathListBox>(results, "List1"));
    // The closing message names the first five files kept, in list order.
    QString named;
    int kept = 0;
    for (const std::string& path : listed) {
        if (!path.ends_with("old.tmp") && !path.ends_with("backup.tmp") && kept++ < 5) {
            named += "\r\n" + QString::fromStdString(path);
        }
    }
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, (std::vector<std::string>{"D:\\PROFILE\\session.tmp", "D:\\WORK\\backup.tmp",
                                               "D:\\WORK\\download.tmp", "D:\\WORK\\index.tmp",
                                               "D:\\WORK\\meeting-notes.txt", "D:\\WORK\\old.tmp",
                                               "D:\\WORK\\pages.tmp", "D:\\WORK\\~$report.doc"}));

    // With the list on the screen, the user writes the notes, and a program
    // saves the report as programs do: a new file renamed over the old one.
    std::ofstream(host("meeting-notes.txt")) << "agenda";
    std::ofstream(host("~$report.doc.new")) << "final";
    std::filesystem::rename(host("~$report.doc.new"), host("~$report.doc"));

    QStringList told;
    program.dialogs.askYesNo = [](const QString&, const QString&) { return true; };
    program.dialogs.tell = [&told](const QString&, const QString& text) { told << text; };
    QTest::mouseClick(ControlOf<kelvanor::PictureButton>(results, "Image2"), Qt::LeftButton);
    QVERIFY(test::AwaitBatch(results));

    QCOMPARE(told, QStringList{"Deleted :  2 files\r\n6 files were kept: in use or changed since "
                               "the scan" +
                               named + "\r\nand 1 more"});
    QVERIFY(!program.root.Exists("D:\\WORK\\old.tmp"));
    QVERIFY(!program.root.Exists("D:\\WORK\\backup.tmp"));
    QVERIFY(program.root.Exists("D:\\PROFILE\\session.tmp"));
    QVERIFY(program.root.Exists("D:\\WORK\\index.tmp"));
    QCOMPARE(program.root.Read("D:\\WORK\\download.tmp"), std::string("first half"));
    QCOMPARE(program.root.Read("D:\\WORK\\pages.tmp"), std::string("mapped pages"));
    QCOMPARE(program.root.Read("D:\\WORK\\meeting-notes.txt"), std::string("agenda"));
    QCOMPARE(program.root.Read("D:\\WORK\\~$report.doc"), std::string("final"));
    QCOMPARE(program.root.Read("D:\\WORK\\NOTES.TXT"), std::string("not found"));
}

QTEST_MAIN(InUseTest)
#include "InUseTest.moc"
