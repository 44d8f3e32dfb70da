// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"
#include "wspace/DriveSpace.h"

#include <QDialog>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kelvanor::wspace {

// Colours of the two shares, in the chart and in the figures beside it.
inline const QColor kFreeColour{0x2e, 0xa0, 0x4a};
inline const QColor kUsedColour{0x2c, 0x5a, 0xb4};

// A pie of the free and the used share, free from twelve o'clock clockwise,
// each labelled with its percentage. A drive of size 0 shows an empty ring.
class SpacePie : public QWidget {
    Q_OBJECT
public:
    explicit SpacePie(QWidget* parent = nullptr);
    // Shares by bytes; the labels show the percentages of the file.
    void SetShares(std::uint64_t freeBytes, std::uint64_t usedBytes, int freePercent,
                   int usedPercent);
    QSize sizeHint() const override;
    // Degrees of the free slice (0 to 360), for tests.
    double freeDegrees() const { return freeDegrees_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double freeDegrees_ = 0;
    bool empty_ = true;
    int freePercent_ = 0;
    int usedPercent_ = 0;
};

// The window of WSPACE.EXE: C:\KELVANOR\DDRIVE.XLT shown with the drive's
// picture, its size, free and used space in bytes and in the unit, and the
// pie. A missing or malformed file shows a sentence saying so instead.
class SpaceWindow : public QDialog {
    Q_OBJECT
public:
    explicit SpaceWindow(const platform::Host& host, QWidget* parent = nullptr);

private:
    // The controls, each with its member name as its objectName.
    QLabel* Image1 = nullptr;        // the drive's picture
    QLabel* Label1 = nullptr;        // the drive line
    QLabel* LabelSize = nullptr;     // size in the unit and in bytes
    QLabel* LabelFree = nullptr;     // free space
    QLabel* LabelUsed = nullptr;     // used space
    QLabel* LabelReserved = nullptr; // what the file system keeps for the system, when it keeps any
    SpacePie* Pie = nullptr;
    QLabel* LabelProblem = nullptr;  // what is wrong with the file, when it is
    QPushButton* Command1 = nullptr; // "OK"

    void ShowSpace(const platform::Host& host, const DriveSpace& space);
    void ShowProblem(const QString& text);
};

// "1,213,952" : a byte count with thousands separators.
QString GroupedNumber(std::uint64_t value);

} // namespace kelvanor::wspace
