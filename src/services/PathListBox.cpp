// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/PathListBox.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <utility>

namespace kelvanor {

void PathRows::Reserve(std::size_t bytes, std::size_t rows) {
    bytes_.reserve(bytes);
    spans_.reserve(rows);
}

void PathRows::Append(std::string_view path) {
    spans_.push_back({bytes_.size(), path.size()});
    bytes_.append(path);
}

void PathRows::Erase(std::size_t row) {
    // The bytes stay where they are until the rows are replaced: an erase is
    // one move of the spans after it.
    spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(row));
}

class PathListBox::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) {
            return {};
        }
        return TextOf(index.row());
    }

    QString TextOf(int row) const {
        const std::string_view path = rows_[static_cast<std::size_t>(row)];
        return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    }

    void Reset(PathRows rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }

    void Remove(int row) {
        beginRemoveRows({}, row, row);
        rows_.Erase(static_cast<std::size_t>(row));
        endRemoveRows();
    }

    const PathRows& rows() const { return rows_; }

private:
    PathRows rows_;
};

PathListBox::PathListBox(QWidget* parent) : QListView(parent), model_(new Model(this)) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every entry is one line of text: the list lays out the rows it shows,
    // not all of them.
    setUniformItemSizes(true);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Q_EMIT entryDoubleClicked(index.row()); });
}

void PathListBox::SetPaths(PathRows rows) {
    model_->Reset(std::move(rows));
}

int PathListBox::count() const {
    return static_cast<int>(model_->rows().size());
}

std::string PathListBox::Path(int row) const {
    return std::string(model_->rows()[static_cast<std::size_t>(row)]);
}

QString PathListBox::Text(int row) const {
    return model_->TextOf(row);
}

int PathListBox::currentRow() const {
    return currentIndex().row();
}

void PathListBox::setCurrentRow(int row) {
    selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

std::string PathListBox::SelectedPath() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current)) {
        return {};
    }
    return Path(current.row());
}

void PathListBox::RemoveSelected() {
    if (SelectedPath().empty()) {
        return;
    }
    // With an entry current the list would make its neighbour current and
    // selected as it goes: nothing is current when it goes.
    const int row = currentRow();
    selectionModel()->clear();
    model_->Remove(row);
}

void PathListBox::Clear() {
    model_->Reset({});
}

} // namespace kelvanor
