// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/LinePrinter.h"

#include <QPrinter>

namespace kelvanor {

// Places lines by their baseline and turns the page when one no longer fits; metrics_ is set only
// once the painter has begun, so it doubles as the ready flag.
LinePrinter::LinePrinter(QPrinter& printer) : printer_(printer) {
    if (!painter_.begin(&printer_)) {
        return;
    }
    metrics_.emplace(painter_.font(), &printer_);
    pageHeight_ = printer_.pageLayout().paintRectPixels(printer_.resolution()).height();
    y_ = metrics_->ascent();
}

bool LinePrinter::Print(const QString& line) {
    if (!metrics_) {
        return false;
    }
    // With a height of 1000 and a descent of 4, baseline 996 still fits.
    if (y_ + metrics_->descent() > pageHeight_) {
        if (!printer_.newPage()) {
            return false;
        }
        y_ = metrics_->ascent();
    }
    painter_.drawText(0, y_, line);
    y_ += metrics_->lineSpacing();
    return true;
}

} // namespace kelvanor
