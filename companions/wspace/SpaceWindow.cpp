// SPDX-License-Identifier: GPL-3.0-or-later
#include "wspace/SpaceWindow.h"

#include "core/InstallLayout.h"
#include "platform/Drives.h"
#include "platform/TextFile.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanor::wspace {

namespace {

// Builds a fixed-size dialog that shows one drive's free and used space as text figures and a pie
// chart. The SpaceWindow constructor creates the controls, then reads the drive information file
// once and hands the result to either ShowSpace or ShowProblem, which fill or hide those controls.
// ShowSpace passes the shares to SpacePie, which keeps them until Qt asks it to paint. The figures
// come from the file, except the space kept back for the system, which is asked of the host when
// the window is built.
constexpr int kPieDiameter = 180;

QString Swatch(const QColor& colour) {
    return QStringLiteral("<span style=\"color:%1\">&#9632;</span>").arg(colour.name());
}

// Builds one line of rich text, so the label that takes it must be set to Qt::RichText. Without a
// percentage the line simply ends after the bytes.
QString Figure(const QColor& colour, const QString& caption, std::uint64_t inUnit,
               const QString& unit, std::uint64_t bytes, std::optional<int> percent) {
    // The last arg call fills %3 and %4 in one pass, so nothing in the unit can be taken for a
    // place marker.
    QString text = Swatch(colour) + QStringLiteral(" <b>%1</b> %2 %3 &nbsp;(%4 bytes)")
                                        .arg(caption)
                                        .arg(inUnit)
                                        .arg(unit, GroupedNumber(bytes));
    if (percent) {
        text += QStringLiteral(" &nbsp;<b>%1 %</b>").arg(*percent);
    }
    return text;
}

} // namespace

QString GroupedNumber(std::uint64_t value) {
    QString digits = QString::number(value);
    // Works from the right, so an insertion never shifts the places still to come: 1213952 becomes
    // 1213,952 at 4, then 1,213,952 at 1. Stopping at 0 keeps a comma from the front of 952.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QLatin1Char(','));
    }
    return digits;
}

SpacePie::SpacePie(QWidget* parent) : QWidget(parent) {
    setObjectName("Pie");
    setMinimumSize(kPieDiameter + 20, kPieDiameter + 20);
}

void SpacePie::SetShares(std::uint64_t freeBytes, std::uint64_t usedBytes, int freePercent,
                         int usedPercent) {
    // The sum is made in long double, so two large 64-bit counts cannot wrap around.
    const long double total = static_cast<long double>(freeBytes) + usedBytes;
    empty_ = total <= 0;
    // 250 free and 750 used bytes give 90 degrees. The test for an empty drive also keeps this
    // from dividing by zero.
    freeDegrees_ = empty_ ? 0 : static_cast<double>(360.0L * freeBytes / total);
    freePercent_ = freePercent;
    usedPercent_ = usedPercent;
    update();
}

QSize SpacePie::sizeHint() const {
    return QSize(kPieDiameter + 20, kPieDiameter + 20);
}

void SpacePie::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 12 pixels leave a margin of 6 on each side of the shorter dimension, so the outline is
    // not cut off.
    const int side = std::min(width(), height()) - 12;
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(Qt::black, 1));
    if (empty_) {
        painter.setBrush(palette().window());
        painter.drawEllipse(circle);
        painter.drawText(circle, Qt::AlignCenter, tr("No space"));
        return;
    }
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three
    // o'clock: the free slice starts at twelve and runs clockwise.
    const int start = 90 * 16;
    // Rounded to the nearest sixteenth, and negative because Qt takes a negative span as
    // clockwise: 90 degrees give -1440.
    const int freeSpan = -static_cast<int>(freeDegrees_ * 16 + 0.5);
    painter.setBrush(kUsedColour);
    // The used colour fills the whole circle first and the free slice goes over it, so no gap can
    // show between the two.
    painter.drawEllipse(circle);
    if (freeSpan != 0) {
        painter.setBrush(kFreeColour);
        // A pie of a full turn would still draw its radius line at twelve o'clock; an ellipse has
        // none.
        if (freeSpan == -360 * 16) {
            painter.drawEllipse(circle);
        } else {
            painter.drawPie(circle, start, freeSpan);
        }
    }
    // Each percentage in the middle of its slice, white on the colour.
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const double radius = side * 0.3;
    const QPointF centre = circle.center();
    auto label = [&](double middleDegrees, int percent) {
        // Middle of the slice, measured clockwise from twelve o'clock.
        const double radians = (90.0 - middleDegrees) * 3.14159265358979 / 180.0;
        // Widget y grows downward, hence the minus. A middle of 45 degrees lands up and to the
        // right of the centre.
        const QPointF at(centre.x() + radius * std::cos(radians),
                         centre.y() - radius * std::sin(radians));
        painter.drawText(QRectF(at.x() - 30, at.y() - 12, 60, 24), Qt::AlignCenter,
                         QStringLiteral("%1 %").arg(percent));
    };
    // A slice under 18 degrees, a twentieth of the circle, is too narrow for its label and goes
    // without one.
    if (freeDegrees_ >= 18) {
        label(freeDegrees_ / 2, freePercent_);
    }
    if (360 - freeDegrees_ >= 18) {
        // With 90 degrees free, the used slice has its middle at 90 + 270 / 2 = 225 degrees, at
        // the lower left.
        label(freeDegrees_ + (360 - freeDegrees_) / 2, usedPercent_);
    }
}

SpaceWindow::SpaceWindow(const platform::Host& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("SpaceWindow");
    setWindowTitle(tr("Available/used space"));

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(64, 64);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    QFont big = Label1->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    Label1->setFont(big);
    LabelSize = new QLabel(this);
    LabelSize->setObjectName("LabelSize");
    LabelFree = new QLabel(this);
    LabelFree->setObjectName("LabelFree");
    LabelUsed = new QLabel(this);
    LabelUsed->setObjectName("LabelUsed");
    LabelReserved = new QLabel(this);
    LabelReserved->setObjectName("LabelReserved");
    LabelReserved->setTextFormat(Qt::PlainText);
    // Stays hidden unless ShowSpace finds space kept back, so ShowProblem need not deal with it.
    LabelReserved->hide();
    for (QLabel* label : {LabelSize, LabelFree, LabelUsed}) {
        label->setTextFormat(Qt::RichText);
    }
    Pie = new SpacePie(this);
    LabelProblem = new QLabel(this);
    LabelProblem->setObjectName("LabelProblem");
    // The message can carry text from the parser, which is shown as it stands and not read as
    // markup.
    LabelProblem->setTextFormat(Qt::PlainText);
    LabelProblem->setWordWrap(true);
    LabelProblem->setFixedWidth(380);
    Command1 = new QPushButton(tr("OK"), this);
    Command1->setObjectName("Command1");
    Command1->setDefault(true);
    Command1->setMinimumWidth(90);
    connect(Command1, &QPushButton::clicked, this, &SpaceWindow::accept);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(14);
    heading->addWidget(Image1);
    heading->addWidget(Label1, 1);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(10);
    figures->addStretch();
    figures->addWidget(LabelSize);
    figures->addWidget(LabelFree);
    figures->addWidget(LabelUsed);
    figures->addWidget(LabelReserved);
    figures->addStretch();

    auto* body = new QHBoxLayout;
    body->setSpacing(18);
    body->addLayout(figures);
    body->addWidget(Pie);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(12);
    layout->addLayout(heading);
    layout->addWidget(LabelProblem);
    layout->addLayout(body);
    layout->addLayout(buttons);
    // The window follows its layout's size hint, so it shrinks when controls are hidden and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Read only after all controls and layouts exist, since both outcomes set texts and hide
    // controls.
    const std::optional<std::string> bytes = platform::ReadFileBytes(host, layout::kDriveInfoFile);
    if (!bytes) {
        ShowProblem(tr("There is no drive information to show: %1 is missing.\n\nSelect a drive "
                       "in ZR Kelvanor and click its Available/used space picture.")
                        .arg(QString::fromLatin1(layout::kDriveInfoFile)));
    } else {
        std::string problem;
        if (const std::optional<DriveSpace> space = ParseDriveSpace(*bytes, problem)) {
            ShowSpace(host, *space);
        } else {
            ShowProblem(tr("The drive information in %1 cannot be read: %2\n\nClick the "
                           "Available/used space picture of ZR Kelvanor to write it anew.")
                            .arg(QString::fromLatin1(layout::kDriveInfoFile),
                                 QString::fromStdString(problem)));
        }
    }
    Command1->setFocus();
}

void SpaceWindow::ShowSpace(const platform::Host& host, const DriveSpace& space) {
    LabelProblem->hide();
    setWindowTitle(
        tr("Available/used space - drive %1:").arg(QChar::fromLatin1(space.driveLetter)));
    // Read as every file of the program is: a FIFO or a device named as the
    // picture is no picture, and nothing waits on it.
    QPixmap picture;
    if (!space.picture.empty()) {
        if (const auto bytes = platform::ReadFileBytes(host, space.picture)) {
            picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                 static_cast<uint>(bytes->size()), "BMP");
        }
    }
    // One test covers no picture named, a file that could not be read and bytes that are no BMP.
    if (picture.isNull()) {
        Image1->hide();
    } else {
        Image1->setPixmap(picture.scaled(Image1->size(), Qt::KeepAspectRatio));
    }
    Label1->setText(QString::fromStdString(space.driveLine));
    const QString unit = QString::fromStdString(space.unit);
    LabelSize->setText(QStringLiteral("<b>%1</b> %2 %3 &nbsp;(%4 bytes)")
                           .arg(tr("Size"))
                           .arg(space.size)
                           .arg(unit, GroupedNumber(space.freeBytes + space.usedBytes)));
    LabelFree->setText(Figure(kFreeColour, tr("Free"), space.freeInUnit, unit, space.freeBytes,
                              space.freePercent));
    LabelUsed->setText(Figure(kUsedColour, tr("Used"), space.usedInUnit, unit, space.usedBytes,
                              space.usedPercent));
    // Missing percentages become 0. The slices themselves are computed from the bytes, not from
    // these rounded figures.
    Pie->SetShares(space.freeBytes, space.usedBytes, space.freePercent.value_or(0),
                   space.usedPercent.value_or(0));
    // The size is the space the user can use, as df counts it; what the file
    // system keeps back for the system is said beside it.
    const auto now = platform::QueryFreeSpace(host, space.driveLetter);
    // When the host gives no answer, the line is left out and the rest of the window stands.
    if (now && now->reservedClusters > 0) {
        const std::uint64_t bytes =
            now->reservedClusters * now->sectorsPerCluster * now->bytesPerSector;
        const std::uint64_t perUnit = space.unit == "Kb" ? 1024 : 1024 * 1024;
        // Adding half a unit rounds to the nearest: 1000 clusters of 8 sectors of 512 bytes are
        // 4,096,000 bytes, shown as 4000 Kb or 4 Mb.
        LabelReserved->setText(tr("Kept back for the system, neither free nor used: %1 %2 "
                                  "(%3 bytes)")
                                   .arg((bytes + perUnit / 2) / perUnit)
                                   .arg(unit, GroupedNumber(bytes)));
        LabelReserved->show();
    }
}

void SpaceWindow::ShowProblem(const QString& text) {
    LabelProblem->setText(text);
    Image1->hide();
    Label1->setText(tr("No drive information"));
    // The casts give the list a single element type, as labels and the pie share only their base
    // class.
    for (QWidget* control : {static_cast<QWidget*>(LabelSize), static_cast<QWidget*>(LabelFree),
                             static_cast<QWidget*>(LabelUsed), static_cast<QWidget*>(Pie)}) {
        control->hide();
    }
}

} // namespace kelvanor::wspace
