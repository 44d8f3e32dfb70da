// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QLabel;
class QWidget;

namespace kelvanor {

// What a status line says while the pointer rests on nothing that has a hint.
inline constexpr char kIdleHint[] = "... / ...";

// Explains a window's controls in its status line: moving the pointer over a
// control of the table writes that control's hint into the line. Leaving a
// control does not clear the line. A control's hint shows only while the
// pointer is over the control itself, not over a child that has no hint of its
// own, so a frame's hint covers only its free area.
class HoverHints : public QObject {
    Q_OBJECT
public:
    // `repaintAtOnce` repaints the line as soon as it changes, so the text shows
    // even while a long command keeps the window busy.
    HoverHints(QLabel* statusLine, bool repaintAtOnce, QObject* parent);

    // Also names the control to accessibility tools by the hint's short form
    // ("Clean All ! ..." names "Clean All"), unless it has a name already, and
    // shows the hint when the control takes the keyboard's focus.
    void Add(QWidget* control, const QString& hint);

    // Writes a command's outcome into the status line and keeps it there:
    // no hint takes its place until Release, which the window calls at its
    // next command or selection.
    void Hold(const QString& text);
    void Release() { held_ = false; }
    bool held() const { return held_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowHint(const QString& hint);

    QLabel* statusLine_;
    bool repaintAtOnce_;
    bool held_ = false;
    QHash<QObject*, QString> hints_;
};

} // namespace kelvanor
