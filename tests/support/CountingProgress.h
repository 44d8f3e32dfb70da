// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scan/Progress.h"

#include <string>
#include <string_view>
#include <vector>

// A test double of the scan's progress interface. It keeps the namespace of
// the interface it implements, so a test names it as scan::CountingProgress.

namespace kelvanor::scan {

// Records what a scan reported, for the tests to check.
class CountingProgress : public ScanProgress {
public:
    void SetRange(long long minimum, long long maximum) override {
        ranges.push_back({minimum, maximum});
    }
    void SetValue(long long value) override {
        value_ = value;
        ++valueChanges;
        if (value > highestValue) {
            highestValue = value;
        }
    }
    void Repaint() override {
        ++repaints;
        valuesAtRepaint.push_back(value_);
    }
    void SetHint(std::string_view hint) override { hints.emplace_back(hint); }
    void SetBusy(bool busy) override { busyChanges.push_back(busy); }

    struct Range {
        long long minimum;
        long long maximum;
        friend bool operator==(const Range&, const Range&) = default;
    };
    std::vector<Range> ranges;
    std::vector<std::string> hints;
    std::vector<bool> busyChanges;
    std::vector<long long> valuesAtRepaint;
    long long valueChanges = 0;
    long long highestValue = 0;
    int repaints = 0;
};

} // namespace kelvanor::scan
