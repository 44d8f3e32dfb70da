// SPDX-License-Identifier: GPL-3.0-or-later
// The six filter buttons of the main window and their windows, on a
// temporary root with the initial configuration.
#include "filters/FilterWindows.h"
#include "app/MainWindow.h"
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "filters/FilterCommands.h"
#include "services/PathListBox.h"
#include "support/ControlOf.h"
#include "support/PathLists.h"
#include "support/RecordingPrograms.h"
#include "support/StartedProgram.h"
#include "support/TempRoot.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

using namespace kelvanor;
using kelvanor::test::ControlOf;
using kelvanor::test::Lines;
using kelvanor::test::RecordingPrograms;
using kelvanor::test::TempRoot;
using kelvanor::test::PathRow;
using kelvanor::test::TextRow;

namespace {

// Drives the main window and its filter windows with real clicks and keys, then compares the
// controls and the configuration file with what the action should have left. A test builds a
// Program, presses a filter button through Open, picks an entry or types a value, presses the
// window's command and reads the file again. The file is the state shared between windows and
// test: a window fills its list when it opens, so edits meant to show up in a list must come
// before the button press. A command on a list acts on the current row, which must be set first.
constexpr std::string_view kIni = layout::kIniPath;

// Each instance starts from the initial configuration on its own root, so a test, or one case of a
// table, can change the file freely without affecting the next.
struct Program : test::StartedProgram {
    // A filter button of the main window: Display, Activate, Deactivate, New,
    // Remove and Restore are Command1 to Command6.
    QPushButton* FilterButton(const char* name) const {
        return ControlOf<QPushButton>(main.get(), name);
    }

    // The window has to exist by the time click() returns, since nothing here waits for it. The
    // result is null both when no window opened and when the open one is of another type, so a
    // wrong button shows up as a null pointer.
    template <typename Window> Window* Open(QPushButton* button) {
        button->click();
        return qobject_cast<Window*>(main->filterCommands()->openWindow());
    }

    // Reads the file anew on each call and returns a copy. Comparing with it therefore checks what
    // was written, not what a window shows, and a caller may change the file while looping over
    // the result.
    std::vector<std::string> Filters(FilterStatus status = FilterStatus::All) const {
        return ReadFilterLines(root.host(), kIni, status);
    }
};

QStringList Entries(const PathListBox* list) {
    QStringList entries;
    for (int row = 0; row < list->count(); ++row) {
        entries << list->Text(row);
    }
    return entries;
}

void Select(PathListBox* list, const QString& text) {
    const int row = TextRow(list, text);
    // Stops the whole run: making row -1 current would clear the selection, the command would then
    // do nothing, and a check that the file is unchanged would pass for the wrong reason.
    if (row < 0) {
        qFatal("no entry %s", qPrintable(text));
    }
    list->setCurrentRow(row);
}

void DoubleClick(PathListBox* list, const QString& text) {
    // The click position comes from the laid-out list, so the window must be on screen before the
    // row's rectangle is asked for.
    if (!QTest::qWaitForWindowExposed(list->window())) {
        qFatal("window not shown");
    }
    Select(list, text);
    // visualRect gives viewport coordinates, which is why the clicks below go to the viewport and
    // not to the list itself.
    const QPoint at = list->visualRect(list->currentIndex()).center();
    // A double-click follows a first press and release on the same entry.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

// Qt Test runs the private slots as test functions in the order declared. The class holds no data,
// so they share nothing through it. Q_OBJECT in a .cpp file needs the moc include at the end.
class FilterWindowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void displayShowsEveryFilterLine();
    void activateAndDeactivateChangeTheStatusInListAndFile();
    void aSelectionCommandWithoutSelectionDoesNothing();
    void removeToTheLastFilterThenDisplaySaysNotFound();
    void addFilterTakesTheFieldAsTypedAndEmptiesIt();
    void addFilterInputThatMustNotHurt();
    void restoreBringsTheInitialFiltersBack();
    void missingConfigurationFileOpensNothing();
    void outsideChangesSurviveTheWindowsCommands();
    void windowsCloseWhenTheMainWindowIsActivated();
};

void FilterWindowsTest::displayShowsEveryFilterLine() {
    Program program;
    auto* display = program.Open<FilterDisplayWindow>(program.FilterButton("Command1"));
    QVERIFY(display != nullptr);
    QCOMPARE(display->objectName(), QString("Form2"));
    QCOMPARE(display->windowTitle(), QString("Filters\\Display"));
    QCOMPARE(ControlOf<QLabel>(display, "Label1")->text(), QString("List"));
    QVERIFY(ControlOf<QPlainTextEdit>(display, "Text1")->isReadOnly());
    // The text widget hands back plain line feeds even though the display text is joined with CR
    // LF, so splitting on the line feed leaves no stray carriage returns.
    const QStringList shown =
        ControlOf<QPlainTextEdit>(display, "Text1")->toPlainText().split('\n');
    // 22 lines, each ended, so an empty piece after the last one.
    QCOMPARE(shown.size(), 23);
    QCOMPARE(shown.front(), QString("FILTER00=D,*.*"));
    // Numbering starts at 00 without gaps in the initial table, so index and filter number agree:
    // the 22nd line is FILTER21.
    QCOMPARE(shown[21], QString("FILTER21=D,*.lnk"));
    QCOMPARE(ControlOf<QPushButton>(display, "Command2")->text(), QString("?"));
    // The pointer turns null when the window is destroyed, not merely hidden. Destruction may wait
    // for the event loop, hence the retrying check after the click.
    QPointer<FilterDisplayWindow> watched = display;
    ControlOf<QPushButton>(display, "Command1")->click();
    QTRY_VERIFY(watched.isNull());
}

void FilterWindowsTest::activateAndDeactivateChangeTheStatusInListAndFile() {
    const struct {
        const char* name;
        int button; // 2 Activate, 3 Deactivate
        const char* form;
        const char* command;
        // Rows the window lists on opening. Activate offers the deactivated filters and Deactivate
        // the activated ones: 16 and 6, together the 22 of the initial table.
        int entries;
        const char* entry;
        const char* changed;
        bool doubleClick;
    } cases[] = {
        {"activate", 2, "Form3", "Activate  Selected", 16, "FILTER09=D,today", "FILTER09=A,today",
         false},
        {"activate by double-click", 2, "Form3", "Activate  Selected", 16, "FILTER12=D,*.ini",
         "FILTER12=A,*.ini", true},
        {"deactivate", 3, "Form4", "Deactivate Selected", 6, "FILTER01=A,*.tmp", "FILTER01=D,*.tmp",
         false},
        {"deactivate by double-click", 3, "Form4", "Deactivate Selected", 6, "FILTER07=A,cache",
         "FILTER07=D,cache", true},
    };
    for (const auto& c : cases) {
        // A fresh program for each case keeps the counts valid; after one activation a shared file
        // would offer 15 entries to activate, not 16.
        Program program;
        QPushButton* button =
            c.button == 2 ? program.FilterButton("Command2") : program.FilterButton("Command3");
        auto* window = program.Open<FilterListWindow>(button);
        QVERIFY2(window != nullptr, c.name);
        auto* list = ControlOf<PathListBox>(window, "List1");
        auto* command = ControlOf<QPushButton>(window, "Command1");
        QCOMPARE(window->objectName(), QString(c.form));
        QCOMPARE(command->text(), QString(c.command));
        QCOMPARE(list->count(), c.entries);

        // Taken before the command and changed in one line only, so the later comparison also
        // proves that the other 21 lines and their order are untouched.
        std::vector<std::string> expected = program.Filters();
        std::replace(expected.begin(), expected.end(), std::string(c.entry),
                     std::string(c.changed));
        if (c.doubleClick) {
            DoubleClick(list, c.entry);
        } else {
            Select(list, c.entry);
            command->click();
        }
        // The entry stays in its place with its new letter; the file follows.
        QVERIFY2(Entries(list).contains(QString(c.changed)), c.name);
        // A changed entry is not dropped although it no longer has the status the window was
        // opened for: FILTER09=A,today still stands in the activate list.
        QCOMPARE(list->count(), c.entries);
        QCOMPARE(program.Filters(), expected);

        // A second time leaves every filter line as it is.
        command->click();
        QCOMPARE(program.Filters(), expected);
    }
}

void FilterWindowsTest::aSelectionCommandWithoutSelectionDoesNothing() {
    Program program;
    // The whole file is kept, not just the filter lines, so a rewrite that altered other content
    // would be noticed too.
    const std::string before = program.root.Read(kIni);
    for (QPushButton* button : {program.FilterButton("Command2"), program.FilterButton("Command3"),
                                program.FilterButton("Command5")}) {
        auto* window = program.Open<FilterListWindow>(button);
        QVERIFY(window != nullptr);
        // Nothing has been selected since the window opened, so the command finds no current row,
        // even though the list has entries.
        ControlOf<QPushButton>(window, "Command1")->click();
        QCOMPARE(program.root.Read(kIni), before);
    }

    // With every filter activated the activate list is empty.
    for (const std::string& line : program.Filters(FilterStatus::Deactivated)) {
        // Swaps the letter at index 9: FILTER09=D,today is cut into FILTER09= and ,today with A
        // put between. The name before the equals sign stays the same, so the existing line is
        // replaced and none is added.
        ApplyFilterEntries(program.root.host(), kIni, {line.substr(0, 9) + "A" + line.substr(10)});
    }
    const std::string allActive = program.root.Read(kIni);
    // Opened only after the edits above, because the list reflects the file as it was at opening.
    auto* activate = program.Open<FilterListWindow>(program.FilterButton("Command2"));
    QCOMPARE(ControlOf<PathListBox>(activate, "List1")->count(), 0);
    ControlOf<QPushButton>(activate, "Command1")->click();
    QCOMPARE(program.root.Read(kIni), allActive);
}

void FilterWindowsTest::removeToTheLastFilterThenDisplaySaysNotFound() {
    Program program;
    auto* remove = program.Open<FilterListWindow>(program.FilterButton("Command5"));
    QCOMPARE(remove->objectName(), QString("Form6"));
    QCOMPARE(remove->windowTitle(), QString("Filters\\Remove"));
    auto* list = ControlOf<PathListBox>(remove, "List1");
    QCOMPARE(list->count(), 22);

    // The others keep their numbers.
    DoubleClick(list, "FILTER03=D,*.~*");
    QCOMPARE(list->count(), 21);
    std::vector<std::string> expected = InitialFilterLines();
    // Index 3 is FILTER03 in the initial table. The expected list then goes from FILTER02 straight
    // to FILTER04, so renumbering after a removal would fail here.
    expected.erase(expected.begin() + 3);
    QCOMPARE(program.Filters(), expected);

    // Ends only because each command takes a row out of the list; 21 turns are needed. The row is
    // set again each time so that the loop does not depend on what is current after a removal.
    while (list->count() > 0) {
        list->setCurrentRow(0);
        ControlOf<QPushButton>(remove, "Command1")->click();
    }
    QVERIFY(program.Filters().empty());
    // Everything but the filter lines is still there.
    QVERIFY(program.root.Read(kIni).starts_with(
        Lines({"[KelvanorEnh]", "INSTALL=X", "WINDIR95=C:\\WINDOWS"})));

    auto* display = program.Open<FilterDisplayWindow>(program.FilterButton("Command1"));
    QCOMPARE(ControlOf<QPlainTextEdit>(display, "Text1")->toPlainText(),
             QString("NOT FOUND ! ..."));
}

void FilterWindowsTest::addFilterTakesTheFieldAsTypedAndEmptiesIt() {
    Program program;
    auto* add = program.Open<AddFilterWindow>(program.FilterButton("Command4"));
    QVERIFY(add != nullptr);
    QCOMPARE(add->objectName(), QString("Form5"));
    QCOMPARE(add->windowTitle(), QString("Filters\\Add"));
    auto* value = ControlOf<QLineEdit>(add, "Text1");
    auto* deactivated = ControlOf<QRadioButton>(add, "Option2");
    auto* submit = ControlOf<QPushButton>(add, "Command1");
    QVERIFY(ControlOf<QRadioButton>(add, "Option1")->isChecked());
    QCOMPARE(ControlOf<QRadioButton>(add, "Option1")->text(), QString("Activated"));
    QCOMPARE(deactivated->text(), QString("Deactivated"));

    // Enter submits: filter 22 is the last line of the file.
    QTest::keyClicks(value, "*.xyz");
    // The new number follows the last one in use, 21, and the letter A comes from Option1, which
    // is checked on opening.
    QTest::keyClick(value, Qt::Key_Return);
    QCOMPARE(value->text(), QString());
    QVERIFY(program.root.Read(kIni).ends_with("FILTER21=D,*.lnk\r\nFILTER22=A,*.xyz\r\n"));

    // A line feed submits too; the status follows the option buttons, which
    // keep their choice.
    deactivated->click();
    QTest::keyClicks(value, "My Old Files");
    // Built by hand to carry the line feed as its text. sendEvent delivers it before returning, so
    // the file can be checked on the next line, and it does not take ownership, so the event may
    // live on the stack.
    QKeyEvent lineFeed(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier, "\n");
    QCoreApplication::sendEvent(value, &lineFeed);
    QVERIFY(program.Filters().back() == "FILTER23=D,My Old Files");
    QVERIFY(deactivated->isChecked());

    // A value found in the file adds nothing, and the field is emptied all
    // the same; so does an empty value.
    const std::string before = program.root.Read(kIni);
    // The text tmp already occurs in the file, inside FILTER01=A,*.tmp.
    QTest::keyClicks(value, "tmp");
    submit->click();
    QCOMPARE(value->text(), QString());
    // The first click emptied the field, so this one submits an empty value.
    submit->click();
    QCOMPARE(program.root.Read(kIni), before);
}

void FilterWindowsTest::addFilterInputThatMustNotHurt() {
    Program program;
    auto* add = program.Open<AddFilterWindow>(program.FilterButton("Command4"));
    auto* value = ControlOf<QLineEdit>(add, "Text1");
    auto* submit = ControlOf<QPushButton>(add, "Command1");
    const QString long300 = QString(300, QChar(u'\u00e9'));
    const struct {
        const char* name;
        QString typed;
        // The cases share one program and each adds a line, so the numbers run on from 22 to 26.
        // Inserting, removing or reordering a case shifts the numbers expected after it.
        std::string line; // "" = nothing added
    } cases[] = {
        {"blanks kept", "  a b  ", "FILTER22=A,  a b  "},
        {"equals, comma and backslash", "x=D,y\\z", "FILTER23=A,x=D,y\\z"},
        {"letters beyond ASCII", QString::fromUtf8("r\xc3\xa9sum\xc3\xa9"),
         "FILTER24=A,r\xc3\xa9sum\xc3\xa9"},
        {"300 characters", long300, "FILTER25=A," + long300.toStdString()},
        {"the name of a filter not in the table", "FILTER50", "FILTER26=A,FILTER50"},
    };
    for (const auto& c : cases) {
        value->setText(c.typed);
        submit->click();
        QVERIFY2(program.Filters().back() == c.line, c.name);
    }

    // A line end pasted into the field never splits a line: nothing is added.
    QGuiApplication::clipboard()->setText("*.a\nFILTER99=A,*.*");
    value->clear();
    value->paste();
    submit->click();
    const std::vector<std::string> filters = program.Filters();
    // A line feed written out raw would turn the second half of the paste into a line of its own,
    // beginning with FILTER99.
    QVERIFY(std::none_of(filters.begin(), filters.end(),
                         [](const std::string& f) { return f.starts_with("FILTER99"); }));
    QCOMPARE(value->text(), QString());
    // Whatever the field made of the paste, the file gained at most one
    // whole line.
    QVERIFY(program.Filters().size() <= 28);
}

void FilterWindowsTest::restoreBringsTheInitialFiltersBack() {
    Program program;
    // One added line and one changed letter, so restoring has to drop the first as well as undo
    // the second.
    AddFilterLine(program.root.host(), kIni, "*.abc", true);
    ApplyFilterEntries(program.root.host(), kIni, {"FILTER01=D,*.tmp"});
    // The click itself restores the file; the window only reports it. That is why the file is
    // compared below while the notice is still open.
    program.FilterButton("Command6")->click();
    QWidget* notice = program.main->filterCommands()->openWindow();
    QVERIFY(notice != nullptr);
    QCOMPARE(notice->objectName(), QString("Form7"));
    QCOMPARE(notice->windowTitle(), QString("Filters\\Restore"));
    auto* restored = qobject_cast<FiltersRestoredNotice*>(notice);
    QCOMPARE(ControlOf<QLabel>(restored, "Label1")->text(),
             QString("Initial parameters have been successfuly restored"));
    // Rebuilds the complete file, the three leading lines followed by the filter lines, so the
    // comparison also catches leftovers after the last filter.
    std::string initial = Lines({"[KelvanorEnh]", "INSTALL=X", "WINDIR95=C:\\WINDOWS"});
    for (const std::string& line : InitialFilterLines()) {
        initial += line + "\r\n";
    }
    QCOMPARE(program.root.Read(kIni), initial);
    QPointer<QWidget> watched = notice;
    ControlOf<QPushButton>(restored, "Command1")->click();
    QTRY_VERIFY(watched.isNull());
}

void FilterWindowsTest::missingConfigurationFileOpensNothing() {
    Program program;
    // Removed only after the program has started, so the buttons meet a file that vanished while
    // the main window was running.
    std::filesystem::remove(program.root.HostPath(kIni));
    for (QPushButton* button :
         {program.FilterButton("Command1"), program.FilterButton("Command2"),
          program.FilterButton("Command3"), program.FilterButton("Command5")}) {
        button->click();
        QVERIFY(program.main->filterCommands()->openWindow() == nullptr);
    }
    // Each of the four buttons starts the error program once in place of opening its window.
    QCOMPARE(program.programs.Started(4),
             (std::vector<std::string>{"ERR20.EXE", "ERR20.EXE", "ERR20.EXE", "ERR20.EXE"}));
    // New opens without a probe, and adding to a missing file writes nothing.
    auto* add = program.Open<AddFilterWindow>(program.FilterButton("Command4"));
    QVERIFY(add != nullptr);
    ControlOf<QLineEdit>(add, "Text1")->setText("*.new");
    ControlOf<QPushButton>(add, "Command1")->click();
    QVERIFY(!program.root.Exists(kIni));
    // Restore writes a new file.
    program.FilterButton("Command6")->click();
    QCOMPARE(program.Filters(), InitialFilterLines());
}

void FilterWindowsTest::outsideChangesSurviveTheWindowsCommands() {
    Program program;
    const platform::Host& host = program.root.host();

    // Another program adds a filter while the remove window is open.
    auto* remove = program.Open<FilterListWindow>(program.FilterButton("Command5"));
    // The remove window filled its list before this line was written, so the list does not contain
    // FILTER22. Writing the list back as a whole would lose it.
    AddFilterLine(host, kIni, "*.outside", true);
    Select(ControlOf<PathListBox>(remove, "List1"), "FILTER02=A,~*.*");
    ControlOf<QPushButton>(remove, "Command1")->click();
    std::vector<std::string> filters = program.Filters();
    QVERIFY(std::find(filters.begin(), filters.end(), "FILTER22=A,*.outside") != filters.end());
    QVERIFY(std::find(filters.begin(), filters.end(), "FILTER02=A,~*.*") == filters.end());
    // 22 initial lines, one added from outside and one removed.
    QCOMPARE(filters.size(), size_t(22));

    // Another program changes a line while the activate window is open: the
    // command writes only the entry it changed.
    auto* activate = program.Open<FilterListWindow>(program.FilterButton("Command2"));
    // The open window still holds the earlier FILTER10 line, so this value survives only if the
    // command leaves entries other than FILTER09 alone.
    ApplyFilterEntries(host, kIni, {"FILTER10=D,*.older"});
    Select(ControlOf<PathListBox>(activate, "List1"), "FILTER09=D,today");
    ControlOf<QPushButton>(activate, "Command1")->click();
    filters = program.Filters();
    QVERIFY(std::find(filters.begin(), filters.end(), "FILTER10=D,*.older") != filters.end());
    QVERIFY(std::find(filters.begin(), filters.end(), "FILTER09=A,today") != filters.end());

    // A value that is not UTF-8 keeps its bytes: in the file and in the list.
    ApplyFilterEntries(host, kIni, {"FILTER11=D,caf\xE9*.*"});
    activate = program.Open<FilterListWindow>(program.FilterButton("Command2"));
    auto* list = ControlOf<PathListBox>(activate, "List1");
    // The row is looked up by its bytes, because text converted to a QString need not preserve an
    // invalid byte.
    const int row = PathRow(list, "FILTER11=D,caf\xE9*.*");
    QVERIFY(row >= 0);
    list->setCurrentRow(row);
    ControlOf<QPushButton>(activate, "Command1")->click();
    filters = program.Filters();
    QVERIFY(std::find(filters.begin(), filters.end(), "FILTER11=A,caf\xE9*.*") != filters.end());
    QCOMPARE(list->Path(row), std::string("FILTER11=A,caf\xE9*.*"));

    // The file deleted meanwhile: nothing is written.
    ControlOf<PathListBox>(activate, "List1")->setCurrentRow(0);
    std::filesystem::remove(program.root.HostPath(kIni));
    ControlOf<QPushButton>(activate, "Command1")->click();
    QVERIFY(!program.root.Exists(kIni));

    // The file made read-only meanwhile: it keeps its bytes.
    program.FilterButton("Command6")->click();
    // Restore has to come first, as the file was deleted above and a list window does not open
    // without it. The window is then opened while the file can still be written.
    auto* deactivate = program.Open<FilterListWindow>(program.FilterButton("Command3"));
    const std::string before = program.root.Read(kIni);
    std::filesystem::permissions(program.root.HostPath(kIni), std::filesystem::perms(0444));
    ControlOf<PathListBox>(deactivate, "List1")->setCurrentRow(0);
    ControlOf<QPushButton>(deactivate, "Command1")->click();
    QCOMPARE(program.root.Read(kIni), before);
}

void FilterWindowsTest::windowsCloseWhenTheMainWindowIsActivated() {
    Program program;
    // The main window has to be active at the start, since the test is about activation moving
    // away from it and back.
    QVERIFY(QTest::qWaitForWindowActive(program.main.get()));
    // One button for each kind of window: display, list, add and the restore notice.
    for (QPushButton* button :
         {program.FilterButton("Command1"), program.FilterButton("Command2"),
          program.FilterButton("Command4"), program.FilterButton("Command6")}) {
        button->click();
        QPointer<QWidget> window = program.main->filterCommands()->openWindow();
        QVERIFY(window != nullptr);
        // Without this wait the main window could still be the active one, and activating it would
        // then change nothing and close nothing.
        QVERIFY(QTest::qWaitForWindowActive(window.data()));
        program.main->activateWindow();
        QTRY_VERIFY(window.isNull());
    }
    // Opening another window replaces the one open: one at a time.
    program.FilterButton("Command1")->click();
    // Held in a QPointer because the next click destroys this window; a plain pointer would dangle
    // and could not show that it is gone.
    QPointer<QWidget> first = program.main->filterCommands()->openWindow();
    program.FilterButton("Command5")->click();
    QTRY_VERIFY(first.isNull());
    QCOMPARE(program.main->filterCommands()->openWindow()->objectName(), QString("Form6"));
}

QTEST_MAIN(FilterWindowsTest)
#include "FilterWindowsTest.moc"
