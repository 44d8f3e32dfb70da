// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace kelvanor {

// The splash window shown while start-up runs: no border, a picture fills it.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(const platform::Host& host);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

// The install notice, shown once after installation.
class InstallNotice : public QWidget {
    Q_OBJECT
public:
    explicit InstallNotice(const platform::Host& host, QWidget* owner = nullptr);

private:
    // The controls, named as the form names them (their objectName too).
    QLabel* Image1;
    QLabel* Label1;
    QPushButton* Command1;

    void DisplayReadme();

    const platform::Host& host_;
};

} // namespace kelvanor
