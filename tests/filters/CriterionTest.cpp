// SPDX-License-Identifier: GPL-3.0-or-later
// The age criterion group and the exclusion window of the main window, and a
// scan that reads what they and the add-filter window set.
#include "app/MainWindow.h"
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "filters/ExclusionWindow.h"
#include "filters/FilterCommands.h"
#include "filters/FilterWindows.h"
#include "platform/FileSystem.h"
#include "scan/ScanNowWindow.h"
#include "services/PathListBox.h"
#include "services/PictureButton.h"
#include "support/ControlOf.h"
#include "support/RecordingPrograms.h"
#include "support/StartedProgram.h"
#include "support/TempRoot.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace kelvanor;
using kelvanor::test::ControlOf;
using kelvanor::test::Lines;
using kelvanor::test::RecordingPrograms;
using kelvanor::test::TempRoot;

namespace {

struct Program : test::StartedProgram {
    ExclusionWindow* OpenExclusions() {
        ControlOf<QPushButton>(main.get(), "Command11")->click();
        return main->exclusionWindow();
    }
};

// The controls of the age criterion group, found by their names.
struct CriterionGroup {
    explicit CriterionGroup(const MainWindow& w)
        : includeFiles(ControlOf<QCheckBox>(&w, "Check2")),
          exclude(ControlOf<QPushButton>(&w, "Command11")),
          dateKind(ControlOf<QComboBox>(&w, "Combo1")),
          comparison(ControlOf<QComboBox>(&w, "Combo2")), days(ControlOf<QSlider>(&w, "Slider1")),
          dayLess(ControlOf<QPushButton>(&w, "Command7")),
          dayMore(ControlOf<QPushButton>(&w, "Command12")),
          daysBox(ControlOf<QLabel>(&w, "Label7")), daysUnit(ControlOf<QLabel>(&w, "Label4")) {}

    QCheckBox* includeFiles; // "Include files ..."
    QPushButton* exclude;    // "Exclude"
    QComboBox* dateKind;
    QComboBox* comparison;
    QSlider* days;
    QPushButton* dayLess; // "<"
    QPushButton* dayMore; // ">"
    QLabel* daysBox;
    QLabel* daysUnit; // "day(s)"

    // The controls of the group other than "Include files ...".
    std::vector<QWidget*> Group() const {
        return {exclude, dateKind, comparison, days, daysBox, daysUnit, dayLess, dayMore};
    }
};

bool AllEnabled(const MainWindow& w, bool enabled) {
    for (QWidget* control : CriterionGroup(w).Group()) {
        if (control->isEnabled() != enabled) {
            return false;
        }
    }
    return true;
}

// Box `index` of the exclusion window, Check1 to Check34.
QCheckBox* ExclusionBox(const ExclusionWindow* window, int index) {
    return ControlOf<QCheckBox>(window, ("Check" + QByteArray::number(index)).constData());
}

std::vector<int> CheckedIndexes(const ExclusionWindow* window) {
    std::vector<int> checked;
    for (int index = 1; index <= 34; ++index) {
        if (ExclusionBox(window, index)->isChecked()) {
            checked.push_back(index);
        }
    }
    return checked;
}

// Sets a file's access and modification times to `days` days ago.
void Age(const TempRoot& root, std::string_view drivePath, int days) {
    const std::time_t when = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    if (utimensat(AT_FDCWD, root.HostPath(drivePath).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        qFatal("utimensat failed");
    }
}

// Chooses an entry of a box as the user does: opens its list and clicks the
// entry. False when the list did not show.
bool ChooseFromList(QComboBox* box, int index) {
    box->showPopup();
    QAbstractItemView* list = box->view();
    if (!QTest::qWaitFor([list] { return list->isVisible(); })) {
        return false;
    }
    const QPoint at = list->visualRect(list->model()->index(index, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    return QTest::qWaitFor([list] { return !list->isVisible(); });
}

// Types into the comparison's field, the box's own (which holds the focus)
// or the field itself, over its whole text, and confirms the text with
// Enter or by moving the focus on.
void TypeIntoComparison(MainWindow& w, const QString& text, bool intoTheField, bool enter) {
    const CriterionGroup c(w);
    QWidget* target = intoTheField ? static_cast<QWidget*>(c.comparison->lineEdit())
                                   : static_cast<QWidget*>(c.comparison);
    c.comparison->setFocus();
    c.comparison->lineEdit()->selectAll();
    QTest::keyClicks(target, text);
    if (enter) {
        QTest::keyClick(target, Qt::Key_Return);
    } else {
        c.days->setFocus();
    }
}

// Activates the filter "*.*" through the activate-filter window.
void ActivateAllFiles(MainWindow& w) {
    ControlOf<QPushButton>(&w, "Command2")->click();
    auto* activate = qobject_cast<FilterListWindow*>(w.filterCommands()->openWindow());
    ControlOf<PathListBox>(activate, "List1")->setCurrentRow(0); // FILTER00=D,*.*
    ControlOf<QPushButton>(activate, "Command1")->click();
}

// Runs a complete scan of drive D through the Scan Now window.
bool ScanDriveD(MainWindow& w) {
    auto* drives = ControlOf<QComboBox>(&w, "Drive1");
    drives->setCurrentIndex(drives->findText("d:", Qt::MatchStartsWith));
    QTest::mouseClick(ControlOf<PictureButton>(&w, "Image8"), Qt::LeftButton);
    ScanNowWindow* scanNow = w.scanNowWindow();
    if (scanNow == nullptr) {
        return false;
    }
    QSignalSpy finished(scanNow, &ScanNowWindow::scanFinished);
    ControlOf<QPushButton>(scanNow, "Command1")->click();
    return finished.wait(20000);
}

// The found list's paths in name order (the walk lists in directory order).
QStringList FoundPaths(const TempRoot& root) {
    QStringList paths =
        QString::fromStdString(root.Read(layout::kFoundList)).split("\r\n", Qt::SkipEmptyParts);
    paths.sort();
    return paths;
}

} // namespace

class CriterionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsOffWithTheGroupDisabled();
    void switchingOnStartsFrom180AndOffShowsStars();
    void stepButtonsKeepTheSliderWithinItsRange();
    void listsKeepTheirChoiceAndTypedTextChangesNothing();
    void exclusionFlagsChangeAtOnceAndLiveOnlyInTheRun();
    void scanReadsFiltersExclusionsAndCriterion();
    void typedTextLeavesTheChosenComparison_data();
    void typedTextLeavesTheChosenComparison();
    void theNextScanFollowsTheChosenComparisonNotTheTypedOne();
};

void CriterionTest::startsOffWithTheGroupDisabled() {
    Program program;
    MainWindow& w = *program.main;
    const CriterionGroup c(w);
    QVERIFY(!c.includeFiles->isChecked());
    QVERIFY(c.includeFiles->isEnabled());
    QCOMPARE(c.daysBox->text(), QString("***"));
    QVERIFY(AllEnabled(w, false));
    QCOMPARE(c.days->minimum(), 0);
    QCOMPARE(c.days->maximum(), 360);
    QCOMPARE(c.days->pageStep(), 30);
    QCOMPARE(c.days->tickInterval(), 30);
    QCOMPARE(c.dateKind->count(), 3);
    QCOMPARE(c.comparison->itemText(2), QString(" >  X day(s)"));
    QVERIFY(!program.state.dateCriterion.enabled);
}

void CriterionTest::switchingOnStartsFrom180AndOffShowsStars() {
    Program program;
    MainWindow& w = *program.main;
    const CriterionGroup c(w);
    c.includeFiles->click();
    QVERIFY(program.state.dateCriterion.enabled);
    QCOMPARE(c.days->value(), 180);
    QCOMPARE(c.daysBox->text(), QString(" 180"));
    QVERIFY(AllEnabled(w, true));

    // The slider moved by the keys shows its value.
    c.days->setFocus();
    QTest::keyClick(c.days, Qt::Key_Left);
    QCOMPARE(c.daysBox->text(), QString(" 179"));
    c.days->setValue(42);
    QCOMPARE(c.daysBox->text(), QString(" 42"));

    c.includeFiles->click();
    QVERIFY(!program.state.dateCriterion.enabled);
    QCOMPARE(c.days->value(), 0);
    QCOMPARE(c.daysBox->text(), QString("***"));
    QVERIFY(AllEnabled(w, false));

    // On again: 180, not 42.
    c.includeFiles->click();
    QCOMPARE(c.days->value(), 180);
    QCOMPARE(c.daysBox->text(), QString(" 180"));
    // A scan started now takes the criterion as the controls show it.
    const DateCriterion asked = w.ScanRequestFor(ScanMode::Complete).match.dateCriterion;
    QVERIFY(asked.enabled);
    QCOMPARE(asked.days, 180);
}

void CriterionTest::stepButtonsKeepTheSliderWithinItsRange() {
    Program program;
    MainWindow& w = *program.main;
    const CriterionGroup c(w);
    c.includeFiles->click();
    c.dayLess->click();
    QCOMPARE(c.daysBox->text(), QString(" 179"));
    c.dayMore->click();
    c.dayMore->click();
    QCOMPARE(c.daysBox->text(), QString(" 181"));

    c.days->setValue(0);
    c.dayLess->click();
    QCOMPARE(c.days->value(), 0);
    QCOMPARE(c.daysBox->text(), QString(" 0"));
    c.days->setValue(360);
    c.dayMore->click();
    QCOMPARE(c.days->value(), 360);
    QCOMPARE(c.daysBox->text(), QString(" 360"));
}

void CriterionTest::listsKeepTheirChoiceAndTypedTextChangesNothing() {
    Program program;
    MainWindow& w = *program.main;
    const CriterionGroup c(w);
    c.includeFiles->click();
    // A choice made from the list, as the user makes it.
    QVERIFY(ChooseFromList(c.dateKind, 2));
    QVERIFY(ChooseFromList(c.comparison, 2));
    QCOMPARE(program.state.dateCriterion.dateKind, DateKind::Modified);
    QCOMPARE(program.state.dateCriterion.comparison, Comparison::More);

    c.includeFiles->click();
    c.includeFiles->click();
    QCOMPARE(c.dateKind->currentIndex(), 2);
    QCOMPARE(c.comparison->currentIndex(), 2);
    QCOMPARE(program.state.dateCriterion.dateKind, DateKind::Modified);
    QCOMPARE(program.state.dateCriterion.comparison, Comparison::More);

    // Typing into the comparison's field, Enter included, changes nothing
    // and adds no entry.
    c.comparison->lineEdit()->selectAll();
    QTest::keyClicks(c.comparison->lineEdit(), "whatever");
    QTest::keyClick(c.comparison->lineEdit(), Qt::Key_Return);
    QCOMPARE(program.state.dateCriterion.comparison, Comparison::More);
    QCOMPARE(c.comparison->count(), 3);
}

void CriterionTest::exclusionFlagsChangeAtOnceAndLiveOnlyInTheRun() {
    Program program;
    MainWindow& w = *program.main;
    const CriterionGroup c(w);
    QVERIFY(!c.exclude->isEnabled());
    c.includeFiles->click();
    ExclusionWindow* window = program.OpenExclusions();
    QVERIFY(window != nullptr);
    QCOMPARE(window->objectName(), QString("Form8"));
    QCOMPARE(window->windowTitle(), QString("Exclude"));
    QCOMPARE(ControlOf<QLabel>(window, "Label1")->text(), QString("Exclusion List"));
    QCOMPARE(ControlOf<QPushButton>(window, "Command2")->text(), QString("None !"));
    QVERIFY(CheckedIndexes(window).empty());
    // The grid: six rows a column, in table order.
    const struct {
        int index;
        const char* caption;
        int column;
        int row;
    } places[] = {{1, "*.exe", 1, 1},  {6, "*.oca", 1, 6},  {7, "*.ocx", 2, 1},
                  {18, "*.386", 3, 6}, {31, "*.tlb", 6, 1}, {34, "*.zip", 6, 4}};
    for (const auto& p : places) {
        QCheckBox* box = window->findChild<QCheckBox*>("Check" + QString::number(p.index));
        QVERIFY(box != nullptr);
        // It is the window's box of flag `index`: a click sets the flag, a
        // second one clears it again.
        box->click();
        QCOMPARE(program.state.excludeFlags[p.index], true);
        box->click();
        QCOMPARE(program.state.excludeFlags[p.index], false);
        QCOMPARE(box->text(), QString(p.caption));
        QCOMPARE(box->x(), ExclusionBox(window, 1)->x() +
                               (p.column - 1) *
                                   (ExclusionBox(window, 7)->x() - ExclusionBox(window, 1)->x()));
        QCOMPARE(box->y(),
                 ExclusionBox(window, 1)->y() +
                     (p.row - 1) * (ExclusionBox(window, 2)->y() - ExclusionBox(window, 1)->y()));
    }

    ExclusionBox(window, 4)->click(); // *.dll
    QCOMPARE(program.state.excludeFlags[4], true);
    QPointer<ExclusionWindow> watched = window;
    ControlOf<QPushButton>(window, "Command1")->click();
    QTRY_VERIFY(watched.isNull());
    window = program.OpenExclusions();
    QCOMPARE(CheckedIndexes(window), std::vector<int>{4});

    ControlOf<QPushButton>(window, "Command3")->click(); // All
    QCOMPARE(CheckedIndexes(window).size(), size_t(34));
    QCOMPARE(
        std::count(program.state.excludeFlags.begin() + 1, program.state.excludeFlags.end(), true),
        34);
    ControlOf<QPushButton>(window, "Command2")->click(); // None !
    QVERIFY(CheckedIndexes(window).empty());
    QCOMPARE(
        std::count(program.state.excludeFlags.begin(), program.state.excludeFlags.end(), false),
        35);

    // Clicking the main window closes it; the flags stay.
    ExclusionBox(window, 1)->click();
    watched = window;
    QVERIFY(QTest::qWaitForWindowActive(window));
    w.activateWindow();
    QTRY_VERIFY(watched.isNull());
    QCOMPARE(program.state.excludeFlags[1], true);

    // A new start of the program begins with none.
    program.Start();
    ControlOf<QCheckBox>(program.main.get(), "Check2")->click();
    QVERIFY(CheckedIndexes(program.OpenExclusions()).empty());
}

void CriterionTest::scanReadsFiltersExclusionsAndCriterion() {
    Program program;
    auto d = program.root.Drive('D');
    d.File("NEW.XYZ", "x").File("OLD.XYZ", "x").File("SETUP.TMP", "x").File("TOOL.EXE.TMP", "x");
    d.Dir("SUB").File("OLD.TMP", "x");
    Age(program.root, "D:\\OLD.XYZ", 200);
    Age(program.root, "D:\\SUB\\OLD.TMP", 400);
    Age(program.root, "D:\\TOOL.EXE.TMP", 400);
    // A .exe that "*.*" would select, and the exclusion leaves out.
    d.File("GAME.EXE", "x");
    Age(program.root, "D:\\GAME.EXE", 400);
    program.Start();
    MainWindow& w = *program.main;
    const CriterionGroup c(w);

    // A filter added through the add-filter window, "*.*" activated through
    // the activate window.
    ControlOf<QPushButton>(&w, "Command4")->click();
    auto* add = qobject_cast<AddFilterWindow*>(w.filterCommands()->openWindow());
    QTest::keyClicks(ControlOf<QLineEdit>(add, "Text1"), "*.xyz");
    QTest::keyClick(ControlOf<QLineEdit>(add, "Text1"), Qt::Key_Return);
    ControlOf<QPushButton>(&w, "Command2")->click();
    auto* activate = qobject_cast<FilterListWindow*>(w.filterCommands()->openWindow());
    ControlOf<PathListBox>(activate, "List1")->setCurrentRow(0); // FILTER00=D,*.*
    ControlOf<QPushButton>(activate, "Command1")->click();
    QCOMPARE(ReadFilterLines(program.root.host(), layout::kIniPath, FilterStatus::All).front(),
             std::string("FILTER00=A,*.*"));

    // Files modified more than 180 days ago, .exe excluded.
    c.includeFiles->click();
    QVERIFY(ChooseFromList(c.dateKind, 2));
    QVERIFY(ChooseFromList(c.comparison, 2));
    ExclusionWindow* exclusions = program.OpenExclusions();
    ExclusionBox(exclusions, 1)->click();
    exclusions->close();

    auto* drives = ControlOf<QComboBox>(&w, "Drive1");

    drives->setCurrentIndex(drives->findText("d:", Qt::MatchStartsWith));
    QTest::mouseClick(ControlOf<PictureButton>(&w, "Image8"), Qt::LeftButton);
    ScanNowWindow* scanNow = w.scanNowWindow();
    QVERIFY(scanNow != nullptr);
    QSignalSpy finished(scanNow, &ScanNowWindow::scanFinished);
    ControlOf<QPushButton>(scanNow, "Command1")->click();
    QVERIFY(finished.wait(20000));
    QCOMPARE(FoundPaths(program.root),
             QStringList({"D:\\OLD.XYZ", "D:\\SUB\\OLD.TMP", "D:\\TOOL.EXE.TMP"}));

    // Switched off, the criterion and the exclusions no longer apply.
    c.includeFiles->click();
    QTest::mouseClick(ControlOf<PictureButton>(&w, "Image8"), Qt::LeftButton);
    scanNow = w.scanNowWindow();
    QSignalSpy again(scanNow, &ScanNowWindow::scanFinished);
    ControlOf<QPushButton>(scanNow, "Command1")->click();
    QVERIFY(again.wait(20000));
    QCOMPARE(FoundPaths(program.root),
             QStringList({"D:\\GAME.EXE", "D:\\NEW.XYZ", "D:\\OLD.XYZ", "D:\\SETUP.TMP",
                          "D:\\SUB\\OLD.TMP", "D:\\TOOL.EXE.TMP"}));
}

void CriterionTest::typedTextLeavesTheChosenComparison_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("intoTheField");
    QTest::addColumn<bool>("enter");
    const struct {
        const char* what;
        const char* typed;
    } texts[] = {
        {"an entry's text", " =  X day(s)"},
        {"an entry's text in other letters", " <  x DAY(S)"},
        {"a beginning that completes to an entry", " ="},
        {"no entry", "whatever"},
    };
    for (const auto& text : texts) {
        for (const bool intoTheField : {false, true}) {
            for (const bool enter : {true, false}) {
                const QString row = QString("%1, typed into the %2, %3")
                                        .arg(text.what, intoTheField ? "field" : "box",
                                             enter ? "Enter" : "focus moved on");
                QTest::newRow(qPrintable(row)) << QString(text.typed) << intoTheField << enter;
            }
        }
    }
}

void CriterionTest::typedTextLeavesTheChosenComparison() {
    QFETCH(QString, typed);
    QFETCH(bool, intoTheField);
    QFETCH(bool, enter);
    Program program;
    MainWindow& w = *program.main;
    const CriterionGroup c(w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    c.includeFiles->click();
    QVERIFY(ChooseFromList(c.comparison, 2));
    QCOMPARE(program.state.dateCriterion.comparison, Comparison::More);

    TypeIntoComparison(w, typed, intoTheField, enter);
    QCOMPARE(program.state.dateCriterion.comparison, Comparison::More);
    // The box shows the comparison that applies, and gained no entry.
    QCOMPARE(c.comparison->currentIndex(), 2);
    QCOMPARE(c.comparison->count(), 3);

    // A choice made afterwards counts, from the list and with the arrow keys.
    QVERIFY(ChooseFromList(c.comparison, 1));
    QCOMPARE(program.state.dateCriterion.comparison, Comparison::Equal);
    c.comparison->setFocus();
    QTest::keyClick(c.comparison, Qt::Key_Up);
    QCOMPARE(c.comparison->currentIndex(), 0);
    QCOMPARE(program.state.dateCriterion.comparison, Comparison::Less);
}

void CriterionTest::theNextScanFollowsTheChosenComparisonNotTheTypedOne() {
    Program program;
    program.root.Drive('D').File("NEW.XYZ", "x").File("OLD.XYZ", "x");
    Age(program.root, "D:\\NEW.XYZ", 10);
    Age(program.root, "D:\\OLD.XYZ", 200);
    program.Start();
    MainWindow& w = *program.main;
    const CriterionGroup c(w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    ActivateAllFiles(w);

    // Files modified more than 180 days ago, chosen from the lists; then
    // "less than" typed over the comparison, by a beginning that completes
    // to it, and confirmed.
    c.includeFiles->click();
    QVERIFY(ChooseFromList(c.dateKind, 2));
    QVERIFY(ChooseFromList(c.comparison, 2));
    TypeIntoComparison(w, " <", false, true);
    QVERIFY(ScanDriveD(w));
    QCOMPARE(FoundPaths(program.root), QStringList({"D:\\OLD.XYZ"}));
}

QTEST_MAIN(CriterionTest)
#include "CriterionTest.moc"
