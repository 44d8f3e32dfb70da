// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notice/NoticeTexts.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace kelvanor::notice {

// The small fixed-size window of a notice program: an icon, the message and an
// OK button that ends it.
class NoticeWindow : public QDialog {
    Q_OBJECT

public:
    explicit NoticeWindow(const Notice& notice, QWidget* parent = nullptr);

private:
    // The controls, each with its member name as its objectName.
    QLabel* Image1 = nullptr;        // warning or information icon
    QLabel* Label1 = nullptr;        // the message
    QPushButton* Command1 = nullptr; // "OK"
};

} // namespace kelvanor::notice
