// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/PathListBox.h"

#include <QItemSelectionModel>
#include <utility>

namespace kelvanor {

// Stores long lists of paths as one byte buffer with a span per row, and shows them through a Qt
// list model and view. Changes to a shown list go through the model, which wraps them in the
// notifications the view depends on. Reads run the other way, from a row number to its span to a
// slice of the buffer. Such a slice is a view, valid only until the buffer grows or is replaced.
// Row numbers are not range-checked here.
void PathRows::Reserve(std::size_t bytes, std::size_t rows) {
    bytes_.reserve(bytes);
    spans_.reserve(rows);
}

void PathRows::Append(std::string_view path) {
    // The span is taken before the bytes are added, since its offset is the old end of the buffer:
    // "/a" then "/bc" give {0, 2} and {2, 3}.
    spans_.push_back({bytes_.size(), path.size()});
    bytes_.append(path);
}

void PathRows::Replace(std::size_t row, std::string_view path) {
    spans_[row] = {bytes_.size(), path.size()};
    bytes_.append(path);
}

void PathRows::Erase(std::size_t row) {
    // The bytes stay where they are until the rows are replaced: an erase is
    // one move of the spans after it.
    spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(row));
}

QString PathListModel::Text(std::size_t row) const {
    const std::string_view path = Path(row);
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

std::vector<std::string> PathListModel::Paths() const {
    std::vector<std::string> paths;
    paths.reserve(size());
    for (std::size_t row = 0; row < size(); ++row) {
        paths.emplace_back(Path(row));
    }
    return paths;
}

void PathListModel::Remove(std::size_t row) {
    const int at = static_cast<int>(row);
    // First and last row are both inclusive, so one row is named twice. The size may change only
    // between the begin and end calls.
    beginRemoveRows({}, at, at);
    Erase(row);
    endRemoveRows();
}

int PathListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invalid root index has rows, an entry has no children.
    return parent.isValid() ? 0 : static_cast<int>(size());
}

QVariant PathListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return Text(static_cast<std::size_t>(index.row()));
    }
    return {};
}

void PathRowsModel::Reset(PathRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void PathRowsModel::Append(const std::vector<std::string>& paths) {
    // With nothing to add, the last row below would come out one before the first, which is no
    // valid range.
    if (paths.empty()) {
        return;
    }
    // With 3 rows held and 2 added, the new rows are 3 to 3 + 2 - 1 = 4.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(paths.size()) - 1);
    for (const std::string& path : paths) {
        rows_.Append(path);
    }
    endInsertRows();
}

void PathRowsModel::Set(std::size_t row, std::string_view path) {
    rows_.Replace(row, path);
    const QModelIndex changed = index(static_cast<int>(row), 0);
    Q_EMIT dataChanged(changed, changed);
}

PathListBox::PathListBox(PathListModel* model, QWidget* parent) : QListView(parent), model_(model) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every entry is one line of text: the list lays out the rows it shows,
    // not all of them.
    setUniformItemSizes(true);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Q_EMIT entryDoubleClicked(index.row()); });
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PathListBox::selectionMoved);
}

int PathListBox::count() const {
    return static_cast<int>(model_->size());
}

std::string PathListBox::Path(int row) const {
    return std::string(model_->Path(static_cast<std::size_t>(row)));
}

QString PathListBox::Text(int row) const {
    return model_->Text(static_cast<std::size_t>(row));
}

int PathListBox::currentRow() const {
    return currentIndex().row();
}

void PathListBox::setCurrentRow(int row) {
    selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

std::string PathListBox::SelectedPath() const {
    const QModelIndex current = currentIndex();
    // An entry can be current without being selected, so both are checked.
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
    // This also resets the current index, which is why the row was read first. selectionMoved goes
    // out here, while the row still counts in the model.
    selectionModel()->clear();
    model_->Remove(static_cast<std::size_t>(row));
}

} // namespace kelvanor
