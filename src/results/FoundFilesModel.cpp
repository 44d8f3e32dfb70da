// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/FoundFilesModel.h"

#include <numeric>
#include <utility>

namespace kelvanor {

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
    return PathListModel::data(index, role);
}

void FoundFilesModel::Erase(std::size_t row) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

} // namespace kelvanor
