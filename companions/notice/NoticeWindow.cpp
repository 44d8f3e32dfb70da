// SPDX-License-Identifier: GPL-3.0-or-later
#include "notice/NoticeWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kelvanor::notice {

namespace {

// Width of the message column in pixels; the window's height follows the text.
constexpr int kMessageWidth = 380;

// Information is the one value tested for; any other value gets the warning picture.
QStyle::StandardPixmap IconPixmap(NoticeIcon icon) {
    return icon == NoticeIcon::Information ? QStyle::SP_MessageBoxInformation
                                           : QStyle::SP_MessageBoxWarning;
}

} // namespace

// Copies what it needs from the notice into the widgets, so the notice may go away once the
// constructor returns. The child widgets belong to the window and are deleted with it.
NoticeWindow::NoticeWindow(const Notice& notice, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("NoticeWindow");
    setWindowTitle(QString::fromStdString(notice.title));
    const QIcon icon = style()->standardIcon(IconPixmap(notice.icon));
    setWindowIcon(icon);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    // The size comes from the style, so the picture is as large as in the desktop's own message
    // boxes.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    Image1->setPixmap(icon.pixmap(iconSize, iconSize));
    Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    // Plain text keeps the "\n\n" paragraph breaks and shows a '<' from the inserted drive error
    // line literally.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setText(QString::fromStdString(notice.message));
    Label1->setWordWrap(true);
    Label1->setFixedWidth(kMessageWidth);
    // Lets the user select the message with the mouse, for instance to copy it.
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Command1 = new QPushButton(tr("OK"), this);
    Command1->setObjectName("Command1");
    Command1->setDefault(true);
    Command1->setMinimumWidth(90);
    connect(Command1, &QPushButton::clicked, this, &NoticeWindow::accept);

    auto* message = new QHBoxLayout;
    message->setSpacing(16);
    message->addWidget(Image1, 0, Qt::AlignTop);
    message->addWidget(Label1);

    // Equal stretches on both sides keep the button in the middle.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(16);
    layout->addLayout(message);
    layout->addLayout(buttons);
    // The window takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // With the focus on the button, the space bar closes the notice as well as Enter.
    Command1->setFocus();
}

} // namespace kelvanor::notice
