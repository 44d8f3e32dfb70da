// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DiskReport.h"
#include "platform/Host.h"

#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;
class QThread;

namespace kelvanor::disktools {

// The disk checker, installed as C:\WINDOWS\scandskw.exe: for the drive that
// ZR Kelvanor handed over in C:\KELVANOR\DTOOL.XLT, the file system's kind,
// device, access, size and free space. It reads only.
class ScanDiskWindow : public QDialog {
    Q_OBJECT
public:
    explicit ScanDiskWindow(const platform::Host& host, QWidget* parent = nullptr);

private:
    // The controls, each with its member name as its objectName.
    QLabel* Label1 = nullptr;        // heading: the drive
    QTableWidget* List1 = nullptr;   // caption and value rows
    QLabel* Label2 = nullptr;        // verdict, or why there is nothing to show
    QPushButton* Command1 = nullptr; // "Close"
};

// The defragmenter, installed as C:\WINDOWS\defrag.exe: how many pieces the
// largest files of the handed-over drive lie in, and that nothing needs doing.
// The drive is walked on a worker thread; the window stays responsive.
class DefragWindow : public QDialog {
    Q_OBJECT
public:
    // Looks at up to `maxEntries` entries of the drive and its `sampleSize`
    // largest files.
    explicit DefragWindow(const platform::Host& host, std::size_t sampleSize = 20,
                          std::uint64_t maxEntries = 500000, QWidget* parent = nullptr);
    ~DefragWindow() override;

signals:
    // The sample is in the window.
    void Sampled();

private:
    // The controls, each with its member name as its objectName.
    QLabel* Label1 = nullptr;        // heading: the drive
    QLabel* Label2 = nullptr;        // summary
    QTableWidget* List1 = nullptr;   // file, size, pieces
    QLabel* Label3 = nullptr;        // advice
    QPushButton* Command1 = nullptr; // "Close"

    void ShowSample(const platform::FragmentationSample& sample);

    QThread* worker_ = nullptr;
};

} // namespace kelvanor::disktools
