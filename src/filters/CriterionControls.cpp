// SPDX-License-Identifier: GPL-3.0-or-later
#include "filters/CriterionControls.h"

#include "core/Text.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace kelvanor {

namespace {

constexpr int kMostDays = 360;
// Switching the criterion on always starts from this many days.
constexpr int kDaysWhenSwitchedOn = 180;

} // namespace

CriterionControls::CriterionControls(const CriterionControlSet& controls, DateCriterion& criterion,
                                     QObject* parent)
    : QObject(parent), c_(controls), criterion_(criterion) {
    connect(c_.includeFiles, &QCheckBox::clicked, this, &CriterionControls::IncludeFilesClicked);
    connect(c_.dayLess, &QPushButton::clicked, this, &CriterionControls::DayLess);
    connect(c_.dayMore, &QPushButton::clicked, this, &CriterionControls::DayMore);
    // The slider moved by the mouse or the keys, or set by a command.
    connect(c_.days, &QSlider::valueChanged, this, &CriterionControls::ShowDays);
    // Only a choice from the list counts: text typed into the comparison's
    // field changes nothing.
    connect(c_.dateKind, &QComboBox::activated, this,
            [this](int index) { criterion_.dateKind = static_cast<DateKind>(index); });
    connect(c_.comparison, &QComboBox::activated, this, &CriterionControls::ComparisonActivated);
    c_.comparison->setInsertPolicy(QComboBox::NoInsert);
    // The box, its field, and its list with the area that takes the clicks.
    // Filters run last installed first: these see an event of the list
    // before the box's own filter there acts on it.
    c_.comparison->installEventFilter(this);
    if (QLineEdit* field = c_.comparison->lineEdit()) {
        field->installEventFilter(this);
    }
    QAbstractItemView* list = c_.comparison->view();
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    list_ = list;
    listArea_ = list->viewport();
}

bool CriterionControls::eventFilter(QObject* watched, QEvent* event) {
    // An editable box also takes for chosen the entry whose text (or a
    // beginning the field completes) was typed and then confirmed, by Enter
    // or by leaving the field. The input event under way tells that from a
    // choice; other events (painting, timers) leave the verdict as it is.
    const bool inList = watched == list_ || watched == listArea_;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
        switch (key->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Select:
            choosing_ = inList;
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The box steps to the next entry; its field and its list do not.
            choosing_ = plain && watched == c_.comparison;
            break;
        default:
            choosing_ = false;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        choosing_ = inList;
        break;
    case QEvent::Wheel:
        choosing_ = !inList;
        break;
    case QEvent::FocusOut:
        // Leaving the field confirms what was typed there. The list losing
        // the focus as it closes on a choice confirms nothing.
        if (!inList) {
            choosing_ = false;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::InputMethod:
        choosing_ = false;
        break;
    default:
        break;
    }
    return false;
}

void CriterionControls::ComparisonActivated(int index) {
    if (choosing_) {
        choosing_ = false;
        criterion_.comparison = static_cast<Comparison>(index);
        return;
    }
    // Typed text confirmed: the box goes back to the comparison that applies.
    if (const int applies = static_cast<int>(criterion_.comparison); index != applies) {
        c_.comparison->setCurrentIndex(applies);
    }
}

void CriterionControls::SetUpDays() {
    c_.days->setRange(0, kMostDays);
    c_.days->setSingleStep(1);
    c_.days->setPageStep(30);
    c_.days->setTickInterval(30);
    c_.days->setValue(0);
    c_.daysBox->setText("***");
}

void CriterionControls::SetUpLists() {
    c_.dateKind->clear();
    c_.dateKind->addItems({"Date created", "Date accessed", "Date modified"});
    c_.dateKind->setCurrentIndex(0);
    c_.comparison->clear();
    c_.comparison->addItems({" <  X day(s)", " =  X day(s)", " >  X day(s)"});
    c_.comparison->setCurrentIndex(0);
    criterion_ = DateCriterion{};
    c_.includeFiles->setChecked(false);
    EnableGroup(false);
}

void CriterionControls::EnableGroup(bool enabled) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{c_.exclude, c_.days, c_.daysBox, c_.daysUnit, c_.dayLess,
                                         c_.dayMore, c_.comparison, c_.dateKind}) {
        control->setEnabled(enabled);
    }
}

void CriterionControls::IncludeFilesClicked() {
    const bool on = c_.includeFiles->isChecked();
    criterion_.enabled = on;
    c_.days->setValue(on ? kDaysWhenSwitchedOn : 0);
    ShowDays();
    if (!on) {
        c_.daysBox->setText("***");
    }
    EnableGroup(on);
}

void CriterionControls::DayLess() {
    if (c_.days->value() <= 0) {
        return;
    }
    c_.days->setValue(c_.days->value() - 1);
}

void CriterionControls::DayMore() {
    if (c_.days->value() >= kMostDays) {
        return;
    }
    c_.days->setValue(c_.days->value() + 1);
}

void CriterionControls::ShowDays() {
    criterion_.days = c_.days->value();
    if (criterion_.enabled) {
        c_.daysBox->setText(QString::fromStdString(CounterText(c_.days->value())));
    }
}

} // namespace kelvanor
