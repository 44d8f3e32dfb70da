// SPDX-License-Identifier: GPL-3.0-or-later
#include "disktools/DiskToolWindows.h"

#include "disktools/DiskToolText.h"
#include "services/DriveInfo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <cstring>

namespace kelvanor::disktools {

namespace {

// Builds the two disk tool windows: a file system report filled in while its window is
// constructed, and a fragmentation view filled in later from a worker thread. Both constructors
// first create the controls and the layout through shared helpers, then ask ReadDiskToolDrive for
// the drive letter. With no letter, or no answer from the drive, they show the reason, hide the
// table and return early. Widgets are touched on the window's own thread only: the worker posts
// its sample back to ShowSample.
constexpr int kTextWidth = 520;

QLabel* Heading(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName("Label1");
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    return label;
}

// The text is shown as plain text, so a '<' or '&' in it appears literally. With the width fixed,
// word wrap decides the height.
QLabel* Paragraph(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFixedWidth(kTextWidth);
    return label;
}

QTableWidget* Table(QWidget* parent, int columns) {
    auto* table = new QTableWidget(0, columns, parent);
    table->setObjectName("List1");
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false); // one line a row, whatever the column's width at first
    table->setFixedWidth(kTextWidth);
    return table;
}

// Column numbers count from 0; the default -1 equals no column, so nothing turns bold. The table
// takes ownership of each item in setItem.
void AddRow(QTableWidget* table, const QStringList& cells, int boldColumn = -1) {
    const int row = table->rowCount();
    table->insertRow(row);
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        if (column == boldColumn) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
        // The column count tells the two windows apart: in the three-column file table, size and
        // pieces (columns 1 and 2) line up at the right, while the two-column report keeps its
        // values at the left.
        if (column > 0 && table->columnCount() == 3) {
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        table->setItem(row, column, item);
    }
}

// Height that shows every row without a scroll bar, up to `maxRows` rows.
void FitRows(QTableWidget* table, int maxRows) {
    // Row heights must be settled before they are added up. With 30 rows and maxRows 20 the first
    // 20 count and the rest are reached by scrolling; with 6 rows all 6 count.
    table->resizeRowsToContents();
    int height = table->horizontalHeader()->isVisible() ? table->horizontalHeader()->height() : 0;
    for (int row = 0; row < std::min(table->rowCount(), maxRows); ++row) {
        height += table->rowHeight(row);
    }
    table->setFixedHeight(height + 2 * table->frameWidth() + 2);
}

QPushButton* CloseButton(QDialog* dialog) {
    auto* button = new QPushButton(QObject::tr("Close"), dialog);
    button->setObjectName("Command1");
    button->setDefault(true);
    button->setMinimumWidth(90);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
    return button;
}

QHBoxLayout* ButtonRow(QPushButton* button) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button);
    return row;
}

QString DriveText(char letter) {
    return QStringLiteral("%1:").arg(QChar::fromLatin1(letter));
}

QString NoDriveText() {
    return QObject::tr("ZR Kelvanor has not told which drive to look at (C:\\KELVANOR\\DTOOL.XLT "
                       "is missing). Select a drive in ZR Kelvanor and click this tool's picture "
                       "there.");
}

QString SilentDriveText(char letter) {
    return QObject::tr("Drive %1 does not answer: its folder is missing or its medium is not "
                       "inserted.")
        .arg(DriveText(letter));
}

} // namespace

ScanDiskWindow::ScanDiskWindow(const platform::Host& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("ScanDiskWindow");
    setWindowTitle(tr("ScanDisk"));
    Label1 = Heading(this);
    List1 = Table(this, 2);
    List1->horizontalHeader()->hide();
    List1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    List1->horizontalHeader()->setStretchLastSection(true);
    Label2 = Paragraph(this, "Label2");
    Command1 = CloseButton(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(12);
    layout->addWidget(Label1);
    layout->addWidget(List1);
    layout->addWidget(Label2);
    layout->addLayout(ButtonRow(Command1));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The controls and the layout are in place by now, so each early return below leaves a window
    // that can be shown and closed.
    const std::optional<char> letter = ReadDiskToolDrive(host);
    if (!letter) {
        Label1->setText(tr("No drive selected"));
        Label2->setText(NoDriveText());
        List1->hide();
        return;
    }
    setWindowTitle(tr("ScanDisk - drive %1").arg(DriveText(*letter)));
    const std::optional<platform::FileSystemReport> report =
        platform::ReportFileSystem(host, *letter);
    if (!report) {
        Label1->setText(tr("Drive %1").arg(DriveText(*letter)));
        Label2->setText(SilentDriveText(*letter));
        List1->hide();
        return;
    }
    // One arg call fills in all three values, so a '%' sequence inside a value is not taken for a
    // placeholder.
    Label1->setText(tr("Drive %1  -  %2, %3")
                        .arg(DriveText(*letter), QString::fromStdString(report->fsType),
                             QString::fromStdString(DriveKindText(report->driveKind))));
    for (const auto& [caption, value] : CheckRows(*report)) {
        AddRow(List1, {QString::fromStdString(caption), QString::fromStdString(value)}, 0);
    }
    FitRows(List1, 20);
    Label2->setText(QString::fromStdString(CheckVerdict(*report)));
}

DefragWindow::DefragWindow(const platform::Host& host, std::size_t sampleSize,
                           std::uint64_t maxEntries, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("DefragWindow");
    setWindowTitle(tr("Disk Defragmenter"));
    Label1 = Heading(this);
    Label2 = Paragraph(this, "Label2");
    List1 = Table(this, 3);
    List1->setHorizontalHeaderLabels({tr("Largest files"), tr("Size"), tr("Pieces")});
    List1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    List1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    List1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    List1->setTextElideMode(Qt::ElideMiddle);
    List1->setFixedHeight(300);
    Label3 = Paragraph(this, "Label3");
    Label3->setText(QString::fromStdString(DefragAdvice()));
    Command1 = CloseButton(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(12);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(List1);
    layout->addWidget(Label3);
    layout->addLayout(ButtonRow(Command1));
    // The window follows its contents: it shrinks when List1 is hidden and grows when Label2 gets
    // a longer text.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const std::optional<char> letter = ReadDiskToolDrive(host);
    if (!letter) {
        Label1->setText(tr("No drive selected"));
        Label2->setText(NoDriveText());
        List1->hide();
        return;
    }
    setWindowTitle(tr("Disk Defragmenter - drive %1").arg(DriveText(*letter)));
    const std::string rootDirectory = platform::DriveRootDirectory(host, *letter);
    Label1->setText(
        rootDirectory.empty()
            ? tr("Drive %1").arg(DriveText(*letter))
            : tr("Drive %1  -  %2").arg(DriveText(*letter), QString::fromStdString(rootDirectory)));
    // An empty root directory counts as a drive that does not answer. No thread is started then,
    // and worker_ stays null.
    if (rootDirectory.empty()) {
        Label2->setText(SilentDriveText(*letter));
        List1->hide();
        return;
    }
    Label2->setText(tr("Looking at the files of drive %1 ...").arg(DriveText(*letter)));
    // The walk reads only; the host is copied so the thread owns what it uses.
    worker_ = QThread::create([this, host, letter = *letter, sampleSize, maxEntries] {
        platform::FragmentationSample sample =
            platform::SampleLargestFiles(host, letter, sampleSize, maxEntries);
        // Queued, so ShowSample runs on the window's thread once its event loop turns. Sampled
        // therefore cannot be emitted before the constructor has returned, and the caller can
        // still connect to it.
        QMetaObject::invokeMethod(
            this, [this, sample = std::move(sample)] { ShowSample(sample); }, Qt::QueuedConnection);
    });
    worker_->start();
}

// The pointer is null when the constructor returned early. Otherwise the thread has to end before
// it is deleted and before the window goes, because its body uses the window. The wait lasts until
// the walk is done; a sample still queued by then is dropped with the window.
DefragWindow::~DefragWindow() {
    if (worker_ != nullptr) {
        worker_->wait();
        delete worker_;
    }
}

void DefragWindow::ShowSample(const platform::FragmentationSample& sample) {
    Label2->setText(QString::fromStdString(FragmentationSummary(sample)));
    for (const platform::FileFragments& file : sample.files) {
        // A file whose extents could not be read keeps its row, with "unknown" in place of a
        // count.
        const QString pieces = file.error != 0 ? tr("unknown") : QString::number(file.extents);
        AddRow(List1, {QString::fromStdString(file.relativePath),
                       QString::fromStdString(ShortSizeText(file.size)), pieces});
    }
    List1->resizeRowsToContents();
    // Emitted last, so a receiver finds the summary and the rows already in the table.
    emit Sampled();
}

} // namespace kelvanor::disktools
