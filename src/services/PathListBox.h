// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// Paths as bytes, one after the other in one buffer: a hundred thousand of
// them cost one growing buffer, not an allocation each.
class PathRows {
public:
    // Makes room ahead for rows and their bytes, so that the buffers are not
    // copied as they grow.
    void Reserve(std::size_t bytes, std::size_t rows);
    void Append(std::string_view path);
    // Gives the row another path; its old bytes stay until the rows are
    // replaced.
    void Replace(std::size_t row, std::string_view path);
    std::size_t size() const { return spans_.size(); }
    std::string_view operator[](std::size_t row) const {
        return std::string_view(bytes_).substr(spans_[row].at, spans_[row].size);
    }
    void Erase(std::size_t row);

private:
    struct Span {
        std::size_t at;
        std::size_t size;
    };
    std::string bytes_;
    std::vector<Span> spans_;
};

// The rows of a list box of paths. A row shows its path as text (a name
// that is not valid UTF-8 with replacement characters), made only when the
// row is shown; every command acts on the bytes of the path (Path), so a row
// is never taken for another file.
class PathListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    virtual std::size_t size() const = 0;
    virtual std::string_view Path(std::size_t row) const = 0;
    // The text the list shows for the row.
    QString Text(std::size_t row) const;
    // Every path, in order.
    std::vector<std::string> Paths() const;
    // Takes the row off the list.
    void Remove(std::size_t row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    // Erases the row from the paths; Remove tells the views around it.
    virtual void Erase(std::size_t row) = 0;
};

// A list of paths held as PathRows.
class PathRowsModel : public PathListModel {
    Q_OBJECT
public:
    using PathListModel::PathListModel;

    // These rows in place of the ones before.
    void Reset(PathRows rows);
    // Adds the paths at the end, in order.
    void Append(const std::vector<std::string>& paths);
    // Gives the row another path.
    void Set(std::size_t row, std::string_view path);

    std::size_t size() const override { return rows_.size(); }
    std::string_view Path(std::size_t row) const override { return rows_[row]; }

protected:
    void Erase(std::size_t row) override { rows_.Erase(row); }

private:
    PathRows rows_;
};

// A list box of paths for long lists: it shows a PathListModel, which its
// window owns, and lays out only the rows it shows, so filling it costs
// little more than reading the paths.
class PathListBox : public QListView {
    Q_OBJECT
public:
    PathListBox(PathListModel* model, QWidget* parent = nullptr);

    int count() const;
    // The path of the entry in the row, and its text as the list shows it.
    std::string Path(int row) const;
    QString Text(int row) const;
    int currentRow() const;
    // Makes the row current and selects it alone; -1 leaves none current.
    void setCurrentRow(int row);
    // The path of the selected entry; empty when the list is empty or no
    // entry is selected.
    std::string SelectedPath() const;
    // Removes the selected entry; afterwards no entry is selected, and no
    // other entry was selected on the way.
    void RemoveSelected();

Q_SIGNALS:
    // An entry was double-clicked.
    void entryDoubleClicked(int row);
    // Another entry was selected, or none is any more.
    void selectionMoved();

private:
    PathListModel* model_;
};

} // namespace kelvanor
