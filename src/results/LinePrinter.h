// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFontMetrics>
#include <QPainter>
#include <optional>

class QPrinter;
class QString;

namespace kelvanor {

// A print job of lines of text in the printer's own font, page after page:
// a line that does not fit below the last one begins the next page. The job
// begins with the object and ends with it.
class LinePrinter {
public:
    explicit LinePrinter(QPrinter& printer);
    LinePrinter(const LinePrinter&) = delete;
    LinePrinter& operator=(const LinePrinter&) = delete;

    // False when the printer could not begin the job.
    bool ready() const { return metrics_.has_value(); }
    // Prints the line below the last one; false when the printer failed (no
    // next page could begin), or was never ready.
    bool Print(const QString& line);

private:
    QPrinter& printer_;
    QPainter painter_;
    std::optional<QFontMetrics> metrics_;
    int pageHeight_ = 0;
    int y_ = 0; // the baseline of the next line
};

} // namespace kelvanor
