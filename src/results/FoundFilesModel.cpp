// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/FoundFilesModel.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace kelvanor {

// Holds a scan's whole listing and, in rows_, the ascending numbers of its entries still shown.
// Taking a file off the list erases only its number, so the listing keeps what each path named for
// the cleaning commands. RowOf searches rows_ by halves and needs that order.
void FoundFilesModel::Load(ListedFiles listed, scan::FoundReasons reasons) {
    beginResetModel();
    listed_ = std::move(listed);
    reasons_ = std::move(reasons);
    rows_.resize(listed_.entries());
    std::iota(rows_.begin(), rows_.end(), std::uint32_t{0});
    endResetModel();
}

void FoundFilesModel::Clear() {
    Load(ListedFiles());
}

int FoundFilesModel::RowOf(std::string_view path) const {
    const std::optional<std::size_t> first = listed_.FirstEntryOf(path);
    if (!first) {
        return -1;
    }
    // The rows hold their entries in the list's order.
    auto at = std::lower_bound(rows_.begin(), rows_.end(), *first);
    // With rows 0, 2, 3, a path first listed as entry 2 is in row 1; for entry 1 the search stops
    // at the same row, but the numbers differ.
    if (at != rows_.end() && *at == *first) {
        return static_cast<int>(at - rows_.begin());
    }
    // The first entry left the list: a path listed twice may have a later
    // one on it.
    if (listed_.entries() == listed_.size()) {
        return -1;
    }
    for (; at != rows_.end(); ++at) {
        if (listed_.EntryPath(*at) == path) {
            return static_cast<int>(at - rows_.begin());
        }
    }
    return -1;
}

QString FoundFilesModel::Reason(std::size_t row) const {
    const std::string reason = reasons_.Explain(rows_[row]);
    return QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
}

QVariant FoundFilesModel::data(const QModelIndex& index, int role) const {
    if ((role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) && index.isValid() &&
        index.row() < rowCount()) {
        const QString reason = Reason(static_cast<std::size_t>(index.row()));
        return reason.isEmpty() ? QVariant() : QVariant(reason);
    }
    // A row without a reason has no tool tip; the other roles are the base model's.
    return PathListModel::data(index, role);
}

void FoundFilesModel::Erase(std::size_t row) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

} // namespace kelvanor
