// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/HomeRules.h"

namespace kelvanor::desktop {

// Place::None has no entry in the table, so asking for it gives the first one, BrowserCache; a
// caller that must tell them apart tests for None first.
const PlaceEntry& EntryOf(Place place) {
    for (const PlaceEntry& entry : kPlaces) {
        if (entry.place == place) {
            return entry;
        }
    }
    return kPlaces.front();
}

const ProtectionEntry& EntryOf(Protection protection) {
    for (const ProtectionEntry& entry : kProtections) {
        if (entry.protection == protection) {
            return entry;
        }
    }
    return kProtections.front();
}

} // namespace kelvanor::desktop
