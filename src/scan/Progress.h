// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

// How a scan tells the windows how far it is: the main window's progress bar
// and hint line, the hourglass pointer, and the explicit repaints that keep
// the main window and the Scan Now window drawn during the long steps. The
// engine calls these per file, so an implementation keeps them cheap (store
// the value, let a timer or the next repaint show it).

namespace kelvanor::scan {

class ScanProgress {
public:
    virtual ~ScanProgress() = default;

    // Minimum and maximum of the progress bar.
    virtual void SetRange(long long /*minimum*/, long long /*maximum*/) {}
    // Value of the progress bar; the default keeps it so the steps work
    // without a window.
    virtual void SetValue(long long value) { value_ = value; }
    virtual long long Value() const { return value_; }
    // Repaint the main window and every control of the Scan Now window, and
    // let pending window events run.
    virtual void Repaint() {}
    // The hint line of the main window.
    virtual void SetHint(std::string_view /*hint*/) {}
    // The hourglass pointer while true.
    virtual void SetBusy(bool /*busy*/) {}

protected:
    long long value_ = 0;
};

// One step of the walk's bar (once per directory found): it climbs to 100,
// then the windows are repainted and it starts again at 0, so they are drawn
// once every 101 directories.
inline void WalkStep(ScanProgress& progress) {
    const long long value = progress.Value();
    if (value < 100) {
        progress.SetValue(value + 1);
    } else {
        progress.Repaint();
        progress.SetValue(0);
    }
}

// One step of a bar that climbs to `maximum` and starts again at 0, without a
// repaint (listing files, counting lines, matching).
inline void CycleStep(ScanProgress& progress, long long maximum) {
    const long long value = progress.Value();
    progress.SetValue(value < maximum ? value + 1 : 0);
}

} // namespace kelvanor::scan
