#include "filters/CriterionControls.h"

#include "core/Text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace kelvanor {

namespace {

constexpr int kMostDays = 360;
// Switching the criterion on always starts from this many days.
constexpr int kDaysWhenSwitchedOn = 180;

} // namespace

CriterionControls::CriterionControls(const CriterionControlSet& controls, SharedState& state,
                                     QObject* parent)
    : QObject(parent), c_(controls), state_(state) {
    connect(c_.includeFiles, &QCheckBox::clicked, this, &CriterionControls::IncludeFilesClicked);
    connect(c_.dayLess, &QPushButton::clicked, this, &CriterionControls::DayLess);
    connect(c_.dayMore, &QPushButton::clicked, this, &CriterionControls::DayMore);
    // The slider moved by the mouse or the keys, or set by a command.
    connect(c_.days, &QSlider::valueChanged, this, &CriterionControls::ShowDays);
    // Only a choice from the list counts: text typed into the comparison's
    // field changes nothing.
    connect(c_.dateKind, &QComboBox::activated, this,
            [this](int index) { state_.dateCriterion.dateKind = index; });
    connect(c_.comparison, &QComboBox::activated, this,
            [this](int index) { state_.dateCriterion.comparison = index; });
    c_.comparison->setInsertPolicy(QComboBox::NoInsert);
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
    state_.dateCriterion = DateCriterion{};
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
    state_.dateCriterion.enabled = on;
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
    state_.dateCriterion.days = c_.days->value();
    if (state_.dateCriterion.enabled) {
        c_.daysBox->setText(QString::fromStdString(CounterText(c_.days->value())));
    }
}

} // namespace kelvanor
