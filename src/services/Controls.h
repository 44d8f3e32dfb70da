// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <string>
#include <string_view>
#include <utility>

#include <QRadioButton>

class QGroupBox;
class QIcon;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QPalette;
class QWidget;

namespace kelvanor {

class PictureButton;

// Builders for the controls of the program's windows: each takes the form's
// control name (also its Qt object name) and its place in twips.
template <typename T, typename... Args>
T* MakeNamed(QWidget* parent, const char* name, Args&&... args) {
    auto* control = new T(std::forward<Args>(args)..., parent);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, int left, int top, int width, int height);
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                  int width, int height);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height);
PictureButton* MakePicture(const platform::Host& host, QWidget* parent, const char* name, int left,
                           int top, int width, int height);
// A "?" push button in the help buttons' font (Arial Black, 12 point, bold).
QPushButton* MakeHelpButton(QWidget* parent, const char* name, int left, int top, int width,
                            int height);
// A small picture of the program in a window's top-left corner.
QLabel* MakeCornerPicture(QWidget* parent, const char* name, int left, int top, int size);

// A picture of `icon` for a control of `room` pixels: the size the icon
// shows at in the layouts, grown smoothly with the windows (WindowScale), so
// a desktop's small stock icon grows with the text around it.
QPixmap IconPicture(const QIcon& icon, QSize room);

// Shows a window of the program in front of the others, active, and draws
// it at once.
void BringToFront(QWidget* window);

// Window flags of the program's small side windows: fixed single border, a
// close box, no minimize or maximize box, not shown in the task bar.
Qt::WindowFlags SideWindowFlags();

// An option button whose caption wraps onto further lines inside its box.
class WrappingOption : public QRadioButton {
    Q_OBJECT
public:
    WrappingOption(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Opens a document (a drive path) with the desktop's opener, in the folder
// `workingDirectory`. When there is no opener, or no program opens it, a
// message box (not modal) names the file and what to install.
void OpenWithDesktop(const platform::Host& host, std::string_view document,
                     std::string_view workingDirectory);
// Opens one of the program's own documents (help, page, readme) in the
// install directory with the desktop's program for its type (`mimeType`), as
// OpenWithDesktop does otherwise.
void OpenProgramDocument(const platform::Host& host, std::string_view document,
                         std::string_view mimeType);

// A warning box (not yet shown; the caller shows or runs it) that tells why a
// lock file of the system root cannot be taken: `consequence` ("ZR Kelvanor
// cannot start."), the lock file's host path, what the lock `guards`, the
// reason (platform::LockErrorText of `error`) and what to do, ending with
// `then` ("then start ZR Kelvanor again.").
QMessageBox* MakeLockFailedBox(const QString& consequence, const QString& guards,
                               const std::string& lockPath, int error, const QString& then,
                               QWidget* owner = nullptr);

// What every help button of the program does: opens the help file
// C:\KELVANOR\KELVANOR.HLP with the desktop's program for HTML, in the
// install directory.
void OpenHelpFile(const platform::Host& host);

// The look every program of the system shares: the window font with the
// metrics the layouts are made for, grown with the desktop's font, and the
// program's icon on every window;
// and how the desktop knows its windows (SetUpProgramIdentity).
void SetUpProgramLook(const platform::Host& host);
// The window font alone, for the desktop's general font.
void SetUpProgramFont();

// The toolkit's own size of the general font, in points: a desktop that
// keeps it shows the windows at the size of their layouts.
inline constexpr double kStockDesktopPoints = 9.0;
// The window font on a desktop whose general font is `desktopFont`: the
// layouts' 8.25 points grown as much as the desktop's font is larger than
// the stock 9 points (never smaller), so the windows grow with the desktop.
QFont ProgramFont(const QFont& desktopFont);
// Makes it the font of every control, whatever fonts the desktop's theme
// gives classes of controls.
void SetUpProgramFont(const QFont& desktopFont);

// "MS Sans Serif" 8.25 bold and friends: the window font, bold.
// Puts a count of `minimum` to `maximum` on a bar, whose range is an int:
// a longer span is scaled into a million steps.
void ShowOnBar(QProgressBar* bar, long long minimum, long long maximum, long long value);

void SetBold(QWidget* control);

// The least contrast of a text with its background (WCAG 2, level AA).
inline constexpr double kLeastTextContrast = 4.5;
double ContrastRatio(const QColor& first, const QColor& second);
// The colour a text of the colour `wanted` is drawn in on the window colour
// of `palette`: `wanted` where it reads (4.5:1), else a blue the palette's
// colour of links, else `wanted` lightened or darkened until it reads.
QColor ReadableColor(const QColor& wanted, const QPalette& palette);
// Draws the control's text in the readable colour of `wanted`.
void SetTextColor(QWidget* control, const QColor& wanted);

} // namespace kelvanor
