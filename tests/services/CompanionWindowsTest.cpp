// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of WSPACE.EXE and of the two disk tools, on the offscreen
// platform, over temporary system roots.

#include "disktools/DiskToolWindows.h"
#include "services/DriveInfo.h"
#include "wspace/SpaceWindow.h"

#include "core/InstallLayout.h"
#include "platform/Drives.h"
#include "platform/ScratchMount.h"
#include "support/ControlOf.h"
#include "support/TempRoot.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using kelvanor::test::ControlOf;
using kelvanor::test::Lines;
using kelvanor::test::TempRoot;

namespace kelvanor {

namespace {

// Lets go of whatever waits on one of these FIFOs: after `patience` it opens
// their writing ends again and again until it is destroyed, so that a reader
// held in its open or its reads gets an empty file and the test goes on to
// fail instead of hanging. released() tells whether anything waited.
class FifoRelease {
public:
    // The thread starts at once and counts its patience from then, so an object is built
    // immediately before the code it guards. Run() takes `patience` by value because the
    // constructor's argument is gone while the thread still runs.
    FifoRelease(std::vector<std::string> fifos, std::chrono::milliseconds patience)
        : fifos_(std::move(fifos)), thread_([this, patience] { Run(patience); }) {}
    // Sets the flag before joining, as Run() leaves its loop only when it sees `stop_`. The wait
    // is about one 10 ms step, even when the patience has hardly begun.
    ~FifoRelease() {
        stop_ = true;
        thread_.join();
    }
    // The thread holds `this`, so the object must stay at the address where it was built; neither
    // copies nor moves are allowed.
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

    // Stays true once set, so one look at the end covers everything done since the object was
    // built.
    bool released() const { return released_; }

private:
    // Polls in short steps: until `patience` has passed it only sleeps, then on each round it
    // tries all the FIFOs. With 3 s and 10 ms steps the first attempt comes just after 3 s, and a
    // test that finishes sooner never has its FIFOs touched.
    void Run(std::chrono::milliseconds patience) {
        const auto start = std::chrono::steady_clock::now();
        while (!stop_) {
            // Sleeping the whole patience in one go would make the destructor, and so every
            // passing test, wait for it to run out.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (std::chrono::steady_clock::now() - start < patience) {
                continue;
            }
            // Each round goes through the whole list again, since a reader let go once may open
            // the same FIFO a second time or go on to the next one.
            for (const std::string& fifo : fifos_) {
                // Opens only while a reader has the FIFO open or is opening it.
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                // Without a reader the non-blocking open fails with ENXIO and leaves nothing to
                // close; a blocking one would hang this thread, and then the join in the
                // destructor as well.
                if (fd >= 0) {
                    // Set before the close, because the close is what ends the reader's wait for
                    // data: when the held code goes on and the test asks released(), the answer is
                    // already true.
                    released_ = true;
                    ::close(fd);
                }
            }
        }
    }

    // Read by the thread without a lock, which holds because nothing changes the list after
    // construction.
    std::vector<std::string> fifos_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> released_{false};
    // Declared last on purpose: members are initialised in this order, and the thread uses the
    // list and both flags as soon as it starts.
    std::thread thread_;
};

// The line between slow and stuck. A shorter time could fail a slow machine that waits on nothing;
// a longer one only delays the failure of a test that really hangs.
constexpr std::chrono::seconds kPatience{3};

// Makes a FIFO at a drive path of the root.
bool MakeFifo(const TempRoot& root, std::string_view drivePath) {
    const std::string at = root.HostPath(drivePath);
    // mkfifo() fails with EEXIST when the name is taken, so a file written there earlier has to go
    // first. Removing a name that does not exist is no error. The parent directory must exist
    // already.
    fs::remove(at);
    return ::mkfifo(at.c_str(), 0644) == 0;
}

} // namespace

// Each private slot is a test of its own with its own TempRoot, so no files carry over between
// tests. A slot ending in `_data` supplies the rows for the test of the same name. The tests put
// their files in place before they build a window on root.host().
class CompanionWindowsTest : public QObject {
    Q_OBJECT

private:
    // The colour of the pie at an angle (clockwise from twelve o'clock),
    // halfway out from the centre.
    static QColor PieColourAt(wspace::SpacePie* pie, double degrees) {
        // Takes the size from the grabbed image and not from the widget, so the point stays right
        // when the screen scales pixels.
        const QImage image = pie->grab().toImage();
        // Turns clockwise-from-the-top into the counter-clockwise-from-the-right angle that cos
        // and sin expect: 0 becomes 90 degrees, straight up, and 90 becomes 0, to the right.
        const double radians = (90.0 - degrees) * 3.14159265358979 / 180.0;
        const double radius = std::min(image.width(), image.height()) * 0.42;
        const int x = static_cast<int>(image.width() / 2.0 + radius * std::cos(radians));
        // Image rows grow downwards, hence the minus. In a 100 by 100 image the radius is 42, so
        // 30 degrees gives x = 50 + 21 = 71 and y = 50 - 36.4, cut to 13: upper right.
        const int y = static_cast<int>(image.height() / 2.0 - radius * std::sin(radians));
        return image.pixelColor(x, y);
    }

    // Joins the cells with a bar after each and a line break after each row, so a search for
    // "Access|Read and write|" matches only neighbouring cells. Every cell must have an item, as
    // item() returns null for an empty one.
    static QString TableText(const QTableWidget* table) {
        QString text;
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < table->columnCount(); ++column) {
                text += table->item(row, column)->text() + QLatin1Char('|');
            }
            text += QLatin1Char('\n');
        }
        return text;
    }

private slots:
    void SpaceWindowShowsTheDrive() {
        TempRoot root;
        // A quarter of the drive is free.
        root.Write(layout::kDriveInfoFile,
                   DriveInfoText({1, 1024 * 1024, 2, 8}, 'D', platform::DriveKind::Fixed));
        root.Write(layout::kDiskPicture, ""); // unreadable picture: no crash, no picture
        wspace::SpaceWindow window(root.host());
        // Shown before the checks because isVisible() of a child is false as long as its window is
        // not visible.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* sizeLine = ControlOf<QLabel>(&window, "LabelSize");
        auto* freeLine = ControlOf<QLabel>(&window, "LabelFree");
        auto* usedLine = ControlOf<QLabel>(&window, "LabelUsed");
        auto* pie = ControlOf<wspace::SpacePie>(&window, "Pie");
        QCOMPARE(ControlOf<QLabel>(&window, "Label1")->text(), QStringLiteral("Drive - ( D )"));
        QVERIFY(ControlOf<QLabel>(&window, "LabelProblem")->isHidden());
        QVERIFY(sizeLine->text().contains(QStringLiteral("8 Mb")));
        QVERIFY(sizeLine->text().contains(QStringLiteral("8,388,608 bytes")));
        QVERIFY(freeLine->text().contains(QStringLiteral("2 Mb")));
        QVERIFY(freeLine->text().contains(QStringLiteral("2,097,152 bytes")));
        QVERIFY(freeLine->text().contains(QStringLiteral("25 %")));
        QVERIFY(usedLine->text().contains(QStringLiteral("6 Mb")));
        QVERIFY(usedLine->text().contains(QStringLiteral("75 %")));
        QVERIFY(pie->isVisible());
        // The figures are one sector per cluster, 1,048,576 bytes per sector, 2 clusters free and
        // 8 in all: 8,388,608 bytes with 2,097,152 free. That is 2/8 = 25 %, and a quarter of 360
        // degrees is 90.
        QCOMPARE(pie->freeDegrees(), 90.0);
        // Free from twelve to three o'clock, used the rest.
        QCOMPARE(PieColourAt(pie, 30), wspace::kFreeColour);
        // The point at 200 lies well inside the used part; the one at 330 would be free if the
        // quarter were drawn anticlockwise from twelve, from 270 to 360.
        QCOMPARE(PieColourAt(pie, 200), wspace::kUsedColour);
        QCOMPARE(PieColourAt(pie, 330), wspace::kUsedColour);
        QVERIFY(window.windowTitle().contains(QStringLiteral("D:")));
    }

    void SpaceWindowSaysWhatTheFileSystemKeepsBack() {
        // An ext4 volume keeping 5 % of its blocks for the system, as drive R.
        TempRoot root;
        const std::string volume = root.path() + "/volume";
        const test::ReservingVolume ext4(volume);
        if (!ext4.mounted()) {
            // Ends the whole test, so the tmpfs half below is skipped too where the ext4 volume
            // cannot be mounted.
            QSKIP(ext4.why().c_str());
        }
        root.LinkDrive('R', volume);
        QCOMPARE(WriteDriveInfo(root.host(), layout::kDriveInfoFile, 'R',
                                platform::DriveKind::Removable),
                 1);
        // Asks the file system again for the expected figures, since they depend on how the volume
        // was formatted. Nothing may write to the volume between WriteDriveInfo() and this query,
        // or the two would differ.
        const auto space = platform::QueryFreeSpace(root.host(), 'R');
        QVERIFY(space && space->reservedClusters > 0);
        const std::uint64_t kept = space->reservedClusters * space->bytesPerSector;
        wspace::SpaceWindow window(root.host());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* reserved = ControlOf<QLabel>(&window, "LabelReserved");
        QVERIFY(reserved->isVisible());
        // Adding 1 << 19, half a megabyte, before the shift rounds to the nearest Mb: 1,572,864
        // bytes give 2, one byte less gives 1.
        QCOMPARE(reserved->text(),
                 QString("Kept back for the system, neither free nor used: %1 Mb (%2 bytes)")
                     .arg((kept + (1 << 19)) >> 20)
                     .arg(wspace::GroupedNumber(kept)));
        // The figures of the file are those the user can use.
        QVERIFY(ControlOf<QLabel>(&window, "LabelSize")
                    ->text()
                    .contains(wspace::GroupedNumber(space->totalClusters * space->bytesPerSector)));

        // A drive whose file system keeps nothing back says nothing of it.
        const std::string ram = root.path() + "/ram";
        fs::create_directories(ram);
        const test::ScratchMount tmpfs(ram, "size=1m");
        QVERIFY2(tmpfs.mounted(), tmpfs.why().c_str());
        // The same information file is written again for drive T, so the second window must be
        // built after this; the first one was built from the figures of R.
        root.LinkDrive('T', ram);
        QCOMPARE(
            WriteDriveInfo(root.host(), layout::kDriveInfoFile, 'T', platform::DriveKind::RamDisk),
            1);
        wspace::SpaceWindow plain(root.host());
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QVERIFY(ControlOf<QLabel>(&plain, "LabelReserved")->isHidden());
    }

    void SpaceWindowShowsThePictureOfTheKind() {
        TempRoot root;
        QImage bitmap(64, 64, QImage::Format_RGB32);
        bitmap.fill(Qt::red);
        // The format is named outright, so that the extension of the picture's path does not
        // decide it.
        QVERIFY(bitmap.save(QString::fromStdString(root.HostPath(layout::kCdRomPicture)), "BMP"));
        root.Write(layout::kDriveInfoFile,
                   DriveInfoText({1, 2048, 0, 300000}, 'E', platform::DriveKind::CdRom));
        wspace::SpaceWindow window(root.host());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(ControlOf<QLabel>(&window, "Image1")->isVisible());
        QCOMPARE(ControlOf<QLabel>(&window, "Image1")->pixmap().toImage().pixelColor(32, 32),
                 QColor(Qt::red));
        // None of the 300,000 clusters is free, so even the point at six o'clock has the used
        // colour.
        QCOMPARE(PieColourAt(ControlOf<wspace::SpacePie>(&window, "Pie"), 180),
                 wspace::kUsedColour); // a full CD
    }

    // Empty bytes mean that no file is written at all, not that an empty one is. The last row has
    // eight lines ending in a bare "C:" and must get a message different from that of the
    // malformed file.
    void SpaceWindowTellsWhatIsWrong_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("is missing");
        QTest::newRow("malformed")
            << QByteArray("4 Mb\r\nfree\r\n") << QStringLiteral("cannot be read");
        QTest::newRow("no drive line")
            << QByteArray(Lines({"4 Mb", "1", "2", "3", "4", "50", "50", "C:"}).c_str())
            << QStringLiteral("does not name a drive");
    }
    void SpaceWindowTellsWhatIsWrong() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        TempRoot root;
        if (!bytes.isEmpty()) {
            root.Write(layout::kDriveInfoFile, bytes.toStdString());
        }
        wspace::SpaceWindow window(root.host());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* problem = ControlOf<QLabel>(&window, "LabelProblem");
        QVERIFY(problem->isVisible());
        QVERIFY2(problem->text().contains(expected), qPrintable(problem->text()));
        // With a problem to tell, the figures and the pie give way, but the button has to remain
        // in view.
        QVERIFY(ControlOf<wspace::SpacePie>(&window, "Pie")->isHidden());
        QVERIFY(ControlOf<QLabel>(&window, "LabelFree")->isHidden());
        QVERIFY(ControlOf<QPushButton>(&window, "Command1")->isVisible());
    }

    // A FIFO in the place of the drive information or of the drive's
    // picture is a file that is not there; nothing waits on it.
    void SpaceWindowWaitsOnNoFifo_data() {
        QTest::addColumn<bool>("pictureIsFifo");
        QTest::newRow("drive information") << false;
        QTest::newRow("picture") << true;
    }
    void SpaceWindowWaitsOnNoFifo() {
        QFETCH(bool, pictureIsFifo);
        TempRoot root;
        // Written in both cases: with the picture as the FIFO the window needs valid information
        // to get that far, and in the other case MakeFifo() replaces this file.
        root.Write(layout::kDriveInfoFile,
                   DriveInfoText({1, 1024 * 1024, 2, 8}, 'D', platform::DriveKind::Fixed));
        const std::string_view fifo = pictureIsFifo ? layout::kDiskPicture : layout::kDriveInfoFile;
        QVERIFY(MakeFifo(root, fifo));
        // An optional, so that the window can be built inside the block below and still be there
        // after it.
        std::optional<wspace::SpaceWindow> window;
        {
            // Covers the construction alone. Its thread is joined at the end of the block, so
            // showing the window is not timed against the patience.
            const FifoRelease release({root.HostPath(fifo)}, kPatience);
            window.emplace(root.host());
            QVERIFY2(!release.released(), "the window waited on the FIFO");
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*window));
        auto* problem = ControlOf<QLabel>(&*window, "LabelProblem");
        QVERIFY(ControlOf<QLabel>(&*window, "Image1")->isHidden());
        // A picture that cannot be had is no problem to report: the drive is still named and only
        // the image is left out. Missing information is one, and is told as for an absent file.
        if (pictureIsFifo) {
            QVERIFY(problem->isHidden());
            QCOMPARE(ControlOf<QLabel>(&*window, "Label1")->text(),
                     QStringLiteral("Drive - ( D )"));
        } else {
            QVERIFY2(problem->text().contains(QStringLiteral("is missing")),
                     qPrintable(problem->text()));
        }
    }

    // A FIFO in the place of DTOOL.XLT: the tools tell that no drive was
    // handed over, at once.
    void DiskToolsWaitOnNoFifo() {
        TempRoot root;
        QVERIFY(MakeFifo(root, kDiskToolDriveFile));
        // Both tools are built within this one patience, and the flag is read after the second, so
        // a wait in either of them fails the test.
        const FifoRelease release({root.HostPath(kDiskToolDriveFile)}, kPatience);
        disktools::ScanDiskWindow scandisk(root.host());
        QVERIFY(
            ControlOf<QLabel>(&scandisk, "Label2")->text().contains(QStringLiteral("DTOOL.XLT")));
        // These windows are never shown, so isVisible() would be false for every child; isHidden()
        // is true for a child only when it was hidden explicitly.
        QVERIFY(ControlOf<QTableWidget>(&scandisk, "List1")->isHidden());
        disktools::DefragWindow defrag(root.host());
        QVERIFY(ControlOf<QLabel>(&defrag, "Label2")->text().contains(QStringLiteral("DTOOL.XLT")));
        QVERIFY2(!release.released(), "a tool waited on the FIFO");
    }

    // Zero clusters in all is valid information, not a problem, but it has no share to compute: 0
    // / 0 must show neither a percentage nor a free slice.
    void SpaceWindowOfASizeZeroDrive() {
        TempRoot root;
        root.Write(layout::kDriveInfoFile,
                   DriveInfoText({1, 1, 0, 0}, 'F', platform::DriveKind::RamDisk));
        wspace::SpaceWindow window(root.host());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(ControlOf<QLabel>(&window, "LabelProblem")->isHidden());
        QVERIFY(!ControlOf<QLabel>(&window, "LabelFree")->text().contains(QLatin1Char('%')));
        QCOMPARE(ControlOf<wspace::SpacePie>(&window, "Pie")->freeDegrees(), 0.0);
    }

    void ScanDiskReportsTheHandedOverDrive() {
        TempRoot root;
        fs::create_directories(root.path() + "/data");
        root.LinkDrive('D', root.path() + "/data");
        // Zero is the success value here, whereas WriteDriveInfo() is expected to return 1.
        QCOMPARE(WriteDiskToolDrive(root.host(), 'D'), 0);
        disktools::ScanDiskWindow window(root.host());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* table = ControlOf<QTableWidget>(&window, "List1");
        QVERIFY(
            ControlOf<QLabel>(&window, "Label1")->text().startsWith(QStringLiteral("Drive D:")));
        const QString rows = TableText(table);
        QVERIFY2(rows.contains(QStringLiteral("Access|Read and write|")), qPrintable(rows));
        QVERIFY(rows.contains(QStringLiteral("Device|")));
        QVERIFY(rows.contains(QStringLiteral("Free space|")));
        // Compared in canonical form, since a symbolic link on the way to the temporary directory
        // would give the same place another spelling.
        QVERIFY(rows.contains(QString::fromStdString(fs::canonical(root.path() + "/data"))));
        QVERIFY(ControlOf<QLabel>(&window, "Label2")
                    ->text()
                    .contains(QStringLiteral("nothing was written")));
        // Every row shows without scrolling.
        QVERIFY(!table->verticalScrollBar()->isVisible());
    }

    void DiskToolsWithoutADrive() {
        TempRoot root;
        disktools::ScanDiskWindow scandisk(root.host());
        QVERIFY(
            ControlOf<QLabel>(&scandisk, "Label2")->text().contains(QStringLiteral("DTOOL.XLT")));
        QVERIFY(ControlOf<QTableWidget>(&scandisk, "List1")->isHidden());
        disktools::DefragWindow defrag(root.host());
        QVERIFY(ControlOf<QLabel>(&defrag, "Label2")->text().contains(QStringLiteral("DTOOL.XLT")));

        // The link's target is never created. Handing the drive over still succeeds, and it is the
        // tools that find out that it does not answer, a different message from that of no drive
        // handed over.
        root.LinkDrive('E', root.path() + "/unplugged");
        QCOMPARE(WriteDiskToolDrive(root.host(), 'E'), 0);
        disktools::ScanDiskWindow silent(root.host());
        QVERIFY(ControlOf<QLabel>(&silent, "Label2")
                    ->text()
                    .contains(QStringLiteral("does not answer")));
        disktools::DefragWindow silentDefrag(root.host());
        QVERIFY(ControlOf<QLabel>(&silentDefrag, "Label2")
                    ->text()
                    .contains(QStringLiteral("does not answer")));
    }

    void DefragListsTheLargestFiles() {
        TempRoot root;
        root.Drive('D').Dir("a").File("big.bin", std::string(90000, 'b')).File("small.txt", "s");
        root.Drive('D').File("mid.bin", std::string(5000, 'm'));
        QCOMPARE(WriteDiskToolDrive(root.host(), 'D'), 0);
        // Three files exist but the window is built with 2, so the 1-byte file counts in the
        // "among 3" of the summary and gets no row.
        disktools::DefragWindow window(root.host(), 2, 1000);
        // Set up before show(), so that no signal is lost. wait() counts only signals that arrive
        // during the wait, so the sampling has to report from the event loop and not from within
        // show().
        QSignalSpy sampled(&window, &disktools::DefragWindow::Sampled);
        window.show();
        QVERIFY(sampled.wait(5000));
        auto* table = ControlOf<QTableWidget>(&window, "List1");
        auto* summary = ControlOf<QLabel>(&window, "Label2");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("a/big.bin"));
        // 90,000 / 1024 = 87.89, shown with one decimal. The larger file comes first, and its name
        // is given relative to the drive.
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("87.9 KB"));
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("mid.bin"));
        QVERIFY2(summary->text().contains(QStringLiteral("Of the 2 largest files (among 3 "
                                                         "files)")),
                 qPrintable(summary->text()));
        QVERIFY(ControlOf<QLabel>(&window, "Label3")
                    ->text()
                    .contains(QStringLiteral("need no defragmenting")));
    }
};

} // namespace kelvanor

// Supplies a main() that creates the QApplication before any slot runs; widgets cannot be built
// without one.
QTEST_MAIN(kelvanor::CompanionWindowsTest)
#include "CompanionWindowsTest.moc"
