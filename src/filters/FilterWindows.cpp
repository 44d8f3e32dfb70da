// SPDX-License-Identifier: GPL-3.0-or-later
#include "filters/FilterWindows.h"

#include "core/Config.h"
#include "filters/FilterEntries.h"
#include "services/Controls.h"
#include "services/LeaveCloser.h"
#include "services/PathListBox.h"
#include "services/Twips.h"
#include "services/WindowKeys.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kelvanor {

namespace {

// What every filter window shares: its form name, caption and size, a place
// beside its owner, unloading on close and closing when it loses the focus.
void SetUpFilterWindow(QWidget* window, QWidget* owner, const char* form, const char* caption,
                       int width, int height) {
    window->setObjectName(QString::fromLatin1(form));
    window->setWindowTitle(QString::fromLatin1(caption));
    // Closing deletes the window, so it must be created with new, and a pointer kept elsewhere
    // dangles once it has closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The controls get fixed places and no layout moves them, hence a size that cannot change.
    window->setFixedSize(Twips(width), Twips(height));
    // For a window, move() takes screen coordinates; pos() gives those only when the owner is
    // itself a top-level window. Without an owner the placement is left to the window system.
    if (owner != nullptr) {
        window->move(owner->pos() + QPoint(Twips(1800), Twips(600)));
    }
    new LeaveCloser(window);
}

// The length is passed along, so a zero byte does not end the text. Bytes that are not valid UTF-8
// become replacement characters: the result is for showing, not for writing back.
QString FromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

FilterDisplayWindow::FilterDisplayWindow(const platform::Host& host, QWidget* owner)
    : QWidget(owner, SideWindowFlags()) {
    SetUpFilterWindow(this, owner, "Form2", "Filters\\Display", 4800, 3720);
    Image1 = MakeCornerPicture(this, "Image1", 120, 120, 480);
    Label1 = MakeLabel(this, "Label1", "List", 720, 240, 1095, 255);
    SetBold(Label1);
    Text1 = MakeNamed<QPlainTextEdit>(this, "Text1");
    // 120 + 4560 = 4680 leaves a margin of 120 in the width of 4800 given above; the two change
    // together.
    PlaceTwips(Text1, 120, 720, 4560, 2280);
    Text1->setReadOnly(true);
    Text1->setAccessibleName("Filter list");
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetBold(Text1);
    Command1 = MakeButton(this, "Command1", "OK", 120, 3180, 1215, 375);
    Command2 = MakeHelpButton(this, "Command2", 1440, 3180, 615, 375);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    // The capture refers to the caller's Host, not to the parameter, so it holds after the
    // constructor returns, as long as the Host outlives the window.
    connect(Command2, &QPushButton::clicked, this, [&host] { OpenHelpFile(host); });
    SetUpWindowKeys(this, {.exit = Command1, .help = Command2});
}

void FilterDisplayWindow::SetText(const std::string& text) {
    QString shown = FromBytes(text);
    shown.replace("\r\n", "\n");
    Text1->setPlainText(shown);
}

// The path is copied but the Host only referred to, so the Host must outlive the window.
FilterListWindow::FilterListWindow(const platform::Host& host, const std::string& iniPath,
                                   FilterListKind kind, QWidget* owner)
    : QWidget(owner, SideWindowFlags()), host_(host), iniPath_(iniPath), kind_(kind),
      lines_(new PathRowsModel(this)) {
    struct Setting {
        const char* form;
        const char* caption;
        const char* command;
    };
    static constexpr Setting kSettings[] = {
        {"Form3", "Filters\\Activate", "Activate  Selected"},
        {"Form4", "Filters\\Deactivate", "Deactivate Selected"},
        {"Form6", "Filters\\Remove", "Remove Selected"},
    };
    // The kind's value is the row number, so the rows must keep the order of FilterListKind:
    // Remove is 2 and picks "Form6". A new kind needs a row here and a branch in ApplyToSelected,
    // which otherwise writes status 'D' for it.
    const Setting& setting = kSettings[static_cast<int>(kind)];
    SetUpFilterWindow(this, owner, setting.form, setting.caption, 4800, 3720);
    Image1 = MakeCornerPicture(this, "Image1", 120, 120, 480);
    List1 = MakeNamed<PathListBox>(this, "List1", lines_);
    PlaceTwips(List1, 120, 720, 4560, 2280);
    List1->setAccessibleName("Filters");
    SetBold(List1);
    Command1 =
        MakeButton(this, "Command1", QString::fromLatin1(setting.command), 120, 3180, 2175, 375);
    Command2 = MakeHelpButton(this, "Command2", 2400, 3180, 615, 375);
    // Both signals lead to the same method, which asks the list for its selection and takes
    // nothing from the signal.
    connect(Command1, &QPushButton::clicked, this, &FilterListWindow::ApplyToSelected);
    connect(List1, &PathListBox::entryDoubleClicked, this, &FilterListWindow::ApplyToSelected);
    connect(Command2, &QPushButton::clicked, this, [this] { OpenHelpFile(host_); });
    SetUpWindowKeys(this, {.escapeCloses = true, .help = Command2});
}

// Changes the list alone, not the file; a further call adds below the lines already there.
void FilterListWindow::AddEntries(const std::vector<std::string>& lines) {
    lines_->Append(lines);
}

void FilterListWindow::ApplyToSelected() {
    const std::string entry = List1->SelectedPath();
    // Tested before the row is converted: a negative row would become a huge index.
    if (entry.empty()) {
        return;
    }
    // Taken along with the entry, before the write, so that Set below replaces the row the entry
    // came from.
    const auto row = static_cast<std::size_t>(List1->currentRow());
    // The list shows what the window has written: an entry changes or goes
    // only once the file took the change.
    if (kind_ == FilterListKind::Remove) {
        // Only the removed line leaves the file: a filter that another
        // program added since the window opened stays.
        if (RemoveFilterLine(host_, iniPath_, entry).ok()) {
            List1->RemoveSelected();
        }
        // Leaves even when the removal failed; going on would write the entry back with status
        // 'D'.
        return;
    }
    const std::string changed =
        FilterEntryWithStatus(entry, kind_ == FilterListKind::Activate ? 'A' : 'D');
    // Only the changed entry is written, so the other lines keep what the
    // file holds now, even where another program changed them meanwhile.
    if (ApplyFilterEntries(host_, iniPath_, {changed}).ok()) {
        lines_->Set(row, changed);
    }
}

AddFilterWindow::AddFilterWindow(const platform::Host& host, const std::string& iniPath,
                                 QWidget* owner)
    : QWidget(owner, SideWindowFlags()), host_(host), iniPath_(iniPath) {
    SetUpFilterWindow(this, owner, "Form5", "Filters\\Add", 4800, 2640);
    Image1 = MakeCornerPicture(this, "Image1", 120, 120, 480);
    Label1 = MakeLabel(this, "Label1", "Add", 720, 240, 1095, 255);
    SetBold(Label1);
    Label2 = MakeLabel(this, "Label2", "Value :", 120, 840, 855, 255);
    Text1 = MakeNamed<QLineEdit>(this, "Text1");
    PlaceTwips(Text1, 1020, 795, 3660, 330);
    Text1->setAccessibleName("Value");
    Frame1 = MakeFrame(this, "Frame1", 120, 1320, 2760, 1080);
    Frame1->setTitle("status");
    Option1 = MakeNamed<QRadioButton>(Frame1, "Option1", QString("Activated"));
    PlaceTwips(Option1, 120, 300, 2400, 285);
    Option2 = MakeNamed<QRadioButton>(Frame1, "Option2", QString("Deactivated"));
    PlaceTwips(Option2, 120, 660, 2400, 285);
    // The two buttons share the parent Frame1, which makes them exclusive. With one checked from
    // the start, exactly one stays checked, so Submit needs to ask only Option1.
    Option1->setChecked(true);
    Command1 = MakeButton(this, "Command1", "Submit", 3060, 1440, 1215, 375);
    Command2 = MakeHelpButton(this, "Command2", 3060, 1920, 615, 375);
    connect(Command1, &QPushButton::clicked, this, &AddFilterWindow::Submit);
    connect(Command2, &QPushButton::clicked, this, [this] { OpenHelpFile(host_); });
    Text1->installEventFilter(this);
    SetUpWindowKeys(this, {.escapeCloses = true, .help = Command2});
}

bool AddFilterWindow::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first because the cast below holds only for key events. Return and the
    // keypad's Enter are told by key code; a line feed may come from another key, such as Ctrl+J
    // where the platform gives its text as "\n".
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter (character 13) and a line feed (character 10) submit.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            key->text() == QStringLiteral("\r") || key->text() == QStringLiteral("\n")) {
            Submit();
            // Consumes the key, so the field does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AddFilterWindow::Submit() {
    // Kept in a variable because the view passed below points into its bytes. The size counts
    // bytes, not characters: "é" gives 2.
    const QByteArray value = Text1->text().toUtf8();
    AddFilterLine(host_, iniPath_,
                  std::string_view(value.constData(), static_cast<std::size_t>(value.size())),
                  Option1->isChecked());
    // The window stays open and the status stays as chosen, so several values can be added in a
    // row.
    Text1->clear();
}

// Only shows the message: it gets neither Host nor path and restores nothing itself.
FiltersRestoredNotice::FiltersRestoredNotice(QWidget* owner) : QWidget(owner, SideWindowFlags()) {
    SetUpFilterWindow(this, owner, "Form7", "Filters\\Restore", 5760, 1560);
    Image1 = MakeCornerPicture(this, "Image1", 120, 120, 480);
    Label1 = MakeLabel(this, "Label1", "Initial parameters have been successfuly restored", 720,
                       240, 4920, 375);
    Label1->setAlignment(Qt::AlignCenter);
    SetBold(Label1);
    Command1 = MakeButton(this, "Command1", "OK", 2280, 840, 1215, 375);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    SetUpWindowKeys(this, {.exit = Command1});
}

} // namespace kelvanor
