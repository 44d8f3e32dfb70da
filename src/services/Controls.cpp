// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/Controls.h"

#include "core/InstallLayout.h"
#include "platform/Process.h"
#include "platform/TextFile.h"
#include "services/PictureButton.h"
#include "services/ProgramIdentity.h"
#include "services/Twips.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace kelvanor {

// Supplies what the program's windows share: control factories that place in twips, the
// application's font and icon, document opening with failure messages, a progress bar for 64-bit
// counts and text colours that stay legible. The program look is set up first, because the corner
// picture copies the application icon when it is made. Documents are opened through one template
// that reports both an immediate failure and one found later. Text colours are checked against the
// control's own palette, by contrast ratio, before they are applied.
QGroupBox* MakeFrame(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* frame = MakeNamed<QGroupBox>(parent, name);
    // Frames are opaque: where two overlap, the later one covers the other.
    frame->setAutoFillBackground(true);
    PlaceTwips(frame, left, top, width, height);
    return frame;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                  int width, int height) {
    auto* label = MakeNamed<QLabel>(parent, name, caption);
    PlaceTwips(label, left, top, width, height);
    return label;
}

// An ampersand in the caption makes the next letter a keyboard shortcut; a literal one has to be
// doubled.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height) {
    auto* button = MakeNamed<QPushButton>(parent, name, caption);
    PlaceTwips(button, left, top, width, height);
    return button;
}

PictureButton* MakePicture(const platform::Host& host, QWidget* parent, const char* name, int left,
                           int top, int width, int height) {
    auto* picture = new PictureButton(host, name, parent);
    PlaceTwips(picture, left, top, width, height);
    return picture;
}

QPushButton* MakeHelpButton(QWidget* parent, const char* name, int left, int top, int width,
                            int height) {
    QPushButton* button = MakeButton(parent, name, "?", left, top, width, height);
    // A screen reader would otherwise have just the question mark to announce.
    button->setAccessibleName("Help");
    QFont help("Arial Black");
    help.setPointSizeF(ScaledPoints(12));
    help.setBold(true);
    button->setFont(help);
    return button;
}

QLabel* MakeCornerPicture(QWidget* parent, const char* name, int left, int top, int size) {
    auto* picture = MakeNamed<QLabel>(parent, name);
    PlaceTwips(picture, left, top, size, size);
    // The pixmap is asked for at the label's size, so the placement above must come first. Without
    // an application icon the pixmap is null and the label stays empty.
    picture->setPixmap(QApplication::windowIcon().pixmap(picture->size()));
    return picture;
}

// QIcon does not enlarge its pictures, so on a scaled window a small icon would stay small. The
// picture is therefore fetched at the size of the unscaled layout and enlarged: with a scale of 2
// and a room of 32 by 32, a 16 by 16 picture is fetched and stretched to 32 by 32.
QPixmap IconPicture(const QIcon& icon, QSize room) {
    const double scale = WindowScale();
    if (scale <= 1.0) {
        return icon.pixmap(room);
    }
    const QPixmap layout = icon.pixmap(room / scale);
    return layout.scaled(layout.size() * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The window has to be visible before it can be activated. The closing repaint draws it at once
// instead of waiting for the event loop, so it is painted even if the caller goes straight on with
// long work.
void BringToFront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    window->repaint();
}

// The customize hint drops the default title bar buttons, leaving the title and the close box that
// are named here. The last flag has an effect on Windows alone.
Qt::WindowFlags SideWindowFlags() {
    return Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

WrappingOption::WrappingOption(const QString& caption, QWidget* parent)
    : QRadioButton(caption, parent) {}

// Replaces the radio button's own painting, which keeps the caption on one line, and draws the
// indicator, the wrapped text and the focus frame separately. The base class is not called, or the
// caption would be drawn twice.
void WrappingOption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    const QRect indicator = style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, this);
    // Centres the indicator vertically whatever top the style gave it: in a control 40 high, an
    // indicator 16 high at top 2 moves by 12 - 2 = 10 and ends up at 12.
    option.rect = indicator.translated(0, (height() - indicator.height()) / 2 - indicator.top());
    style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &painter, this);
    const QRect textArea = rect().adjusted(indicator.width() + 6, 0, 0, 0);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Measured with the same wrapping as the drawn text, so the frame encloses the wrapped
        // lines and not the whole control.
        focus.rect = painter.boundingRect(textArea, Qt::AlignVCenter | Qt::TextWordWrap, text());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

namespace {

// The box has no parent and is shown without blocking, so the caller goes on at once; the box
// frees itself when it is closed.
void TellNoProgramOpens(const QString& file) {
    auto* box = new QMessageBox(
        QMessageBox::Warning, "ZR Kelvanor",
        QString("No program could open\n%1\n\nInstall a program for files of this kind: a web "
                "browser opens the help, the readme and the home page (for example: sudo apt "
                "install firefox-esr).")
            .arg(file));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("NoOpener");
    box->show();
}

// Opens `document` through `open`, which is handed what to do when the
// desktop later finds no program for it; tells the user when no program
// could be started.
template <typename Open>
void OpenTellingFailure(const platform::Host& host, std::string_view document, Open open) {
    // A document that has no host path is named in the message as the caller gave it.
    const std::optional<std::string> hostPath = host.HostPath(document);
    const QString file = QString::fromStdString(hostPath.value_or(std::string(document)));
    auto* app = QCoreApplication::instance();
    // The callback may run after this function has returned, so it holds its own copy of the file
    // name. Queuing through the application object brings the message to the thread where widgets
    // may be created.
    const platform::Outcome started = open([app, file] {
        QMetaObject::invokeMethod(
            app, [file] { TellNoProgramOpens(file); }, Qt::QueuedConnection);
    });
    if (!started.ok()) {
        TellNoProgramOpens(file);
    }
}

} // namespace

void OpenWithDesktop(const platform::Host& host, std::string_view document,
                     std::string_view workingDirectory) {
    // Capturing by reference is enough here because the lambda is called before this function
    // returns; the failure callback, which can outlive the call, is moved on by value.
    OpenTellingFailure(host, document, [&](std::function<void()> failed) {
        return platform::OpenDocument(host, document, workingDirectory, std::move(failed));
    });
}

void OpenProgramDocument(const platform::Host& host, std::string_view document,
                         std::string_view mimeType) {
    OpenTellingFailure(host, document, [&](std::function<void()> failed) {
        return platform::OpenDocumentAs(host, document, mimeType, layout::kInstallDir,
                                        std::move(failed));
    });
}

// Builds the box without showing it: the caller shows it, and must also delete it when there is no
// owner. The placeholders do not follow the parameter order, since the lock path fills the second
// and the guarded thing the third. All five are replaced in one call, so a percent sign and digit
// inside a path are not taken for another placeholder.
QMessageBox* MakeLockFailedBox(const QString& consequence, const QString& guards,
                               const std::string& lockPath, int error, const QString& then,
                               QWidget* owner) {
    const QString text =
        QString("%1\n\nThe lock file\n%2\nwhich %3, cannot be taken: %4.\n\nRemove that "
                "entry if it is not a plain file, and make sure that you may write it and its "
                "folder; %5")
            .arg(consequence, QString::fromStdString(lockPath), guards,
                 QString::fromStdString(platform::LockErrorText(error)), then);
    auto* box = new QMessageBox(QMessageBox::Warning, "ZR Kelvanor", text, QMessageBox::Ok, owner);
    box->setObjectName("LockFailed");
    return box;
}

void OpenHelpFile(const platform::Host& host) {
    OpenProgramDocument(host, layout::kHelpFile, layout::kHtmlType);
}

// Takes just the size from the desktop's font; the family is fixed, with any sans serif as the
// fallback.
QFont ProgramFont(const QFont& desktopFont) {
    // The windows are laid out for a font of "MS Sans Serif" 8.25 metrics;
    // the screen's resolution for fonts decides its size in pixels, and the
    // windows' (Twips).
    constexpr double kLayoutPoints = 8.25;
    double desktopPoints = desktopFont.pointSizeF();
    // A font set in pixels reports a point size of -1. It is converted by the screen's resolution:
    // 16 pixels at 96 dots per inch are 16 * 72 / 96 = 12 points.
    if (desktopPoints <= 0 && desktopFont.pixelSize() > 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        desktopPoints = desktopFont.pixelSize() * 72.0 /
                        (screen != nullptr ? screen->logicalDotsPerInchY() : 96.0);
    }
    QFont font("Liberation Sans");
    font.setStyleHint(QFont::SansSerif);
    // The layout size is a floor: a desktop font half as large again as the stock one gives 8.25 *
    // 1.5 = 12.375 points, while a smaller or unknown size gives 8.25.
    font.setPointSizeF(kLayoutPoints * std::max(1.0, desktopPoints / kStockDesktopPoints));
    return font;
}

void SetUpProgramFont(const QFont& desktopFont) {
    // As the application's default font it is every control's: the fonts a
    // desktop theme gives classes of controls (buttons, labels, lists) go
    // with it, so the text drawn is always the one the twips are made for.
    QApplication::setFont(ProgramFont(desktopFont));
}

void SetUpProgramFont() {
    // Asks the platform and not the application, whose font is already the program's after a first
    // call; repeated calls therefore do not scale a scaled font.
    SetUpProgramFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void SetUpProgramLook(const platform::Host& host) {
    SetUpProgramIdentity();
    SetUpProgramFont();
    // If the icon file cannot be read, the application's icon is left as it was.
    if (auto icon = platform::ReadFileBytes(host, layout::kProgramIcon)) {
        QPixmap picture;
        picture.loadFromData(reinterpret_cast<const uchar*>(icon->data()),
                             static_cast<uint>(icon->size()));
        QApplication::setWindowIcon(QIcon(picture));
    }
}

// QProgressBar counts in int, so the range is moved to start at 0 and a span over a million is
// reduced to a million steps. Value 15 in 10 to 20 shows as 5 of 10; value 1,000,000 in 0 to
// 4,000,000 shows as 250,000 of 1,000,000. An empty range gives 0 to 0, which Qt draws as a busy
// indicator.
void ShowOnBar(QProgressBar* bar, long long minimum, long long maximum, long long value) {
    // Clamping needs bounds in order, so a maximum below the minimum is raised to it first.
    maximum = std::max(minimum, maximum);
    value = std::clamp(value, minimum, maximum);
    constexpr long long kBarSteps = 1'000'000;
    const long long span = maximum - minimum;
    const int shown = span <= kBarSteps ? static_cast<int>(value - minimum)
                                        : static_cast<int>((value - minimum) * kBarSteps / span);
    // The range goes before the value, because the bar ignores a value outside its current range.
    bar->setRange(0, static_cast<int>(std::min(span, kBarSteps)));
    bar->setValue(shown);
}

void SetBold(QWidget* control) {
    QFont font = control->font();
    font.setBold(true);
    control->setFont(font);
}

namespace {

// WCAG 2 relative luminance of an sRGB colour, 0 (black) to 1 (white).
double Luminance(const QColor& color) {
    // Undoes the sRGB curve, as the weights below apply to linear light; very dark values lie on
    // its straight part.
    auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double share) {
    // The difference may be negative, so one formula both lightens and darkens: from 0 to 255 at a
    // share of 0.05 gives 12.75, rounded to 13.
    auto mix = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()));
}

} // namespace

double ContrastRatio(const QColor& first, const QColor& second) {
    const double a = Luminance(first);
    const double b = Luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ReadableColor(const QColor& wanted, const QPalette& palette) {
    const QColor background = palette.color(QPalette::Window);
    if (ContrastRatio(wanted, background) >= kLeastTextContrast) {
        return wanted;
    }
    // A blue text takes the desktop's own colour of links where that reads.
    const int hue = wanted.hsvHue();
    const QColor link = palette.color(QPalette::Link);
    // Pure blue has hue 240. Greys have hue -1, so they never take the link colour.
    if (hue >= 200 && hue <= 260 && ContrastRatio(link, background) >= kLeastTextContrast) {
        return link;
    }
    // Else the same colour, lighter on a dark window, darker on a light one,
    // as little as it takes.
    const QColor toward =
        ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background)
            ? QColor(Qt::white)
            : QColor(Qt::black);
    // Tries shares of 5% up to 95% and stops at the first that reads, which keeps the result as
    // close to the wanted colour as these steps allow.
    constexpr int kSteps = 20;
    for (int step = 1; step < kSteps; ++step) {
        const QColor mixed = Mix(wanted, toward, static_cast<double>(step) / kSteps);
        if (ContrastRatio(mixed, background) >= kLeastTextContrast) {
            return mixed;
        }
    }
    // No mixture was enough. The ratios of black and white against one background multiply to 21,
    // so the better of them reaches at least about 4.58.
    return toward;
}

// Sets three roles because labels, buttons and text views draw their text with different ones. No
// colour group is named, so the disabled state gets the colour too. The choice is made once, from
// the palette at the time of the call; after a change of background it has to be called again with
// the wanted colour.
void SetTextColor(QWidget* control, const QColor& wanted) {
    QPalette palette = control->palette();
    const QColor color = ReadableColor(wanted, palette);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    control->setPalette(palette);
}

} // namespace kelvanor
