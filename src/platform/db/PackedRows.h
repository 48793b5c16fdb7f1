#pragma once

#include "platform/db/Row.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorin::db {

// Rows kept for later passes in a fraction of the memory of Rows: for a long
// result that must be read whole before anything changes what it reads, and
// is walked more than once afterwards. Each value keeps its kind and its
// bytes (a text its trailing blanks as a count, as CHAR pads them), so a row
// walked is equal, value by value and name by name, to the row added.
class PackedRows {
public:
    // Appends a row. Every row has the columns of the first (a std::logic_error
    // when its number of columns differs).
    void add(const Row& row);
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Later walks give the rows in this order: the positions of the rows as
    // they were added, each once (a std::logic_error otherwise, and the order
    // stays as it was).
    void reorder(std::vector<std::size_t> order);

    // A walk over the rows in their order. row() is the row next() last
    // filled in, in the same storage each time; next() gives false after the
    // last, and row() then still shows the last.
    class Walk {
    public:
        explicit Walk(const PackedRows& rows) : rows_(rows) {}
        bool next();
        const Row& row() const { return row_; }
        // Fills row() with the row added at `position`, whatever the order,
        // and gives it; next() goes on from where the walk was (a
        // std::out_of_range for a position past the last row).
        const Row& at(std::size_t position);

    private:
        void unpack(std::uint32_t chunk, std::size_t& offset);

        const PackedRows& rows_;
        std::size_t taken_ = 0; // rows
        std::size_t chunk_ = 0;
        std::size_t offset_ = 0; // in the chunk
        Row row_;
    };
    Walk walk() const { return Walk(*this); }

private:
    // Where a row's bytes begin.
    struct Start {
        std::uint32_t chunk = 0;
        std::uint32_t offset = 0;
    };

    std::shared_ptr<const Columns> columns_;
    // Whole rows in chunks of a fixed size, so that growing never copies
    // what is held nor holds twice as much as it needs.
    std::vector<std::string> chunks_;
    std::string packing_; // the row being added, at its start; as long as the longest yet
    std::size_t count_ = 0;
    std::vector<Start> starts_;      // by position
    std::vector<std::size_t> order_; // empty: the order they were added
};

} // namespace quorin::db
