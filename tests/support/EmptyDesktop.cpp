// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every window test: the desktop is one of the test's own with
// no program for any type, so the program's documents go to the desktop's
// opener (a test's recording xdg-open), whatever programs the machine has.
#include "support/TestDesktop.h"

#include <QCoreApplication>
#include <memory>

namespace {

void UseAnEmptyDesktop() {
    static const auto desktop = std::make_unique<kelvanor::test::TestDesktop>();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(UseAnEmptyDesktop)
