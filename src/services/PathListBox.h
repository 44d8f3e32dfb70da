// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

// A list box of paths for long lists. It keeps the bytes of every path and
// makes an entry's text only when the entry is shown, so filling it costs
// little more than reading the paths. An entry shows its path as text (a
// name that is not valid UTF-8 with replacement characters); every command
// acts on the bytes of the path, so an entry is never taken for another file.
class PathListBox : public QListView {
    Q_OBJECT
public:
    explicit PathListBox(QWidget* parent = nullptr);

    // Shows these entries in place of the ones before; none is selected.
    void SetPaths(PathRows rows);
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
    void Clear();

Q_SIGNALS:
    // An entry was double-clicked.
    void entryDoubleClicked(int row);

private:
    class Model;
    Model* model_;
};

} // namespace kelvanor
