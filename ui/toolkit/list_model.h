#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace toolkit {

// The rows behind a list: how many there are and the text of each column.
// A list bound to a model (`list::set_model`) shows exactly its rows, in
// order, and builds them again whenever the model reports a change. What a
// selected row stands for is read from the model at the list's selected
// index, never from the row's controls. UI thread only.
class list_model {
public:
    virtual ~list_model() = default;
    virtual std::size_t row_count() const = 0;
    virtual std::size_t column_count() const = 0;
    // Column `column` of row `row`, both in range.
    virtual std::string text(std::size_t row, std::size_t column) const = 0;

    // Set by the one list that shows the model; called after every change.
    std::function<void()> on_change;

protected:
    void changed() const {
        if (on_change) {
            on_change();
        }
    }
};

// A model over plain values: one `Row` per row, and per column a function
// that gives the text the row shows there.
template <typename Row> class vector_list_model final : public list_model {
public:
    using column_text = std::function<std::string(const Row&)>;

    explicit vector_list_model(std::vector<column_text> columns_) : columns(std::move(columns_)) {}

    std::size_t row_count() const override { return rows.size(); }
    std::size_t column_count() const override { return columns.size(); }
    std::string text(std::size_t row, std::size_t column) const override {
        return columns[column](rows[row]);
    }

    // The row at `index`, or null when there is none.
    const Row* row_at(std::size_t index) const {
        return index < rows.size() ? &rows[index] : nullptr;
    }
    void set_rows(std::vector<Row> new_rows) {
        rows = std::move(new_rows);
        changed();
    }
    void clear() { set_rows({}); }

private:
    std::vector<column_text> columns;
    std::vector<Row> rows;
};

} // namespace toolkit
