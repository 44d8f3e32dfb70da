// SPDX-License-Identifier: GPL-3.0-or-later
// The windows without a mouse: the Tab chain of the main, results and Safe
// Area windows reaches every picture button in reading order, Space and Enter
// click them, accessibility tools see each as a named push button they can
// press, every control has a name, and Escape closes the side windows. In
// every window Enter presses the caption button that has the focus, Escape
// the window's Exit and F1 its help picture or "?" button.
#include "app/MainWindow.h"
#include "app/StartupWindows.h"
#include "core/InstallLayout.h"
#include "filters/ExclusionWindow.h"
#include "filters/FilterWindows.h"
#include "results/ResultsWindow.h"
#include "safearea/SafeAreaWindow.h"
#include "scan/ScanNowWindow.h"
#include "services/AboutWindow.h"
#include "services/PictureButton.h"
#include "support/StartedProgram.h"
#include "support/TempRoot.h"
#include "uninstall/UninstallWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace kelvanor;
using kelvanor::test::kMainWindowConfig;
using kelvanor::test::StartedProgram;
using kelvanor::test::TempRoot;

namespace {

// The three windows with picture buttons, each on a root of its own.
struct Windows {
    StartedProgram start{StartedProgram::Loaded(&kMainWindowConfig)};
    MainWindow* main = start.main.get();
    std::unique_ptr<ResultsWindow> results;
    std::unique_ptr<SafeAreaWindow> safeArea;

    Windows() {
        results = std::make_unique<ResultsWindow>(start.root.host());
        safeArea = std::make_unique<SafeAreaWindow>(start.root.host());
    }

    // Pairs each window with the name that failure messages print.
    std::vector<std::pair<const char*, QWidget*>> All() const {
        return {{"main window", main},
                {"results window", results.get()},
                {"Safe Area window", safeArea.get()}};
    }
};

// The controls Tab visits in `window`, from its first one, in order.
std::vector<QWidget*> TabChain(QWidget* window) {
    std::vector<QWidget*> chain;
    // The focus chain is a ring through the window itself and also holds widgets that Tab passes
    // over, so the walk ends on coming back to the window and the test below filters.
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        // isVisibleTo() asks whether the control would show if the window did, so the chain can be
        // read without showing the window. The focus policy is a set of bits: StrongFocus contains
        // TabFocus, ClickFocus does not.
        if (w->window() == window && w->isVisibleTo(window) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) != 0) {
            chain.push_back(w);
        }
    }
    return chain;
}

// Top to bottom, then left to right, as the window shows them.
bool ReadsBefore(QWidget* window, const QWidget* a, const QWidget* b) {
    // Positions are taken in window coordinates, since controls may have different parents.
    const QPoint pa = a->mapTo(window, QPoint(0, 0));
    const QPoint pb = b->mapTo(window, QPoint(0, 0));
    // The height decides first, to the pixel: a control at (200, 10) comes before one at (5, 11),
    // so buttons of one row must share the same top. Two controls at the same point come before
    // neither, which is_sorted needs.
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
}

// A control without an accessible interface yields an empty name, so Nameless() reports it like
// one whose name is blank.
QString AccessibleName(QWidget* control) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// The controls of `window` that a user operates and a screen reader cannot
// name: buttons, boxes, lists, sliders and fields.
QStringList Nameless(QWidget* window) {
    QStringList nameless;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        // One match is enough; plain labels and frames match none and are passed over.
        const bool operated = qobject_cast<QAbstractButton*>(control) != nullptr ||
                              qobject_cast<QComboBox*>(control) != nullptr ||
                              qobject_cast<QAbstractItemView*>(control) != nullptr ||
                              qobject_cast<QAbstractSlider*>(control) != nullptr ||
                              qobject_cast<QLineEdit*>(control) != nullptr ||
                              qobject_cast<QPlainTextEdit*>(control) != nullptr ||
                              qobject_cast<PictureButton*>(control) != nullptr;
        // Scroll bars belong to their lists, the field of a box to the box.
        if (operated && control->isVisibleTo(window) &&
            qobject_cast<QAbstractItemView*>(control->parentWidget()) == nullptr &&
            qobject_cast<QComboBox*>(control->parentWidget()) == nullptr &&
            !control->inherits("QScrollBar") && AccessibleName(control).trimmed().isEmpty()) {
            // Object name and class together let a failure message point at the control.
            nameless << control->objectName() + " (" + control->metaObject()->className() + ")";
        }
    }
    return nameless;
}

// Every window of the program that has caption buttons or keys of its own,
// each with the names of the buttons Escape and F1 press ("" where the key
// does nothing, "close" where Escape closes a window without an Exit).
struct KeyedWindow {
    const char* what;
    QWidget* window;
    const char* exit;
    const char* help;
};

struct AllWindows {
    Windows three;
    MainWindowState state;
    std::vector<std::unique_ptr<QWidget>> owned;
    std::vector<KeyedWindow> all;

    AllWindows() {
        const platform::Host& host = three.start.root.host();
        state.iniPath = std::string(layout::kIniPath);
        auto add = [this](const char* what, QWidget* window, const char* exit, const char* help) {
            window->setAttribute(Qt::WA_DeleteOnClose, false);
            owned.emplace_back(window);
            all.push_back({what, window, exit, help});
        };
        all.push_back({"main window", three.main, "", "Image4"});
        all.push_back({"results window", three.results.get(), "Image7", "Image6"});
        all.push_back({"Safe Area window", three.safeArea.get(), "Command6", "Image1"});
        for (const KeyedWindow& keyed : all) {
            keyed.window->setAttribute(Qt::WA_DeleteOnClose, false);
        }
        add("Scan Now window", new ScanNowWindow(*three.main), "Command3", "Command2");
        add("about", new AboutWindow(nullptr), "Command1", "");
        add("filter display", new FilterDisplayWindow(host, nullptr), "Command1", "Command2");
        add("filter list",
            new FilterListWindow(host, state.iniPath, FilterListKind::Deactivate, nullptr), "close",
            "Command2");
        add("new filter", new AddFilterWindow(host, state.iniPath, nullptr), "close", "Command2");
        add("filters restored", new FiltersRestoredNotice(nullptr), "Command1", "");
        add("exclude", new ExclusionWindow(host, state.excludeFlags, nullptr), "Command1",
            "Command4");
        add("install notice", new InstallNotice(host), "", "");
        add("uninstall", new UninstallWindow(host), "", "");
    }
};

// A push button or a picture button of a window by its name, its own
// command taken away: a test of the keys alone.
QWidget* QuietButton(QWidget* window, const char* name) {
    auto* button = window->findChild<QWidget*>(QString::fromLatin1(name));
    if (button != nullptr) {
        button->disconnect(button, nullptr, nullptr, nullptr);
    }
    return button;
}

// Counts the clicks of a push button or a picture button.
std::unique_ptr<QSignalSpy> ClicksOf(QWidget* button) {
    if (auto* picture = qobject_cast<PictureButton*>(button)) {
        return std::make_unique<QSignalSpy>(picture, &PictureButton::clicked);
    }
    return std::make_unique<QSignalSpy>(qobject_cast<QAbstractButton*>(button),
                                        &QAbstractButton::clicked);
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tabReachesEveryPictureButtonInReadingOrder();
    void spaceAndEnterClickAPictureButtonOnRelease();
    void pictureButtonsArePushButtonsToAccessibilityTools();
    void everyControlHasAnAccessibleName();
    void theSideWindowsAreNamedAndEscapeClosesThem();
    void enterPressesTheFocusedCaptionButtonInEveryWindow();
    void escapeAndF1PressTheExitAndTheHelpOfEveryWindow();
};

// Filters the Tab chain down to picture buttons, then checks that none is missing before checking
// their order.
void KeyboardTest::tabReachesEveryPictureButtonInReadingOrder() {
    Windows windows;
    for (const auto& [what, window] : windows.All()) {
        const std::vector<QWidget*> chain = TabChain(window);
        std::vector<QWidget*> pictures;
        std::copy_if(chain.begin(), chain.end(), std::back_inserter(pictures),
                     [](QWidget* w) { return qobject_cast<PictureButton*>(w) != nullptr; });
        const QList<PictureButton*> all = window->findChildren<PictureButton*>();
        // Without this, a window that lost its picture buttons would pass: zero equals zero and an
        // empty list is sorted.
        QVERIFY2(!all.isEmpty(), what);
        // The chain visits a widget once, so equal counts mean that every picture button is in it.
        // findChildren() also returns hidden and disabled ones, and such a button would fail here.
        QCOMPARE(pictures.size(), static_cast<std::size_t>(all.size()));
        QVERIFY2(
            std::is_sorted(pictures.begin(), pictures.end(),
                           [window](QWidget* a, QWidget* b) { return ReadsBefore(window, a, b); }),
            what);
    }
}

void KeyboardTest::spaceAndEnterClickAPictureButtonOnRelease() {
    Windows windows;
    for (const auto& [what, window] : windows.All()) {
        for (PictureButton* picture : window->findChildren<PictureButton*>()) {
            // A test of the keys alone: the command behind the picture stays out.
            picture->disconnect(SIGNAL(clicked()));
            // Made after the disconnect, which drops every receiver of the signal and would cut
            // off the spy too.
            QSignalSpy clicks(picture, &PictureButton::clicked);
            // Return is the main key and Enter the one on the keypad; Qt reports them as different
            // keys.
            for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
                const int before = static_cast<int>(clicks.count());
                QTest::keyPress(picture, key);
                QCOMPARE(clicks.count(), before); // held down: pressed, not clicked
                QTest::keyRelease(picture, key);
                QCOMPARE(clicks.count(), before + 1);
            }
            // Other keys do nothing.
            QTest::keyClick(picture, Qt::Key_A);
            // Space counts only when Control is not held.
            QTest::keyClick(picture, Qt::Key_Space, Qt::ControlModifier);
            // One click each from Space, Return and Enter, and none from the two keys just tried.
            QCOMPARE(clicks.count(), 3);
            Q_UNUSED(what);
        }
    }
}

// Presses each button through the interface a screen reader uses, without any mouse or key event.
void KeyboardTest::pictureButtonsArePushButtonsToAccessibilityTools() {
    Windows windows;
    for (const auto& [what, window] : windows.All()) {
        for (PictureButton* picture : window->findChildren<PictureButton*>()) {
            // Kept in a variable so that the text lives as long as the checks that take its
            // constData().
            const QByteArray name = QByteArray(what) + " " + picture->objectName().toLatin1();
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(picture);
            // A failed check returns from the test, so the lines after it can use the pointer.
            QVERIFY2(face != nullptr, name.constData());
            QCOMPARE(face->role(), QAccessible::Button);
            QVERIFY2(!face->text(QAccessible::Name).isEmpty(), name.constData());
            QVERIFY2(face->state().focusable, name.constData());
            QAccessibleActionInterface* actions = face->actionInterface();
            QVERIFY2(actions != nullptr, name.constData());
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            picture->disconnect(SIGNAL(clicked()));
            QSignalSpy clicks(picture, &PictureButton::clicked);
            actions->doAction(QAccessibleActionInterface::pressAction());
            // Read straight after doAction(), so the click has to come before that call returns,
            // and exactly once.
            QCOMPARE(clicks.count(), 1);
        }
    }
    // Named by what they do.
    QCOMPARE(AccessibleName(windows.main->findChild<QWidget*>("Image8")),
             QString("Start scanning"));
    QCOMPARE(AccessibleName(windows.results->findChild<QWidget*>("Image2")), QString("Clean All"));
}

void KeyboardTest::everyControlHasAnAccessibleName() {
    Windows windows;
    for (const auto& [what, window] : windows.All()) {
        const QStringList nameless = Nameless(window);
        // Joined into one message, so a single run names all the controls that lack a name in this
        // window.
        QVERIFY2(nameless.isEmpty(), qPrintable(QString(what) + ": " + nameless.join(", ")));
    }
}

void KeyboardTest::theSideWindowsAreNamedAndEscapeClosesThem() {
    TempRoot root;
    // Written before any window is made, as several of them are given this root's host and the
    // path of this file.
    root.Write(layout::kIniPath, kMainWindowConfig);
    MainWindowState state;
    state.iniPath = std::string(layout::kIniPath);
    // Holds functions rather than windows, so that one window at a time is made, checked and
    // deleted. They capture root and state by reference, which therefore have to outlive the loop.
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> windows = {
        {"filter display", [&] { return new FilterDisplayWindow(root.host(), nullptr); }},
        {"filter list",
         [&] {
             return new FilterListWindow(root.host(), state.iniPath, FilterListKind::Activate,
                                         nullptr);
         }},
        {"new filter", [&] { return new AddFilterWindow(root.host(), state.iniPath, nullptr); }},
        {"filters restored", [&] { return new FiltersRestoredNotice(nullptr); }},
        {"exclude", [&] { return new ExclusionWindow(root.host(), state.excludeFlags, nullptr); }},
        {"about", [] { return new AboutWindow(nullptr); }},
    };
    for (const auto& [what, make] : windows) {
        QWidget* window = make();
        // Escape may close the window at once; were it deleted on closing, the visibility check
        // would read a dead object and the delete below would free it twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        // Waits until the window system has really put the window on screen, so Escape meets an
        // open window.
        QVERIFY2(QTest::qWaitForWindowExposed(window), what);
        const QStringList nameless = Nameless(window);
        QVERIFY2(nameless.isEmpty(), qPrintable(QString(what) + ": " + nameless.join(", ")));
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY2(!window->isVisible(), what);
        // Made without a parent, so nothing else deletes it.
        delete window;
    }
}

void KeyboardTest::enterPressesTheFocusedCaptionButtonInEveryWindow() {
    AllWindows windows;
    for (const KeyedWindow& keyed : windows.all) {
        QWidget* window = keyed.window;
        window->show();
        QVERIFY2(QTest::qWaitForWindowExposed(window), keyed.what);
        int buttons = 0;
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (!button->isVisible() || !button->isEnabled()) {
                continue;
            }
            const QByteArray name = QByteArray(keyed.what) + " " + button->objectName().toLatin1();
            QuietButton(window, button->objectName().toLatin1().constData());
            const auto clicks = ClicksOf(button);
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);
            QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
            QVERIFY2(clicks->count() == 2, name.constData());
            // With a modifier, Enter is another key.
            QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
            QTest::keyClick(button, Qt::Key_Return, Qt::AltModifier);
            QVERIFY2(clicks->count() == 2, name.constData());
            ++buttons;
        }
        QVERIFY2(buttons > 0, keyed.what);
        window->hide();
    }

    // The uninstall window asks with the focus on "No": an Enter pressed
    // before a look at the question keeps the program.
    const UninstallWindow uninstall(windows.three.start.root.host());
    QVERIFY(uninstall.focusWidget() != nullptr);
    QCOMPARE(uninstall.focusWidget()->objectName(), QString("Command2"));

    // Enter with the focus on a control that is no caption button presses
    // no button of the window.
    MainWindow* main = windows.three.main;
    main->show();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QPushButton* button : main->findChildren<QPushButton*>()) {
        QuietButton(main, button->objectName().toLatin1().constData());
        spies.push_back(ClicksOf(button));
    }
    auto* box = main->findChild<QCheckBox*>("Check1");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    for (const auto& spy : spies) {
        QCOMPARE(spy->count(), 0);
    }
}

void KeyboardTest::escapeAndF1PressTheExitAndTheHelpOfEveryWindow() {
    AllWindows windows;
    for (const KeyedWindow& keyed : windows.all) {
        QWidget* window = keyed.window;
        window->show();
        QVERIFY2(QTest::qWaitForWindowExposed(window), keyed.what);
        // The focus on the window's first control (a caption button, a list,
        // a field): the keys it passes over are the window's.
        const std::vector<QWidget*> chain = TabChain(window);
        QVERIFY2(!chain.empty(), keyed.what);
        QWidget* focus = chain.front();
        focus->setFocus();

        // F1 presses the help button, as a click on it does; nothing else.
        if (*keyed.help != '\0') {
            QWidget* help = QuietButton(window, keyed.help);
            QVERIFY2(help != nullptr, keyed.what);
            const auto clicks = ClicksOf(help);
            QTest::keyClick(focus, Qt::Key_F1);
            QVERIFY2(clicks->count() == 1, keyed.what);
            QTest::keyClick(focus, Qt::Key_F1, Qt::ShiftModifier);
            QVERIFY2(clicks->count() == 1, keyed.what);
        }
        QVERIFY2(window->isVisible(), keyed.what);

        // Escape presses the Exit, which closes the window.
        const std::string exit = keyed.exit;
        std::unique_ptr<QSignalSpy> exits;
        if (!exit.empty() && exit != "close") {
            exits = ClicksOf(window->findChild<QWidget*>(QString::fromStdString(exit)));
        }
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY2(window->isVisible() == exit.empty(), keyed.what);
        if (exits) {
            QVERIFY2(exits->count() == 1, keyed.what);
        }
        window->hide();
    }
}

// Supplies main(), with the application object that widgets need. The include after it brings in
// the meta-object code of a Q_OBJECT class defined in a source file.
QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
