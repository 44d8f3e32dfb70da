// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scan/FoundList.h"
#include "services/PathListBox.h"

#include <cstdint>
#include <vector>

namespace kelvanor {

// The found files the results window lists: the entries of the scan's found
// list that are still on the list, in order, and what each path named when
// it was read, which the cleaning commands check before they act.
class FoundFilesModel : public PathListModel {
    Q_OBJECT
public:
    using PathListModel::PathListModel;

    // These files in place of the ones before, with why each was selected.
    void Load(ListedFiles listed, scan::FoundReasons reasons = {});
    void Clear();

    // What the paths named when they were read, for every entry of the scan,
    // those taken off the list too.
    const ListedFiles& listed() const { return listed_; }

    std::size_t size() const override { return rows_.size(); }
    std::string_view Path(std::size_t row) const override { return listed_.EntryPath(rows_[row]); }
    // The first row whose path is `path`; -1 when no row is.
    int RowOf(std::string_view path) const;
    // Why the file of the row was selected: `Selected by "*.tmp": the name
    // holds ".tmp"` ("" when the scan did not say).
    QString Reason(std::size_t row) const;

    // The row's reason is its tool tip and its accessible description.
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    void Erase(std::size_t row) override;

private:
    ListedFiles listed_;
    scan::FoundReasons reasons_; // one line a entry of `listed_`
    // The entries of `listed_` on the list.
    std::vector<std::uint32_t> rows_;
};

} // namespace kelvanor
