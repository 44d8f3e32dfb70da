// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"
#include "safearea/SafeArea.h"

#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;

namespace kelvanor {

class HoverHints;
class PathListBox;
class PathRowsModel;
class PictureButton;

// The Safe Area window: the files kept in C:\KELVANOR\SaveArea, listed by
// their saved names, to restore to their places, delete, or take off the list.
class SafeAreaWindow : public QWidget {
    Q_OBJECT
public:
    explicit SafeAreaWindow(const platform::Host& host, QWidget* parent = nullptr);

    bool unloaded() const { return unloaded_; }

    // Commands of the window, as its controls run them.
    void Remove();
    void Delete();
    void Empty();
    void RestoreSelected();
    void RestoreAll();

Q_SIGNALS:
    // The window unloads, whatever the cause.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls, named as the form names them (their objectName too).
    QLabel* Image2;
    QLabel* Label1;
    PictureButton* Image1;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command5;
    QPushButton* Command4;
    QPushButton* Command6;
    PathListBox* List1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;

    void BuildControls();
    void Load();
    void ShowFilesCount();
    // Runs `act` on the selected entry, which leaves the list when it was
    // done; else the status line says `refusal`.
    void ActOnSelected(const std::function<bool(std::string_view)>& act, const char* refusal);
    // Runs `act` on every entry and closes the window when none was refused;
    // else the status line says `refusals` with their number.
    void ActOnAll(const std::function<bool(std::string_view)>& act, const char* refusals);
    // Runs `act` on every listed entry; the list keeps only the entries it
    // refused. True when it refused none.
    bool KeepRefused(const std::function<bool(std::string_view)>& act);
    // After a restore: the list keeps the entries that still name a saved
    // copy (refused, or holding the file a swap replaced), the selected one
    // staying selected, and the Files count follows.
    void KeepListed(const std::unordered_map<std::string, Restored>& outcomes);
    static int CountSwapped(const std::vector<std::pair<std::string, Restored>>& restored);
    // The status line after restores that swapped `swapped` files.
    static QString SwapLine(int swapped);

    const platform::Host& host_;
    // The saved names the list shows.
    PathRowsModel* saved_;
    HoverHints* hints_ = nullptr;
    bool unloaded_ = false;
};

} // namespace kelvanor
