// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <QWidget>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kelvanor {

class PathListBox;
class PathRowsModel;

// The filter windows are short-lived side windows: each closes itself as soon
// as another window of the program becomes active and keeps nothing between
// openings.

// "Filters\Display": the filter table as text.
class FilterDisplayWindow : public QWidget {
    Q_OBJECT
public:
    FilterDisplayWindow(const platform::Host& host, QWidget* owner);

    // Shows the text; CR LF line ends become the box's lines.
    void SetText(const std::string& text);

private:
    // The controls, named as the form names them (their objectName too).
    QLabel* Image1;
    QLabel* Label1;
    QPlainTextEdit* Text1;
    QPushButton* Command1;
    QPushButton* Command2;
};

// The three list windows: activate, deactivate and remove filters.
enum class FilterListKind { Activate, Deactivate, Remove };

// "Filters\Activate", "Filters\Deactivate" and "Filters\Remove": a list of
// whole filter lines and one command on the selected entry, which a
// double-click runs too. The list shows what the window has written.
class FilterListWindow : public QWidget {
    Q_OBJECT
public:
    // The window changes the configuration file `iniPath`.
    FilterListWindow(const platform::Host& host, const std::string& iniPath, FilterListKind kind,
                     QWidget* owner);

    // Adds the lines to the list, in order.
    void AddEntries(const std::vector<std::string>& lines);
    // The window's command on the selected entry.
    void ApplyToSelected();

    FilterListKind kind() const { return kind_; }

private:
    // The controls, named as the form names them (their objectName too).
    QLabel* Image1;
    PathListBox* List1;
    QPushButton* Command1;
    QPushButton* Command2;

    const platform::Host& host_;
    const std::string iniPath_;
    FilterListKind kind_;
    // The filter lines the list shows.
    PathRowsModel* lines_;
};

// "Filters\Add": a value and its status; Submit, Enter or a line feed in the
// value field adds it.
class AddFilterWindow : public QWidget {
    Q_OBJECT
public:
    // The window adds to the configuration file `iniPath`.
    AddFilterWindow(const platform::Host& host, const std::string& iniPath, QWidget* owner);

    // Adds the value as it stands with the chosen status, then empties the
    // field whether or not a filter was added.
    void Submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls, named as the form names them (their objectName too).
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* Text1;
    QGroupBox* Frame1;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QPushButton* Command1;
    QPushButton* Command2;

    const platform::Host& host_;
    const std::string iniPath_;
};

// "Filters\Restore": tells that the initial filters are back.
class FiltersRestoredNotice : public QWidget {
    Q_OBJECT
public:
    explicit FiltersRestoredNotice(QWidget* owner);

private:
    // The controls, named as the form names them (their objectName too).
    QLabel* Image1;
    QLabel* Label1;
    QPushButton* Command1;
};

} // namespace kelvanor
