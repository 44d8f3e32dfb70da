// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QPrinter;
class QString;

namespace kelvanor {

// The dialogs the results window runs, handed to it by whoever makes it;
// without one it shows its own message boxes and the printer dialog.
class ResultsDialogs {
public:
    virtual ~ResultsDialogs() = default;
    // Print: asks for the printer and the number of copies; false when
    // cancelled.
    virtual bool AskPrinter(QPrinter& printer) = 0;
    // The question before Clean all or Save then clean all (Yes/No, stop
    // icon): true for Yes.
    virtual bool AskYesNo(const QString& title, const QString& text) = 0;
    // The summary after it (OK, information icon).
    virtual void Tell(const QString& title, const QString& text) = 0;
};

} // namespace kelvanor
