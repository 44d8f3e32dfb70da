// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/FoundFilesModel.h"

#include <numeric>
#include <utility>

namespace kelvanor {

void FoundFilesModel::Load(ListedFiles listed) {
    beginResetModel();
    listed_ = std::move(listed);
    // Rows start as the entry indexes in order: three entries give 0, 1, 2, and erasing row 1
    // leaves 0, 2, so row 1 then shows entry 2.
    rows_.resize(listed_.entries());
    std::iota(rows_.begin(), rows_.end(), std::uint32_t{0});
    endResetModel();
}

void FoundFilesModel::Clear() {
    Load(ListedFiles());
}

void FoundFilesModel::Erase(std::size_t row) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

} // namespace kelvanor
