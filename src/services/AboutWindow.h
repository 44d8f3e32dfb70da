// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kelvanor {

// "About": what the program does, in a small window that closes on OK or as
// soon as another window of the program becomes active.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* owner);

private:
    // The controls, named as the form names them (their objectName too).
    QLabel* Image1;
    QLabel* Label1;
    QPushButton* Command1;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label6;
    QLabel* Label2;
    QLabel* Licence;
};

} // namespace kelvanor
