// SPDX-License-Identifier: GPL-3.0-or-later
// How the windows meet the desktop's settings: a larger font, a dark palette,
// screen readers, and the names docks know them by.
#include "app/MainWindow.h"
#include "core/InstallLayout.h"
#include "results/ResultsWindow.h"
#include "services/AboutWindow.h"
#include "services/Controls.h"
#include "services/ProgramIdentity.h"
#include "services/Twips.h"
#include "support/ControlOf.h"
#include "support/LoadedMainWindow.h"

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

namespace kelvanor {

using test::ControlOf;

namespace {

// The program's window font at `scale` times its size, for as long as the
// object lives.
class WindowFont {
public:
    explicit WindowFont(double scale) : before_(QApplication::font()) {
        QFont font = before_;
        font.setPointSizeF(8.25 * scale);
        QApplication::setFont(font);
    }
    ~WindowFont() { QApplication::setFont(before_); }

private:
    QFont before_;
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
    void everyTextFitsWithALargerFont();
    void titlesAndLinksReadOnADarkPalette();
    void readableColorKeepsWhatReadsAndMendsWhatDoesNot();
    void screenReadersSeeFramesDialogsAndWhatTheControlsShow();
    void theWindowsNameTheirMenuEntry();
};

void DesktopLookTest::everyTextFitsWithALargerFont() {
    for (const double scale : {1.0, 1.25, 1.5}) {
        const WindowFont font(scale);
        test::LoadedMainWindow main;
        QVERIFY(main.loaded);
        main.window->show();
        ResultsWindow results(main.root.host());
        results.show();
        QVERIFY(QTest::qWaitForWindowExposed(&results));
        // Every window and control grows with the font.
        QCOMPARE(main.window->width(), static_cast<int>(std::floor((7215 * scale + 7) / 15)));
        QCOMPARE(results.width(), static_cast<int>(std::floor((7935 * scale + 7) / 15)));
        for (QWidget* window :
             {static_cast<QWidget*>(main.window.get()), static_cast<QWidget*>(&results)}) {
            const QStringList clipped = ClippedTexts(window);
            QVERIFY2(clipped.isEmpty(),
                     qPrintable(QString("at %1x the font, %2: %3")
                                    .arg(scale)
                                    .arg(window->objectName(), clipped.join("; "))));
        }
        main.window->ShowAboutWindow();
        AboutWindow* about = main.window->aboutWindow();
        QVERIFY(about != nullptr);
        const QStringList clipped = ClippedTexts(about);
        QVERIFY2(clipped.isEmpty(),
                 qPrintable(QString("at %1x the font: %2").arg(scale).arg(clipped.join("; "))));
        about->close();
    }
}

void DesktopLookTest::titlesAndLinksReadOnADarkPalette() {
    const QPalette before = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    {
        test::LoadedMainWindow main;
        main.window->show();
        main.window->ShowAboutWindow();
        ResultsWindow results(main.root.host());
        for (QWidget* window :
             {static_cast<QWidget*>(main.window.get()),
              static_cast<QWidget*>(main.window->aboutWindow()), static_cast<QWidget*>(&results)}) {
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
            ControlOf<QLabel>(main.window.get(), "Label9")->palette().color(QPalette::WindowText),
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
    test::LoadedMainWindow main;
    main.window->show();
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(main.window.get());
    QCOMPARE(frame->role(), QAccessible::Window);
    QCOMPARE(frame->text(QAccessible::Name), QString("ZR Kelvanor v 2.0 - Disk Manager"));
    main.window->ShowAboutWindow();
    QAccessibleInterface* about = QAccessible::queryAccessibleInterface(main.window->aboutWindow());
    QCOMPARE(about->role(), QAccessible::Dialog);
    QCOMPARE(about->text(QAccessible::Name), QString("About"));

    // A control that shows a text is named by it, its hint describing it.
    for (const char* name : {"Check1", "Check2", "Command10"}) {
        auto* control = ControlOf<QAbstractButton>(main.window.get(), name);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        QCOMPARE(face->text(QAccessible::Name), control->text().remove('&'));
    }

    // The web label is a link, named by its text, that its press action opens.
    auto* web = ControlOf<LinkLabel>(main.window.get(), "Label9");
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
