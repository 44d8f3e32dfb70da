// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ScanSettings.h"
#include "scan/ScanCaller.h"

#include <QPointer>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kelvanor {

class ScanRun;

// The Scan Now window: a complete drive scan, or a fast one from the drive's
// saved tree, then Continue runs the scan into the results window.
class ScanNowWindow : public QWidget {
    Q_OBJECT
public:
    // True once the window has closed (it is deleted soon after).
    bool unloaded() const { return unloaded_; }

    explicit ScanNowWindow(ScanCaller& main);
    ~ScanNowWindow() override;

    // Runs the scan the options chose.
    void ContinueScan();
    // True while a scan started from this window runs.
    bool scanning() const { return !run_.isNull(); }

Q_SIGNALS:
    // The scan ended (the window closes right after).
    void scanFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls, named as the form names them (their objectName too).
    QLabel* Label1;
    QGroupBox* Frame2;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;

    void Load();

    ScanCaller& main_;
    // The scan the options chose.
    ScanMode mode_ = ScanMode::Complete;
    QPointer<ScanRun> run_;
    bool unloaded_ = false;
};

} // namespace kelvanor
