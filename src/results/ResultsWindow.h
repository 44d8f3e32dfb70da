#pragma once

#include "core/SharedState.h"
#include "platform/Host.h"

#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QPrinter;
class QProgressBar;
class QPushButton;

namespace kelvanor {

class HoverHints;
class PictureButton;

// The results window: the files the last scan found, one full path per entry,
// with their counters, the details of the selected file and the commands that
// inspect, print, delete or save them.
class ResultsWindow : public QWidget {
    Q_OBJECT
public:
    // True once the window has closed (it is deleted soon after).
    bool unloaded() const { return unloaded_; }

    ResultsWindow(const platform::Host& host, SharedState& state, QWidget* parent = nullptr);

    // Asks for the printer and the number of copies; false when cancelled.
    // Tests put a printer to a PDF file in its place.
    std::function<bool(QPrinter&)> askPrinter;

    // Commands of the window, as its controls run them.
    void ShowDetails();
    void LockUnlock();
    void Launch();
    void Print();
    void OpenHelp();
    // The counter step for a file that leaves the list.
    void CountOutFile(long long size, bool alsoTotalFiles);

    bool buttonsUnlocked() const { return buttonsUnlocked_; }

    PictureButton* Image1;
    PictureButton* Image2;
    PictureButton* Image3;
    PictureButton* Image4;
    PictureButton* Image5;
    PictureButton* Image6;
    PictureButton* Image7;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QProgressBar* ProgressBar1;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QListWidget* List1;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QLabel* Label15;
    QLabel* Label16;
    QLabel* Label17;
    QLabel* Label18;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void Load();
    QString SelectedPath() const;

    const platform::Host& host_;
    SharedState& state_;
    HoverHints* hints_ = nullptr;
    bool buttonsUnlocked_ = true;
    bool unloaded_ = false;
};

} // namespace kelvanor
