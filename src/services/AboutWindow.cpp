// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/AboutWindow.h"

#include "services/Controls.h"
#include "services/LeaveCloser.h"
#include "services/Twips.h"
#include "services/WindowKeys.h"

#include <QLabel>
#include <QPushButton>

namespace kelvanor {

namespace {

// Builds a small fixed-size window entirely in its constructor, from fixed texts placed in twips
// through the shared helpers. The paragraphs go through a local helper that turns on word wrap and
// starts the text at the top left of its box, so a longer text grows downwards from a fixed first
// line. After construction nothing is updated: control passes to the OK button, the window keys
// and the closer object, and closing the window also destroys it.
QLabel* MakeText(QWidget* parent, const char* name, const char* text, int left, int top, int width,
                 int height) {
    QLabel* label = MakeLabel(parent, name, QString::fromLatin1(text), left, top, width, height);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The licence line's height, in twips, with its margin below.
constexpr int kLicenceHeight = 315;

} // namespace

// The tool flag makes this a window of its own although it has a parent; the owner still deletes
// it if it is destroyed first.
AboutWindow::AboutWindow(QWidget* owner) : QWidget(owner, SideWindowFlags()) {
    setObjectName("Form12");
    setWindowTitle("About");
    // A pointer kept by whoever opened the window dangles once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // Below the system's texts, one more line for the licence.
    setFixedSize(Twips(6900), Twips(2670 + kLicenceHeight));
    move(Twips(1305), Twips(1860));

    Image1 = MakeCornerPicture(this, "Image1", 480, 120, 495);
    Label1 = MakeLabel(this, "Label1", "ZR Kelvanor     version 2.0", 1800, 240, 3375, 375);
    QFont title = Label1->font();
    title.setPointSizeF(ScaledPoints(9.75));
    title.setBold(true);
    Label1->setFont(title);
    // Pure blue is the wish; SetTextColor may replace it where it would not read on the window's
    // background.
    SetTextColor(Label1, QColor(0, 0, 255));
    Command1 = MakeButton(this, "Command1", "OK", 5880, 240, 735, 375);
    Label3 =
        MakeText(this, "Label3",
                 "ZR Kelvanor searches for then may clean files depending on activated filters "
                 "(error producing files, empty files, obsolete files,  duplicate file names, "
                 "read only , system hidden,  new files, internet cache, cookies, shortcuts, "
                 "images,  etc ...)",
                 480, 720, 6015, 615);
    Label4 = MakeText(this, "Label4",
                      "You can create and combine up to 100 filters , exclude files from search  "
                      "and restore cleaned files. A launch button enables you to check up on "
                      "linked programs before deleting a file.",
                      480, 1320, 6015, 615);
    Label6 = MakeText(this, "Label6",
                      "ZR Kelvanor scans any drive, prevents problems, frees your disk space, and "
                      "displays disk and files information.",
                      480, 1920, 6015, 375);
    // This line ends at 2400 + 255 = 2655 twips, just above the licence at 2670, which ends at
    // 2925 in a window 2985 high.
    Label2 = MakeText(this, "Label2", "Copyright (c) 1998 ZR Kelvanor", 1800, 2400, 3495, 255);
    // The licence the program is given under, as desktop About boxes show it.
    Licence = MakeText(this, "Licence",
                       "Free software: GNU GPL version 3 or later (GPL-3.0-or-later), no warranty.",
                       480, 2670, 6015, kLicenceHeight - 60);

    // Qt defers the deletion that follows a close, so the button is not destroyed while its own
    // click is being handled.
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    SetUpWindowKeys(this, {.exit = Command1});
    new LeaveCloser(this);
}

} // namespace kelvanor
