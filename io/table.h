// Views of tables indexed from 1, column-major, as the formulas of the program are written.
// A view carries the caller's storage and its declared leading dimension; it owns nothing.
#pragma once

#include <cstddef>

namespace rainex {

// A vector indexed from 1 with its declared length.
template <class T>
class Table1 {
public:
    Table1(T* data, int size) : data_(data), size_(size) {}
    T& operator()(int i) const { return data_[i - 1]; }
    int size() const { return size_; }
    T* data() const { return data_; }
    operator Table1<const T>() const { return Table1<const T>(data_, size_); }

private:
    T* data_;
    int size_;
};

// A column-major table indexed from 1: element (i, j) is row i of column j.
template <class T>
class Table2 {
public:
    Table2(T* data, int ld, int cols) : data_(data), ld_(ld), cols_(cols) {}
    T& operator()(int i, int j) const { return data_[(i - 1) + std::ptrdiff_t(j - 1) * ld_]; }
    int ld() const { return ld_; }
    int cols() const { return cols_; }
    T* data() const { return data_; }
    // Column j as a vector of ld() elements.
    Table1<T> column(int j) const { return Table1<T>(data_ + std::ptrdiff_t(j - 1) * ld_, ld_); }
    operator Table2<const T>() const { return Table2<const T>(data_, ld_, cols_); }

private:
    T* data_;
    int ld_;
    int cols_;
};

}  // namespace rainex
