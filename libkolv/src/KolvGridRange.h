// Walks over the board's grid without writing the x/y loops out.
//
// KolvGridSquares is every position of a rectangle (the cell grid by
// default) in one of the walking orders the board's rules name;
// KolvCellRange is the cells a look-up finds at those positions, empty
// entries skipped:
//
//   for (const QZRef<KolvCell>& cell : gridCells()) cell->syncVine();
//   for (QZPosition p : KolvGridSquares()) ...
//
// A cell range looks each position up only when the walk reaches it (after
// the loop body for the position before has run) and keeps what it found
// alive until the walk moves on.
#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

#include "kolv_config.h"
#include "vask/core/QZGeometry.h"

enum class KolvGridOrder {
    // Column by column from the left, each column from the top: the order of
    // most walks (line search, vine growth, turn search, counts).
    ColumnsFromLeft,
    // Row by row from the top, each row from the left (the hidden picture).
    RowsFromTop,
    // Row by row from the bottom, each row from the left: building the cells
    // and the refill pass, where the lower ball moves first.
    RowsFromBottom,
};

class KolvGridSquares {
public:
    class iterator;

    // The width × height positions whose top-left is (x0, y0).
    constexpr explicit KolvGridSquares(KolvGridOrder order = KolvGridOrder::ColumnsFromLeft, int x0 = 0, int y0 = 0,
                                       int width = KOLV_SIZE_X, int height = KOLV_SIZE_Y)
        : order_(order), x0_(x0), y0_(y0), width_(width > 0 ? width : 0), height_(height > 0 ? height : 0) {}

    constexpr int count() const { return width_ * height_; }
    // The index-th position of the walk (0 ≤ index < count()).
    constexpr QZPosition at(int index) const {
        switch (order_) {
            case KolvGridOrder::RowsFromTop: return {x0_ + index % width_, y0_ + index / width_};
            case KolvGridOrder::RowsFromBottom: return {x0_ + index % width_, y0_ + height_ - 1 - index / width_};
            case KolvGridOrder::ColumnsFromLeft: break;
        }
        return {x0_ + index / height_, y0_ + index % height_};
    }
    iterator begin() const;
    iterator end() const;

private:
    KolvGridOrder order_ = KolvGridOrder::ColumnsFromLeft;
    int x0_ = 0;
    int y0_ = 0;
    int width_ = 0;
    int height_ = 0;
};

class KolvGridSquares::iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = QZPosition;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = QZPosition;

    iterator() = default;
    iterator(KolvGridSquares squares, int index) : squares_(squares), index_(index) {}
    QZPosition operator*() const { return squares_.at(index_); }
    iterator& operator++() {
        ++index_;
        return *this;
    }
    iterator operator++(int) {
        iterator old = *this;
        ++index_;
        return old;
    }
    bool operator==(const iterator& o) const { return index_ == o.index_; }

private:
    KolvGridSquares squares_;
    int index_ = 0;
};

inline KolvGridSquares::iterator KolvGridSquares::begin() const { return iterator(*this, 0); }
inline KolvGridSquares::iterator KolvGridSquares::end() const { return iterator(*this, count()); }

// The cells that `lookup(x, y)` finds over some squares, in their order.
// The look-up gives a pointer or a reference (QZRef); an empty answer is
// skipped.
template <class Lookup>
class KolvCellRange {
public:
    using Handle = std::invoke_result_t<const Lookup&, int, int>;

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Handle;
        using difference_type = std::ptrdiff_t;
        using pointer = const Handle*;
        using reference = const Handle&;

        iterator(const KolvCellRange* range, int index) : range_(range), index_(index) { settle(); }
        const Handle& operator*() const { return cell_; }
        const Handle* operator->() const { return &cell_; }
        iterator& operator++() {
            ++index_;
            settle();
            return *this;
        }
        bool operator==(const iterator& o) const { return index_ == o.index_; }

    private:
        // Moves on to the first square at or after index_ that holds a cell.
        void settle() {
            cell_ = Handle();
            for (; index_ < range_->squares_.count(); ++index_) {
                const QZPosition p = range_->squares_.at(index_);
                cell_ = range_->lookup_(p.x, p.y);
                if (cell_) return;
            }
        }

        const KolvCellRange* range_;
        int index_;
        Handle cell_{};
    };

    KolvCellRange(KolvGridSquares squares, Lookup lookup) : squares_(squares), lookup_(std::move(lookup)) {}
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, squares_.count()); }

private:
    KolvGridSquares squares_;
    Lookup lookup_;
};
