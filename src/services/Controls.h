#pragma once

#include "platform/Host.h"

#include <QColor>
#include <QString>

#include <QRadioButton>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

namespace kelvanor {

class PictureButton;

// Builders for the controls of the program's windows: each takes the form's
// control name (also its Qt object name) and its place in twips.
template <typename T, typename... Args>
T* MakeNamed(QWidget* parent, const char* name, Args&&... args) {
    auto* control = new T(std::forward<Args>(args)..., parent);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, int left, int top, int width, int height);
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                  int width, int height);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height);
PictureButton* MakePicture(const platform::Host& host, QWidget* parent, const char* name, int left,
                           int top, int width, int height);

// An option button whose caption wraps onto further lines inside its box.
class WrappingOption : public QRadioButton {
    Q_OBJECT
public:
    WrappingOption(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The text of the selected entry of a list box; empty when the list is empty
// or no entry is selected.
QString SelectedEntry(const QListWidget* list);
// Removes the selected entry; afterwards no entry is selected.
void RemoveSelectedEntry(QListWidget* list);

// "MS Sans Serif" 8.25 bold and friends: the window font, bold.
void SetBold(QWidget* control);
void SetTextColor(QWidget* control, const QColor& color);

} // namespace kelvanor
