// SPDX-License-Identifier: GPL-3.0-or-later
#include "filters/ExclusionWindow.h"

#include "core/ExclusionTable.h"
#include "services/Controls.h"
#include "services/LeaveCloser.h"
#include "services/Twips.h"
#include "services/WindowKeys.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace kelvanor {

namespace {

// The boxes stand in a grid of six columns of six rows, filled column by
// column in the order of the exclusion table.
constexpr int kRows = 6;
// Twips, like the window size. The last column ends at 240 + 5 * 1140 + 1080 = 7020 and the last
// row at 840 + 5 * 420 + 315 = 3255, within the window's 7200 by 3480; a larger step here needs a
// larger window.
constexpr int kGridLeft = 240;
constexpr int kGridTop = 840;
constexpr int kColumnWidth = 1140;
constexpr int kRowHeight = 420;

} // namespace

// Reads no flag: the boxes show the flags only once ShowFlags has run. The flags are held by
// reference and the help button keeps a reference to the host, so both must outlive the window.
ExclusionWindow::ExclusionWindow(const platform::Host& host, ExcludeFlags& excludeFlags,
                                 QWidget* owner)
    : QWidget(owner, SideWindowFlags()), excludeFlags_(excludeFlags) {
    setObjectName("Form8");
    setWindowTitle("Exclude");
    // Closing deletes the window and its boxes, so a plain pointer to it dangles afterwards. The
    // choices survive because they live in the caller's flags.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips(7200), Twips(3480));
    if (owner != nullptr) {
        move(owner->pos() + QPoint(Twips(360), Twips(3240)));
    }

    Image1 = MakeCornerPicture(this, "Image1", 120, 120, 480);
    Label1 = MakeLabel(this, "Label1", "Exclusion List", 720, 150, 2760, 435);
    QFont title = Label1->font();
    title.setPointSizeF(ScaledPoints(13.5));
    title.setBold(true);
    Label1->setFont(title);
    SetTextColor(Label1, QColor(128, 0, 0));

    Command2 = MakeButton(this, "Command2", "None !", 3600, 180, 975, 375);
    Command3 = MakeButton(this, "Command3", "All", 4620, 180, 975, 375);
    Command1 = MakeButton(this, "Command1", "OK", 5640, 180, 735, 375);
    Command4 = MakeHelpButton(this, "Command4", 6420, 180, 615, 375);

    // Starts at 1 because Check[0] stays null; the loops in ShowFlags and SetAllFlags skip it for
    // the same reason.
    for (int index = 1; index < static_cast<int>(Check.size()); ++index) {
        // Index 8 gives column 7 / 6 = 1 and row 7 % 6 = 1, so its box stands at 1380, 1260. Index
        // 34 gives column 5 and row 3, which leaves the last two places empty.
        const int column = (index - 1) / kRows;
        const int row = (index - 1) % kRows;
        const QByteArray name = "Check" + QByteArray::number(index);
        const QString caption =
            "*" + QString::fromLatin1(kExclusionTable[index].data(), kExclusionTable[index].size());
        auto* box = MakeNamed<QCheckBox>(this, name.constData(), caption);
        PlaceTwips(box, kGridLeft + column * kColumnWidth, kGridTop + row * kRowHeight, 1080, 315);
        SetBold(box);
        SetTextColor(box, QColor(255, 0, 0));
        // A box set from its flag writes back the value the flag holds.
        connect(box, &QCheckBox::toggled, this,
                [this, index](bool checked) { excludeFlags_[index] = checked; });
        Check[index] = box;
    }

    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    SetUpWindowKeys(this, {.exit = Command1, .help = Command4});
    connect(Command2, &QPushButton::clicked, this, [this] { SetAllFlags(false); });
    connect(Command3, &QPushButton::clicked, this, [this] { SetAllFlags(true); });
    connect(Command4, &QPushButton::clicked, this, [&host] { OpenHelpFile(host); });
    new LeaveCloser(this);
}

// Must run again after flags change outside the boxes, since nothing else carries a flag to its
// box.
void ExclusionWindow::ShowFlags() {
    for (int index = 1; index < static_cast<int>(Check.size()); ++index) {
        Check[index]->setChecked(excludeFlags_[index]);
    }
}

// The flags go first because ShowFlags copies from them; called before the loop, it would only
// show the old values again.
void ExclusionWindow::SetAllFlags(bool value) {
    for (int index = 1; index < static_cast<int>(Check.size()); ++index) {
        excludeFlags_[index] = value;
    }
    ShowFlags();
}

} // namespace kelvanor
