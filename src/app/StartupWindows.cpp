// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartupWindows.h"

#include "core/InstallLayout.h"
#include "platform/Process.h"
#include "platform/TextFile.h"
#include "services/Controls.h"
#include "services/Twips.h"
#include "services/WindowKeys.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <cmath>

namespace kelvanor {

namespace {

// Builds the two small start-up windows, a splash picture and an install notice, with every size
// given in twips or grown by the window scale. Both fetch their picture from the install directory
// through one helper, which returns a null pixmap when the file cannot be read or decoded, so each
// window has a path that works without it. The splash loads its picture once and draws it on every
// paint event, while the notice sets its icon once, and its button opens the readme and closes the
// window.
QPixmap LoadInstalledPicture(const platform::Host& host, std::string_view name) {
    QPixmap picture;
    std::string path = std::string(layout::kInstallDir) + "\\" + std::string(name);
    if (auto bytes = platform::ReadFileBytes(host, path)) {
        picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                             static_cast<uint>(bytes->size()));
    }
    return picture;
}

} // namespace

SplashWindow::SplashWindow(const platform::Host& host)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::Tool) {
    setObjectName("Form9");
    setWindowTitle("ZR Kelvanor");
    // No title bar shows it, but a screen reader says what starts: the
    // program's title.
    setAccessibleName(QString::fromUtf8(layout::kProgramTitle.data(),
                                        static_cast<qsizetype>(layout::kProgramTitle.size())));
    // Closing the window deletes it, so it must be created with new, and a plain pointer to it
    // dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(TwipsRect(2445, 2805, 4440, 1455));
    picture_ = LoadInstalledPicture(host, "SPLASH.BMP");
}

void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!picture_.isNull()) {
        // Stretches the picture over the whole window; its own proportions are not kept.
        painter.drawPixmap(rect(), picture_);
        return;
    }
    // Without its picture the window still says what is starting.
    QLinearGradient band(rect().topLeft(), rect().topRight());
    band.setColorAt(0, QColor(0, 0, 128));
    band.setColorAt(1, QColor(16, 132, 208));
    painter.fillRect(rect(), band);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    // Sizes of the layout, grown with the windows.
    const double scale = WindowScale();
    // Rounds to the nearest pixel: at scale 1.25 the title size 28 becomes 35 and the line below
    // it 12 becomes 15.
    auto pixels = [scale](int size) { return static_cast<int>(std::lround(size * scale)); };
    font.setPixelSize(pixels(28));
    painter.setFont(font);
    painter.drawText(rect().adjusted(0, 0, 0, -pixels(28)), Qt::AlignCenter, "ZR Kelvanor");
    font.setPixelSize(pixels(12));
    painter.setFont(font);
    painter.drawText(rect().adjusted(0, pixels(40), 0, 0), Qt::AlignCenter, "v 2.0 - Disk Manager");
}

InstallNotice::InstallNotice(const platform::Host& host, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint |
                         Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      host_(host) {
    setObjectName("Form14");
    setWindowTitle("ZR Kelvanor - Install");
    setAttribute(Qt::WA_DeleteOnClose);
    // A thin bar: the program icon, the message and the readme button.
    setFixedSize(Twips(7200), Twips(525));
    // The Tool flag keeps this a top-level window even with an owner, so the position is on the
    // screen and not inside the owner.
    move(Twips(1170), Twips(375));

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    PlaceTwips(Image1, 60, 30, 480, 465);
    QPixmap icon = LoadInstalledPicture(host, "kelvanor-48.png");
    if (!icon.isNull()) {
        // Needs the label already placed, since the label's size is the box the icon is fitted
        // into.
        Image1->setPixmap(
            icon.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    Label1 = new QLabel("ZR Kelvanor has been successfully installed !", this);
    Label1->setObjectName("Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    PlaceTwips(Label1, 660, 135, 4095, 255);

    Command1 = new QPushButton("Display readme.doc", this);
    Command1->setObjectName("Command1");
    PlaceTwips(Command1, 4920, 75, 2160, 375);
    connect(Command1, &QPushButton::clicked, this, &InstallNotice::DisplayReadme);
    SetUpWindowKeys(this);
}

void InstallNotice::DisplayReadme() {
    OpenProgramDocument(host_, layout::kReadme, layout::kPlainTextType);
    // The deletion that follows the close waits for the event loop, so the button still exists
    // while its clicked signal returns.
    close();
}

} // namespace kelvanor
