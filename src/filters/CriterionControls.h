// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ScanSettings.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace kelvanor {

// The controls of the age criterion in the main window's "Advanced" group.
struct CriterionControlSet {
    QCheckBox* includeFiles; // "Include files ..."
    QPushButton* exclude;    // "Exclude"
    QComboBox* dateKind;     // date created, accessed, modified
    QComboBox* comparison;   // "<", "=", ">"
    QSlider* days;           // 0 to 360
    QPushButton* dayLess;    // "<"
    QPushButton* dayMore;    // ">"
    QLabel* daysBox;         // the days as counter text, "***" while off
    QLabel* daysUnit;        // "day(s)"
};

// Switches the age criterion on and off and keeps the main window's
// criterion in step with the controls. Nothing of it is saved: every start
// begins with the criterion off.
class CriterionControls : public QObject {
    Q_OBJECT
public:
    CriterionControls(const CriterionControlSet& controls, DateCriterion& criterion,
                      QObject* parent);

    // The slider's range and steps, 0 days, "***".
    void SetUpDays();
    // The lists filled and on their first entry, the criterion off and every
    // control but "Include files ..." disabled.
    void SetUpLists();

    // "Include files ..." clicked: on from 180 days, or off with 0 days.
    void IncludeFilesClicked();
    void DayLess();
    void DayMore();

protected:
    // Tells a choice of a comparison from text typed into its field.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowDays();
    void EnableGroup(bool enabled);
    void ComparisonActivated(int index);

    CriterionControlSet c_;
    DateCriterion& criterion_;
    // The input event the comparison box is handling is a choice of one of
    // its entries: a click or Enter in its list, an arrow key or the wheel.
    bool choosing_ = false;
    // The comparison's list and the area of it that takes the clicks, kept
    // so that the filter never asks the box, which may be going away.
    const QObject* list_ = nullptr;
    const QObject* listArea_ = nullptr;
};

} // namespace kelvanor
