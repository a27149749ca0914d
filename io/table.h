// Views of tables indexed from 1, column-major, as the formulas of the program are written.
// A view carries the caller's storage and its declared leading dimension; it owns nothing.
// In a checked build (io/contract.h) a view also carries the table's name, and every index is
// checked against its extent: a wrong index aborts with the name and the index instead of
// reading the neighbouring cell.
#pragma once

#include <cstddef>

#include "io/contract.h"

namespace rainex {

// A vector indexed from 1 with its declared length.
template <class T>
class Table1 {
public:
    Table1(T* data, int size, const char* name = "table") : data_(data), size_(size) {
        set_name(name);
    }
    // REQUIRES: 1 <= i <= size().
    T& operator()(int i) const {
        RAINEX_REQUIRE_INDEX(name(), "i", i, size_);
        return data_[i - 1];
    }
    int size() const { return size_; }
    T* data() const { return data_; }
    operator Table1<const T>() const { return Table1<const T>(data_, size_, name()); }
    // The name a broken index reports ("table" where the view was given none).
    const char* name() const {
#ifdef RAINEX_CHECKS
        return name_;
#else
        return "table";
#endif
    }

private:
    void set_name([[maybe_unused]] const char* name) {
#ifdef RAINEX_CHECKS
        name_ = name;
#endif
    }

    T* data_;
    int size_;
#ifdef RAINEX_CHECKS
    const char* name_;
#endif
};

// A column-major table indexed from 1: element (i, j) is row i of column j.
template <class T>
class Table2 {
public:
    Table2(T* data, int ld, int cols, const char* name = "table")
        : data_(data), ld_(ld), cols_(cols) {
        set_name(name);
    }
    // REQUIRES: 1 <= i <= ld(), 1 <= j <= cols().
    T& operator()(int i, int j) const {
        RAINEX_REQUIRE_INDEX(name(), "i", i, ld_);
        RAINEX_REQUIRE_INDEX(name(), "j", j, cols_);
        return data_[(i - 1) + std::ptrdiff_t(j - 1) * ld_];
    }
    int ld() const { return ld_; }
    int cols() const { return cols_; }
    T* data() const { return data_; }
    // Column j as a vector of ld() elements.
    // REQUIRES: 1 <= j <= cols().
    Table1<T> column(int j) const {
        RAINEX_REQUIRE_INDEX(name(), "j", j, cols_);
        return Table1<T>(data_ + std::ptrdiff_t(j - 1) * ld_, ld_, name());
    }
    operator Table2<const T>() const { return Table2<const T>(data_, ld_, cols_, name()); }
    // The name a broken index reports ("table" where the view was given none).
    const char* name() const {
#ifdef RAINEX_CHECKS
        return name_;
#else
        return "table";
#endif
    }

private:
    void set_name([[maybe_unused]] const char* name) {
#ifdef RAINEX_CHECKS
        name_ = name;
#endif
    }

    T* data_;
    int ld_;
    int cols_;
#ifdef RAINEX_CHECKS
    const char* name_;
#endif
};

}  // namespace rainex
