// SPDX-License-Identifier: GPL-3.0-or-later
// The results window driven through its controls on a temporary system root.
#include "results/ResultsWindow.h"
#include "core/InstallLayout.h"
#include "results/FileDates.h"
#include "results/FoundFilesModel.h"
#include "services/Controls.h"
#include "services/PathListBox.h"
#include "services/PictureButton.h"
#include "support/ControlOf.h"
#include "support/PathLists.h"
#include "support/RecordingPrograms.h"
#include "support/ResultsWindowTests.h"
#include "support/TempRoot.h"

#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using kelvanor::test::ControlOf;
using kelvanor::test::FoundOf;

using namespace kelvanor;
using kelvanor::test::RecordingPrograms;
using kelvanor::test::SetLocalDate;
using kelvanor::test::TempRoot;

namespace {

// Builds the expected text with the system locale's short format, because the date labels follow
// the machine the test runs on. A fixed string would match under one locale and fail under
// another.
QString ShortDate(int year, int month, int day) {
    return QLocale::system().toString(QDate(year, month, day), QLocale::ShortFormat);
}

// One window on its own temporary root. The window is given the root's host and the address of the
// dialogs. The destructor body deletes it before the members go, so it does not outlive either of
// them.
struct Results {
    TempRoot root;
    test::AnsweredDialogs dialogs;
    // A QPointer turns null when the window is deleted elsewhere, and the delete in the destructor
    // then does nothing.
    QPointer<ResultsWindow> window;

    // The entries are only listed, not created on the drive: a test that needs the files adds them
    // to the root itself. Without entries ShowFoundFiles is not called, and the window stays as
    // its constructor left it.
    explicit Results(const std::vector<std::string>& entries = {}) {
        window = new ResultsWindow(root.host(), nullptr, &dialogs);
        if (!entries.empty()) {
            window->ShowFoundFiles(FoundOf(entries));
        }
    }
    ~Results() { delete window; }
};

// Has pdftotext write the text to its standard output ("-") and returns all of it. If the tool
// cannot run the text is empty, so a comparison with expected lines fails instead of passing
// unnoticed.
QString PdfText(const QString& pdf) {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", pdf, "-"});
    pdftotext.waitForFinished();
    // The print font may join "fi" into one glyph.
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).replace(QChar(0xFB01), "fi");
}

} // namespace

// Qt Test runs each private slot as a test of its own. A failed QCOMPARE or QVERIFY returns from
// the slot at once, so the code after it does not run; a Results on the stack still deletes its
// window then.
class ResultsWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsWithItsControlsAndResting();
    void safeAreaButtonFollowsTheSafeArea();
    void detailsShowSizeAndDates();
    void detailsOfAVanishedFile();
    void lockDisablesTheCommandsButNotTheList();
    void launchStartsProgramsAndOpensDocuments();
    void printsTheListCopiesTimesWithItsTotal();
    void printWithAnEmptyListAsksNothing();
    void countOutFileLowersTheCounters();
    void theListFindsTheFirstRowOfAPath();
};

void ResultsWindowTest::loadsWithItsControlsAndResting() {
    Results r;
    ResultsWindow& w = *r.window;
    QCOMPARE(w.objectName(), QString("Form10"));
    QCOMPARE(w.size(), QSize(529, 368));
    QCOMPARE(ControlOf<PathListBox>(&w, "List1")->geometry(), QRect(8, 160, 513, 173));
    QCOMPARE(ControlOf<QLabel>(&w, "Label10")->text(), QString("PLEASE WAIT ..."));
    // The caption names what the next click does, so "Lock" goes with buttons that are unlocked,
    // as checked further down.
    QCOMPARE(ControlOf<QPushButton>(&w, "Command1")->text(), QString("Lock"));
    QCOMPARE(ControlOf<QPushButton>(&w, "Command4")->text(), QString("Save then clean selected"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label8")->text(), QString("List size (bytes) :"));
    QVERIFY(w.buttonsUnlocked());
    QVERIFY(ControlOf<QProgressBar>(&w, "ProgressBar1")->isHidden());
    // The hints below follow the pointer, so the window has to be on screen before mouse moves are
    // sent to it.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseMove(ControlOf<QPushButton>(&w, "Command3"));
    // The hint changes while events are handled, not necessarily by the time mouseMove returns.
    // QTRY_COMPARE keeps the event loop running and tries again until the text fits or its time is
    // up.
    QTRY_COMPARE(ControlOf<QLabel>(&w, "Label10")->text(),
                 QString("Run (application or document) ..."));
    QTest::mouseMove(ControlOf<kelvanor::PictureButton>(&w, "Image7"));
    QTRY_COMPARE(ControlOf<QLabel>(&w, "Label10")->text(), QString("Exit ZezuVoze ..."));
    // Over the list the hint goes back to its neutral text. The pointer is sent to the viewport,
    // which covers the inside of the list, and then to the list box itself.
    QTest::mouseMove(ControlOf<PathListBox>(&w, "List1")->viewport());
    QTest::mouseMove(ControlOf<PathListBox>(&w, "List1"));
    QTRY_COMPARE(ControlOf<QLabel>(&w, "Label10")->text(), QString("... / ..."));
}

void ResultsWindowTest::safeAreaButtonFollowsTheSafeArea() {
    {
        Results r;
        QVERIFY(!ControlOf<QPushButton>(r.window, "Command2")->isEnabled());
    }
    TempRoot root;
    // The saved copy must be there before the window is made, since the button is checked right
    // after construction. The name is split in two literals because a hex escape takes in all hex
    // digits that follow: "\xABA" would be read as one escape, swallowing the A of A.TMP.
    root.Drive('C')
        .Dir("KELVANOR/SaveArea")
        .File("D;\xC2\xAB"
              "A.TMP",
              "x");
    QPointer<ResultsWindow> w = new ResultsWindow(root.host());
    QVERIFY(ControlOf<QPushButton>(w, "Command2")->isEnabled());
    delete w;
}

void ResultsWindowTest::detailsShowSizeAndDates() {
    // The list is shown before the two files exist. The details must therefore be read from the
    // drive when a row is selected, not when the list is loaded.
    Results r({"D:\\OLD.TMP", "D:\\NEW.TMP"});
    r.root.Drive('D').File("OLD.TMP", "12345").File("NEW.TMP", "");
    // The two dates lie on either side of the limit: the last day of 1979 shows as "Unknown", the
    // first day of 1980 as a date.
    SetLocalDate(r.root.HostPath("D:\\OLD.TMP"), 1979, 12, 31);
    SetLocalDate(r.root.HostPath("D:\\NEW.TMP"), 1980, 1, 1);
    ResultsWindow& w = *r.window;

    ControlOf<PathListBox>(&w, "List1")->setCurrentRow(0);
    QCOMPARE(ControlOf<QLabel>(&w, "Label14")->text(), QString(" 5"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label18")->text(), QString("Unknown"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label16")->text(), QString("Unknown"));
    // The date is read; before 1980 it shows as unknown.
    const auto dates = ReadFileDates(r.root.host(), "D:\\OLD.TMP",
                                     [](int, int, int) { return std::string("shown"); });
    QVERIFY(dates.has_value());
    // The formatter passed in would have returned "shown", yet the text is "Unknown" beside the
    // year 1979. The limit is thus applied by ReadFileDates itself, whatever formatter it is
    // given.
    QCOMPARE(dates->modified.date.year, 1979);
    QCOMPARE(dates->modified.text, std::string("Unknown"));

    // A click on the entry shows its details as well.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* list = ControlOf<PathListBox>(&w, "List1");
    // An item view takes its mouse events on the viewport, and visualRect gives coordinates there,
    // so the click at the centre of that rectangle hits row 1.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 0)).center());
    QCOMPARE(ControlOf<QLabel>(&w, "Label14")->text(), QString(" 0"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label18")->text(), ShortDate(1980, 1, 1));
    QCOMPARE(ControlOf<QLabel>(&w, "Label16")->text(), ShortDate(1980, 1, 1));
}

void ResultsWindowTest::detailsOfAVanishedFile() {
    Results r({"D:\\GONE.TMP"});
    // The drive exists but the file does not. Its size reads " 0", the same as for the empty
    // NEW.TMP in the test above; here the unknown dates tell the two apart.
    r.root.Drive('D');
    ControlOf<PathListBox>(r.window, "List1")->setCurrentRow(0);
    QCOMPARE(ControlOf<QLabel>(r.window, "Label14")->text(), QString(" 0"));
    for (QLabel* date :
         {ControlOf<QLabel>(r.window, "Label15"), ControlOf<QLabel>(r.window, "Label16"),
          ControlOf<QLabel>(r.window, "Label18")}) {
        QCOMPARE(date->text(), QString("Unknown"));
    }
}

void ResultsWindowTest::lockDisablesTheCommandsButNotTheList() {
    Results r({"D:\\A.TMP"});
    ResultsWindow& w = *r.window;
    // Command1 is left out because it has to stay usable to unlock again. Command2 is left out
    // because it follows the Safe Area: on this root, which has no saved files, it is disabled
    // anyway and would fail the last loop.
    const QList<QWidget*> locked = {ControlOf<kelvanor::PictureButton>(&w, "Image1"),
                                    ControlOf<kelvanor::PictureButton>(&w, "Image2"),
                                    ControlOf<kelvanor::PictureButton>(&w, "Image3"),
                                    ControlOf<kelvanor::PictureButton>(&w, "Image4"),
                                    ControlOf<kelvanor::PictureButton>(&w, "Image5"),
                                    ControlOf<kelvanor::PictureButton>(&w, "Image6"),
                                    ControlOf<kelvanor::PictureButton>(&w, "Image7"),
                                    ControlOf<QPushButton>(&w, "Command3"),
                                    ControlOf<QPushButton>(&w, "Command4")};
    ControlOf<QPushButton>(&w, "Command1")->click();
    QCOMPARE(ControlOf<QPushButton>(&w, "Command1")->text(), QString("Unlock"));
    QVERIFY(!w.buttonsUnlocked());
    for (QWidget* control : locked) {
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    }
    QVERIFY(ControlOf<QPushButton>(&w, "Command1")->isEnabled());
    QVERIFY(ControlOf<PathListBox>(&w, "List1")->isEnabled());
    ControlOf<QPushButton>(&w, "Command1")->click();
    QCOMPARE(ControlOf<QPushButton>(&w, "Command1")->text(), QString("Lock"));
    for (QWidget* control : locked) {
        QVERIFY(control->isEnabled());
    }
}

void ResultsWindowTest::launchStartsProgramsAndOpensDocuments() {
    // One entry for each way to choose: a name with the extension exe, a name without a dot whose
    // last three letters are EXE, and a name with .EXE in the middle that counts as a document.
    Results r({"D:\\RUN.exe", "D:\\COMPLEXE", "D:\\APP\\SETUP.EXE.BAK"});
    RecordingPrograms programs(r.root);
    r.root.Drive('D').Dir("APP");
    programs.Install("D:\\RUN.exe");
    programs.Install("D:\\COMPLEXE");
    // The desktop's opener, found on the PATH, records what it was asked to
    // open and where.
    QTemporaryDir bin;
    const QString opener = bin.filePath("xdg-open");
    QFile script(opener);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes its argument and its working folder to started.log in the root, so both
    // the file opened and the folder it is opened in can be checked. The line comes back through
    // programs.Started below, together with the started programs.
    script.write(QString("#!/bin/sh\necho \"open $1 in $(pwd)\" >> '%1/started.log'\n")
                     .arg(QString::fromStdString(r.root.path()))
                     .toUtf8());
    // Closing writes out what QFile still buffers, so the script is complete before anything can
    // run it. The execute permission set next is needed for a search of the PATH to accept it.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front, the folder makes this xdg-open win over one installed on the machine. The old
    // value is kept, as the environment belongs to the whole test process.
    qputenv("PATH", bin.path().toUtf8() + ":" + path);

    ResultsWindow& w = *r.window;
    ControlOf<PathListBox>(&w, "List1")->setCurrentRow(0);
    ControlOf<QPushButton>(&w, "Command3")->click();
    QCOMPARE(programs.Started(1).back(), std::string("RUN.exe"));
    ControlOf<PathListBox>(&w, "List1")->setCurrentRow(1);
    ControlOf<QPushButton>(&w, "Command3")->click();
    QCOMPARE(programs.Started(2).back(), std::string("COMPLEXE"));
    // A double click launches too, also while the window is locked.
    ControlOf<QPushButton>(&w, "Command1")->click();
    ControlOf<PathListBox>(&w, "List1")->setCurrentRow(2);
    // The signal is emitted directly, as this window is not shown and could not take a real double
    // click. Command3 is disabled by the lock at this point, so the launch cannot depend on that
    // button being enabled.
    Q_EMIT ControlOf<PathListBox>(&w, "List1")
        ->doubleClicked(ControlOf<PathListBox>(&w, "List1")->model()->index(2, 0));
    const auto started = programs.Started(3);
    // Put back before the comparison, which leaves the function when it fails and would carry the
    // changed PATH into the tests that follow.
    qputenv("PATH", path);
    QCOMPARE(started.back(), "open " + r.root.HostPath("D:\\APP\\SETUP.EXE.BAK") + " in " +
                                 r.root.HostPath("D:\\APP"));
}

void ResultsWindowTest::printsTheListCopiesTimesWithItsTotal() {
    Results r({"D:\\A.TMP", "D:\\B\\~C.TXT"});
    QTemporaryDir out;
    const QString pdf = out.filePath("list.pdf");
    // Answers in place of the print dialog: it sends the job to a PDF file, asks for three copies
    // and returns true for accepted.
    r.dialogs.askPrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setCopyCount(3);
        return true;
    };
    ControlOf<kelvanor::PictureButton>(r.window, "Image5")->ShowPressed();
    Q_EMIT ControlOf<kelvanor::PictureButton>(r.window, "Image5")->clicked();
    const QStringList lines = PdfText(pdf).split('\n');
    QStringList printed;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty()) {
            printed << line.trimmed();
        }
    }
    // Two entries in three copies make six lines, and the total is the seventh. The total counts
    // the entries of the list, 2, not the 6 lines printed. Empty lines were dropped above, so the
    // gap before the total is not checked here.
    QCOMPARE(printed, QStringList({"D:\\A.TMP", "D:\\B\\~C.TXT", "D:\\A.TMP", "D:\\B\\~C.TXT",
                                   "D:\\A.TMP", "D:\\B\\~C.TXT", "Total files : 2"}));

    // The dialog proposes files in the user's documents folder (the home
    // without one), not in the working folder.
    QTemporaryDir home;
    // Moves the home and the configuration folder to an empty temporary folder, so that the
    // documents folder does not depend on the account running the test.
    platform::UserPlaces places = r.root.host().userPlaces();
    places.home = home.path().toStdString();
    // No user-dirs.dirs: the documents folder is ~/Documents.
    places.configHome = places.home + "/.config";
    r.root.SetUserPlaces(places);
    const QString working = QDir::currentPath();
    QStringList proposed;
    r.dialogs.askPrinter = [&](QPrinter& printer) {
        // Records the current folder while the dialog would be open. Returning false cancels, so
        // these two calls print nothing.
        proposed << QDir::currentPath() << printer.docName();
        return false;
    };
    // The home has no Documents folder yet, so the home itself is proposed. Once the folder is
    // made, the next call proposes it, which means that the place is looked up at each Print.
    r.window->Print();
    QDir(home.path()).mkdir("Documents");
    r.window->Print();
    QCOMPARE(proposed, QStringList({home.path(), "ZR Kelvanor - found files",
                                    home.path() + "/Documents", "ZR Kelvanor - found files"}));
    // Print changes the current folder of the whole process for the dialog, so it must put it
    // back, also when the dialog is cancelled.
    QCOMPARE(QDir::currentPath(), working);

    // A cancelled dialog prints nothing.
    QFile::remove(pdf);
    r.dialogs.askPrinter = [](QPrinter&) { return false; };
    r.window->Print();
    QVERIFY(!QFile::exists(pdf));
}

void ResultsWindowTest::printWithAnEmptyListAsksNothing() {
    Results r;
    bool asked = false;
    // The lambda sets the flag and returns true in one expression. With an empty list Print must
    // return before it asks.
    r.dialogs.askPrinter = [&](QPrinter&) { return asked = true; };
    r.window->Print();
    QVERIFY(!asked);
}

void ResultsWindowTest::countOutFileLowersTheCounters() {
    Results r;
    ResultsWindow& w = *r.window;
    // Starts the counters at 500 and 3; the next line sets the total of bytes to 2058 with no
    // entry in the list. CountOutFile is thus tested on the counters alone.
    w.ShowScanCounts('D', platform::DriveKind::Fixed, 0, 500, 3);
    w.ShowFoundFiles(FoundOf({}, 2058));
    ControlOf<QLabel>(&w, "Label14")->setText(" 10");
    // Takes 10 bytes off 2058, leaving 2048, and one file off 3, leaving 2. With false the 500
    // stays; with true, as in the next call, it drops to 499. The size shown in Label14 is
    // cleared, since the file it belonged to is gone.
    w.CountOutFile(10, false);
    QCOMPARE(ControlOf<QLabel>(&w, "Label9")->text(), QString(" 2048"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label6")->text(), QString(" 2"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label5")->text(), QString(" 500"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label14")->text(), QString());
    w.CountOutFile(2048, true);
    QCOMPARE(ControlOf<QLabel>(&w, "Label9")->text(), QString(" 0"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label5")->text(), QString(" 499"));
    // Counting out more than is left is not held at zero: 0 - 5 shows as "-5". The minus sign
    // stands where other numbers have a leading space.
    w.CountOutFile(5, true);
    QCOMPARE(ControlOf<QLabel>(&w, "Label9")->text(), QString("-5"));
}

// A file that goes with another (a trash entry's .trashinfo) leaves the list
// by its path: the first row still listing it, a path listed twice too.
void ResultsWindowTest::theListFindsTheFirstRowOfAPath() {
    ListedFiles listed('D');
    for (const char* path : {"D:\\A.TMP", "D:\\B.TMP", "D:\\A.TMP", "D:\\C.TMP"}) {
        listed.Add(path, std::nullopt);
    }
    FoundFilesModel model;
    model.Load(listed);
    QCOMPARE(model.RowOf("D:\\A.TMP"), 0);
    QCOMPARE(model.RowOf("D:\\B.TMP"), 1);
    QCOMPARE(model.RowOf("D:\\C.TMP"), 3);
    QCOMPARE(model.RowOf("D:\\X.TMP"), -1);
    // Each row below a removed one moves up, and RowOf has to give the present row, not the loaded
    // one: B.TMP is now 0, the second A.TMP 1 and C.TMP 2.
    model.Remove(0);
    QCOMPARE(model.RowOf("D:\\A.TMP"), 1); // its second entry
    QCOMPARE(model.RowOf("D:\\C.TMP"), 2);
    model.Remove(1);
    QCOMPARE(model.RowOf("D:\\A.TMP"), -1);
    QCOMPARE(model.RowOf("D:\\B.TMP"), 0);

    // Every path listed once.
    ListedFiles once('D');
    for (const char* path : {"D:\\A.TMP", "D:\\B.TMP", "D:\\C.TMP"}) {
        once.Add(path, std::nullopt);
    }
    // Load replaces what is left of the first list. Removing the middle row then moves C.TMP from
    // 2 to 1.
    model.Load(once);
    model.Remove(1);
    QCOMPARE(model.RowOf("D:\\B.TMP"), -1);
    QCOMPARE(model.RowOf("D:\\C.TMP"), 1);
}

// Supplies main with a QApplication, which widgets need. The .moc file is included below because
// the class with Q_OBJECT is declared in this source file, not in a header.
QTEST_MAIN(ResultsWindowTest)
#include "ResultsWindowTest.moc"
