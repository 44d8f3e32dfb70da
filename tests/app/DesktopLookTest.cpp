// SPDX-License-Identifier: GPL-3.0-or-later
// How the windows meet the desktop's settings: a larger font, a dark palette,
// screen readers, and the names docks know them by.
#include "app/MainWindow.h"
#include "app/StartupWindows.h"
#include "core/InstallLayout.h"
#include "filters/FilterCommands.h"
#include "results/ResultsWindow.h"
#include "safearea/SafeAreaWindow.h"
#include "scan/ScanNowWindow.h"
#include "services/AboutWindow.h"
#include "services/Controls.h"
#include "services/PictureButton.h"
#include "services/ProgramIdentity.h"
#include "services/Twips.h"
#include "support/ControlOf.h"
#include "support/StartedProgram.h"
#include "support/TestDesktop.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

namespace kelvanor {

using test::ControlOf;

namespace {

// The desktop's general font at `points`, with its theme's fonts for
// classes of controls (`classPoints`, 0 for none), given to the program as
// at its start, for as long as the object lives; then the stock desktop's.
class DesktopFont {
public:
    DesktopFont(double points, double classPoints) {
        if (classPoints > 0) {
            QFont themed("DejaVu Serif");
            themed.setPointSizeF(classPoints);
            for (const char* kind : {"QPushButton", "QLabel", "QCheckBox", "QRadioButton",
                                     "QGroupBox", "QComboBox", "QAbstractItemView", "QListView"}) {
                QApplication::setFont(themed, kind);
            }
        }
        SetUpProgramFont(Points(points));
    }
    ~DesktopFont() { SetUpProgramFont(Points(kStockDesktopPoints)); }

private:
    static QFont Points(double points) {
        QFont font("Sans Serif");
        font.setPointSizeF(points);
        return font;
    }
};

// Whether `text` in `font` fits a box of `room`: each of its lines as wide
// as the box at most, and the lines inside its height, the descenders of the
// last one aside (a word-wrapped text wraps first).
bool Fits(const QFont& font, const QString& text, QSize room, bool wrap) {
    const QFontMetrics metrics(font);
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, wrap ? room.width() : 100000, 100000),
                             Qt::AlignLeft | Qt::AlignTop | (wrap ? Qt::TextWordWrap : 0), text);
    return needed.width() <= room.width() && needed.height() - metrics.descent() <= room.height();
}

// The controls of a window whose text does not fit the room the control
// gives it, as "Name: text".
QStringList ClippedTexts(QWidget* window) {
    QStringList clipped;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(window) || control->objectName().isEmpty()) {
            continue;
        }
        QString text;
        QSize room;
        bool wrap = false;
        QStyle* style = control->style();
        if (auto* label = qobject_cast<QLabel*>(control)) {
            if (!label->pixmap().isNull() || label->textFormat() == Qt::RichText) {
                continue;
            }
            text = label->text();
            room = label->contentsRect().size();
            wrap = label->wordWrap();
        } else if (auto* option = qobject_cast<QAbstractButton*>(control);
                   option != nullptr && (qobject_cast<QCheckBox*>(control) != nullptr ||
                                         qobject_cast<QRadioButton*>(control) != nullptr)) {
            text = option->text();
            const int indicator =
                style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, option) +
                style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, option);
            room = QSize(option->width() - indicator, option->height());
            wrap = qobject_cast<WrappingOption*>(control) != nullptr;
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            text = button->text();
            const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            room = QSize(button->width() - margin, button->height());
        } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
            text = frame->title();
            room = QSize(frame->width() - 2 * Twips(120), frame->height());
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            text = combo->currentText();
            const int arrow = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo);
            room = QSize(combo->width() - arrow - 8, combo->height());
        }
        text.remove(QLatin1Char('&'));
        if (!text.isEmpty() && !Fits(control->font(), text, room, wrap)) {
            clipped << control->objectName() + ": " + text;
        }
    }
    return clipped;
}

QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    dark.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    return dark;
}

} // namespace

class DesktopLookTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void theProgramsDocumentsOpenWithTheDesktopsProgramsForTheirTypes();
    void theWindowFontFollowsTheDesktopsFont();
    void everyTextFitsWithALargerFont();
    void titlesAndLinksReadOnADarkPalette();
    void readableColorKeepsWhatReadsAndMendsWhatDoesNot();
    void screenReadersSeeFramesDialogsAndWhatTheControlsShow();
    void theWindowsNameTheirMenuEntry();

private:
    std::unique_ptr<test::TestDesktop> desktop_;
};

// The desktop's programs for HTML and text, and its opener, note what they
// were asked to open, each under its own name.
void DesktopLookTest::initTestCase() {
    desktop_ = std::make_unique<test::TestDesktop>();
    const std::string bin = desktop_->path() + "/bin";
    std::filesystem::create_directories(bin);
    for (const char* program : {"browser", "viewer", "xdg-open"}) {
        const std::string script = bin + "/" + program;
        std::ofstream(script) << "#!/bin/sh\necho \"$(basename \"$0\") $1\" >> '"
                              << desktop_->path() << "/opened.log'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    desktop_->AddProgram("browser.desktop", "\"" + bin + "/browser\" %u");
    desktop_->AddProgram("viewer.desktop", "\"" + bin + "/viewer\" %f");
    desktop_->SetTypes("text/html=browser.desktop;\ntext/plain=viewer.desktop;\n");
    qputenv("PATH", QByteArray::fromStdString(bin) + ":" + qgetenv("PATH"));
}

void DesktopLookTest::theProgramsDocumentsOpenWithTheDesktopsProgramsForTheirTypes() {
    test::StartedProgram program(test::StartedProgram::Loaded(&test::kMainWindowConfig));
    const auto path = [&program](std::string_view document) {
        return *program.root.host().HostPath(document);
    };
    const std::string log = desktop_->path() + "/opened.log";
    auto opened = [&log](std::size_t lines) {
        QStringList got;
        for (int tries = 0; tries < 300; ++tries) {
            got = QString::fromStdString(test::ReadHostFile(log)).split('\n', Qt::SkipEmptyParts);
            if (got.size() >= static_cast<qsizetype>(lines)) {
                break;
            }
            QTest::qWait(10);
        }
        return got;
    };
    // The help (a .HLP file to a desktop) and the page are HTML, the readme
    // (a .DOC file) text: none goes to the desktop's opener.
    QStringList expected;
    expected << QString::fromStdString("browser " + path(layout::kHelpFile));
    QTest::mouseClick(ControlOf<PictureButton>(program.main.get(), "Image4"), Qt::LeftButton);
    QCOMPARE(opened(expected.size()), expected);
    expected << QString::fromStdString("browser " + path(layout::kWebPage));
    ControlOf<LinkLabel>(program.main.get(), "Label9")->Activate();
    QCOMPARE(opened(expected.size()), expected);
    expected << QString::fromStdString("viewer " + path(layout::kReadme));
    // The notice closes itself, and goes, once the readme is opened.
    auto* notice = new InstallNotice(program.root.host());
    ControlOf<QPushButton>(notice, "Command1")->click();
    QCOMPARE(opened(expected.size()), expected);
}

void DesktopLookTest::theWindowFontFollowsTheDesktopsFont() {
    struct Case {
        double desktopPoints;
        int desktopPixels;
        double programPoints;
    };
    // The stock 9 points give the layouts' 8.25; a smaller font never makes
    // the windows smaller; a size in pixels counts at 96 dots per inch.
    const Case cases[] = {{9, 0, 8.25}, {10, 0, 8.25 * 10 / 9}, {14, 0, 8.25 * 14 / 9},
                          {6, 0, 8.25}, {0, 24, 8.25 * 2},      {13.5, 0, 8.25 * 1.5},
                          {0, 12, 8.25}};
    for (const Case& c : cases) {
        QFont desktop("Sans Serif");
        if (c.desktopPixels > 0) {
            desktop.setPixelSize(c.desktopPixels);
        } else {
            desktop.setPointSizeF(c.desktopPoints);
        }
        const QFont font = ProgramFont(desktop);
        QVERIFY2(std::abs(font.pointSizeF() - c.programPoints) < 0.01,
                 qPrintable(QString("%1 pt / %2 px: %3 pt")
                                .arg(c.desktopPoints)
                                .arg(c.desktopPixels)
                                .arg(font.pointSizeF())));
        QCOMPARE(font.family(), QString("Liberation Sans"));
    }
}

void DesktopLookTest::everyTextFitsWithALargerFont() {
    struct Case {
        double desktopPoints;
        double classPoints; // the theme's fonts for classes of controls
    };
    // The widths of the stock icons (the main window's and the Safe Area's)
    // at the layouts' size, which the other sizes grow from.
    int infoIcon = 0;
    int driveIcon = 0;
    for (const Case c : {Case{9, 0}, Case{10, 0}, Case{11.25, 0}, Case{13.5, 20}, Case{14, 0}}) {
        const DesktopFont desktop(c.desktopPoints, c.classPoints);
        const double scale = std::max(1.0, c.desktopPoints / kStockDesktopPoints);
        const QString where = QString("a %1 pt desktop font").arg(c.desktopPoints);
        test::StartedProgram program(test::StartedProgram::Loaded(&test::kMainWindowConfig));
        QVERIFY(program.loaded);
        program.main->show();
        ResultsWindow results(program.root.host());
        results.show();
        QVERIFY(QTest::qWaitForWindowExposed(&results));
        // Every window and control grows with the font.
        QCOMPARE(program.main->width(), static_cast<int>(std::floor((7215 * scale + 7) / 15)));
        QCOMPARE(results.width(), static_cast<int>(std::floor((7935 * scale + 7) / 15)));
        SafeAreaWindow safeArea(program.root.host());
        safeArea.show();
        // The pictures grow with the windows too.
        const int info = ControlOf<QLabel>(program.main.get(), "Image7")->pixmap().width();
        const int drive = ControlOf<QLabel>(&safeArea, "Image2")->pixmap().width();
        if (scale == 1.0) {
            infoIcon = info;
            driveIcon = drive;
        }
        QVERIFY2(std::abs(info - infoIcon * scale) <= 1 && std::abs(drive - driveIcon * scale) <= 1,
                 qPrintable(QString("with %1: icons of %2 and %3 pixels, %4 and %5 at 9 pt")
                                .arg(where)
                                .arg(info)
                                .arg(drive)
                                .arg(infoIcon)
                                .arg(driveIcon)));
        program.main->ShowAboutWindow();
        QList<QWidget*> windows = {program.main.get(), &results, &safeArea,
                                   program.main->aboutWindow()};
        program.main->StartScanning();
        QVERIFY(program.main->scanNowWindow() != nullptr);
        windows << program.main->scanNowWindow();
        for (QWidget* window : windows) {
            const QStringList clipped = ClippedTexts(window);
            QVERIFY2(clipped.isEmpty(),
                     qPrintable(QString("with %1, %2: %3")
                                    .arg(where, window->objectName(), clipped.join("; "))));
            // Each control draws its text in the window font, whatever the
            // theme gives its class, unless the layout gives it its own.
            for (QWidget* control : window->findChildren<QWidget*>()) {
                if (!control->testAttribute(Qt::WA_SetFont)) {
                    QVERIFY2(control->font() == QApplication::font(),
                             qPrintable(QString("with %1, %2 %3: %4")
                                            .arg(where, window->objectName(), control->objectName(),
                                                 control->font().toString())));
                }
            }
        }
        program.main->scanNowWindow()->close();
        program.main->aboutWindow()->close();
        // The filter windows, one after the other.
        for (const char* button : {"Command1", "Command2", "Command3", "Command4", "Command5"}) {
            ControlOf<QPushButton>(program.main.get(), button)->click();
            QWidget* window = program.main->filterCommands()->openWindow();
            QVERIFY(window != nullptr);
            const QStringList clipped = ClippedTexts(window);
            QVERIFY2(clipped.isEmpty(),
                     qPrintable(QString("with %1, %2: %3")
                                    .arg(where, window->objectName(), clipped.join("; "))));
            window->close();
        }
    }
}

void DesktopLookTest::titlesAndLinksReadOnADarkPalette() {
    const QPalette before = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    {
        test::StartedProgram program(test::StartedProgram::Loaded(&test::kMainWindowConfig));
        program.main->show();
        program.main->ShowAboutWindow();
        ResultsWindow results(program.root.host());
        for (QWidget* window : {static_cast<QWidget*>(program.main.get()),
                                static_cast<QWidget*>(program.main->aboutWindow()),
                                static_cast<QWidget*>(&results)}) {
            for (QLabel* label : window->findChildren<QLabel*>()) {
                const QPalette& palette = label->palette();
                const double contrast = ContrastRatio(palette.color(QPalette::WindowText),
                                                      palette.color(QPalette::Window));
                QVERIFY2(contrast >= 4.5, qPrintable(QString("%1 '%2': %3:1")
                                                         .arg(label->objectName(), label->text())
                                                         .arg(contrast)));
            }
        }
        // The web label's blue is the palette's colour of links.
        QCOMPARE(
            ControlOf<QLabel>(program.main.get(), "Label9")->palette().color(QPalette::WindowText),
            QColor(0x8a, 0xb4, 0xf8));
    }
    QApplication::setPalette(before);
}

void DesktopLookTest::readableColorKeepsWhatReadsAndMendsWhatDoesNot() {
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xd4, 0xd0, 0xc8));
    light.setColor(QPalette::Link, QColor(0, 0, 0xff));
    // The system's blue on its grey reads: it stays.
    QCOMPARE(ReadableColor(QColor(0, 0, 255), light), QColor(0, 0, 255));
    QPalette dark = DarkPalette();
    for (const QColor wanted : {QColor(0, 0, 255), QColor(128, 0, 0), QColor(192, 0, 0)}) {
        const QColor shown = ReadableColor(wanted, dark);
        QVERIFY(ContrastRatio(shown, dark.color(QPalette::Window)) >= 4.5);
    }
    // A link colour that does not read either is not taken.
    dark.setColor(QPalette::Link, QColor(0, 0, 0x80));
    const QColor shown = ReadableColor(QColor(0, 0, 255), dark);
    QVERIFY(shown != QColor(0, 0, 0x80));
    QVERIFY(ContrastRatio(shown, dark.color(QPalette::Window)) >= 4.5);
    QVERIFY(shown.blue() > shown.red());
}

void DesktopLookTest::screenReadersSeeFramesDialogsAndWhatTheControlsShow() {
    SetUpProgramIdentity();
    test::StartedProgram program(test::StartedProgram::Loaded(&test::kMainWindowConfig));
    program.main->show();
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(program.main.get());
    QCOMPARE(frame->role(), QAccessible::Window);
    QCOMPARE(frame->text(QAccessible::Name), QString("ZR Kelvanor v 2.0 - Disk Manager"));
    // The splash window, without a title bar, is the program starting: a
    // frame named by the program's title, not a second untitled one.
    auto* splash = new SplashWindow(program.root.host());
    QAccessibleInterface* starting = QAccessible::queryAccessibleInterface(splash);
    QCOMPARE(starting->role(), QAccessible::Window);
    QCOMPARE(starting->text(QAccessible::Name), QString("ZR Kelvanor v 2.0 - Disk Manager"));
    splash->close();
    program.main->ShowAboutWindow();
    QAccessibleInterface* about =
        QAccessible::queryAccessibleInterface(program.main->aboutWindow());
    QCOMPARE(about->role(), QAccessible::Dialog);
    QCOMPARE(about->text(QAccessible::Name), QString("About"));

    // A control that shows a text is named by it, its hint describing it.
    for (const char* name : {"Check1", "Check2", "Command10"}) {
        auto* control = ControlOf<QAbstractButton>(program.main.get(), name);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        QCOMPARE(face->text(QAccessible::Name), control->text().remove('&'));
    }

    // The web label is a link, named by its text, that its press action opens.
    auto* web = ControlOf<LinkLabel>(program.main.get(), "Label9");
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(web);
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), web->text());
    // (The page itself is not opened here.)
    QObject::disconnect(web, &LinkLabel::activated, nullptr, nullptr);
    QSignalSpy opened(web, &LinkLabel::activated);
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(opened.count(), 1);
}

void DesktopLookTest::theWindowsNameTheirMenuEntry() {
    SetUpProgramIdentity();
    QCOMPARE(QCoreApplication::applicationName(), QString("ZR Kelvanor"));
    QCOMPARE(QGuiApplication::desktopFileName(), QString("kelvanor"));
}

} // namespace kelvanor

QTEST_MAIN(kelvanor::DesktopLookTest)
#include "DesktopLookTest.moc"
