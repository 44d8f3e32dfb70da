#pragma once

#include "core/SharedState.h"
#include "platform/Host.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace kelvanor {

class ResultsWindow;

// What a scan asks of the window it was started from: the shared state and
// the host, the days set for the age criterion, where to show its progress,
// and the results window to fill.
class ScanCaller {
public:
    virtual ~ScanCaller() = default;

    virtual SharedState& state() = 0;
    virtual const platform::Host& host() const = 0;
    // The window that owns the Scan Now window.
    virtual QWidget* callerWindow() = 0;
    // The days of the age criterion as they stand when the matching starts.
    virtual int CriterionDays() const = 0;
    virtual QProgressBar* progressBar() = 0;
    virtual QLabel* hintLine() = 0;
    // Shows the results window, loading it when it is not loaded.
    virtual ResultsWindow* ShowResultsWindow() = 0;
};

} // namespace kelvanor
