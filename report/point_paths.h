// Path data for the charts' points: many markers joined into one SVG path per kind of point, so
// that a chart of thousands of points stays small, and the sort the half-normal plots order their
// points with.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rainex::report {

// Appends a number of tenths as a decimal: 12 "1.2", -3 "-.3", 40 "4".
inline void append_tenths(std::string& d, long v) {
    if (v < 0) {
        d += '-';
        v = -v;
    }
    if (v >= 10) d += std::to_string(v / 10);
    if (v % 10 != 0) {
        d += '.';
        d += static_cast<char>('0' + v % 10);
    } else if (v < 10) {
        d += '0';
    }
}

// Markers joined into one path, with every point after the first as a relative move, in tenths
// of a pixel: thousands of points stay a few bytes each. The first point of a path is always
// absolute, so that it can be read back off the page.
class Points {
public:
    // Moves the pen to (x, y), drawing nothing.
    void move(double x, double y) {
        if (!first_) {
            step('m', x, y);
            return;
        }
        x_ = units(x);
        y_ = units(y);
        d_ += 'M';
        tenths(x_);
        d_ += ' ';
        tenths(y_);
        first_ = false;
    }
    // A line from where the pen stands to (x, y): after a move only.
    void line(double x, double y) { step('l', x, y); }
    void dot(double x, double y) {
        move(x, y);
        d_ += "h0";
    }
    void triangle(double x, double y, double r) {
        move(x, y - r);
        d_ += 'l';
        tenths(units(r));
        d_ += ' ';
        tenths(units(1.7 * r));
        d_ += 'h';
        tenths(-2 * units(r));
        d_ += 'z';
    }
    void square(double x, double y, double r) {
        move(x - r, y - r);
        d_ += 'h';
        tenths(2 * units(r));
        d_ += 'v';
        tenths(2 * units(r));
        d_ += 'h';
        tenths(-2 * units(r));
        d_ += 'z';
    }
    void bar(double x, double y1, double y2) {
        move(x, y1);
        const long y = units(y2);
        d_ += 'v';
        tenths(y - y_);
        y_ = y;
    }
    void line_to(double x, double y) {
        const long X = units(x), Y = units(y);
        d_ += first_ ? 'M' : 'L';
        tenths(X);
        d_ += ' ';
        tenths(Y);
        first_ = false;
        x_ = X;
        y_ = Y;
    }
    const std::string& d() const { return d_; }
    bool empty() const { return d_.empty(); }

private:
    static long units(double v) { return std::lround(v * 10.0); }
    // The command c with the step from where the pen stands to (x, y).
    void step(char c, double x, double y) {
        const long X = units(x), Y = units(y);
        d_ += c;
        tenths(X - x_);
        d_ += ' ';
        tenths(Y - y_);
        x_ = X;
        y_ = Y;
    }
    void tenths(long v) { append_tenths(d_, v); }

    std::string d_;
    long x_ = 0, y_ = 0;
    bool first_ = true;
};

// The dots of a scatter of thousands of points, on whole pixels and each pixel drawn once: a
// dot on a pixel already drawn would lie exactly on the one there and show nothing more. The
// pixels are marked in a bitmap of the chart and drawn row by row of it, so that the move from
// one dot to the next is short; the first dot is absolute, the others relative moves.
class Cloud {
public:
    // The size of the chart in pixels.
    Cloud(int width, int height)
        : width_(width),
          height_(height),
          drawn_((static_cast<std::size_t>(width) * static_cast<std::size_t>(height) + 63) / 64) {}

    void dot(double x, double y) {
        const long px = nearest(x), py = nearest(y);
        if (px >= 0 && px < width_ && py >= 0 && py < height_) {
            const auto bit = static_cast<std::size_t>(py * width_ + px);
            drawn_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        } else {
            outside_.push_back({py, px});  // beyond the chart: drawn after the others
        }
    }

    // The path of every dot drawn.
    std::string d() const;

private:
    // The nearest whole pixel, halves away from zero.
    static long nearest(double v) {
        if (!(std::fabs(v) < 1e9)) return -1;
        return static_cast<long>(v < 0.0 ? v - 0.5 : v + 0.5);
    }

    long width_, height_;
    std::vector<std::uint64_t> drawn_;
    std::vector<std::pair<long, long>> outside_;  // (y, x)
};

// Sorts keys by their upper 32 bits, keeping the order of keys that are equal there: a radix
// sort in three passes, in time proportional to their number (a plot sorts thousands).
void sort_by_upper_half(std::vector<std::uint64_t>& keys);

}  // namespace rainex::report
