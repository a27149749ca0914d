// A small drawing module for the report's charts: scales that map data values to positions,
// "nice" tick values, and an SVG writer of paths, markers, text and axes. It knows nothing of
// rainfall: the charts (series, residual_plots, convergence) decide what is drawn; this draws it.
//
// Every chart is an <svg> element whose plot area carries its scales as data attributes
// (data-x-domain, data-x-range, data-y-domain, data-y-range, data-y-scale), so that a point's
// position on the page can be mapped back to its value on the axes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rainex::report {

// Tick values for an axis and the decimals that label them without losing a digit.
struct Ticks {
    std::vector<double> values;
    int decimals = 0;
};

// "Nice" ticks over [lo, hi]: steps of 1, 2 or 5 times a power of ten, about `count` of them.
Ticks nice_ticks(double lo, double hi, int count);

// A linear map from the domain [d0, d1] to the range [r0, r1] (pixels; r1 < r0 for a y axis).
class LinearScale {
public:
    LinearScale(double d0, double d1, double r0, double r1);
    double operator()(double v) const { return r0_ + (v - d0_) * k_; }
    double invert(double p) const { return d0_ + (p - r0_) / k_; }
    double d0() const { return d0_; }
    double d1() const { return d1_; }
    double r0() const { return r0_; }
    double r1() const { return r1_; }
    // The domain widened to nice ticks at both ends (a domain of one value is widened by one).
    static LinearScale nice(double lo, double hi, double r0, double r1, int count);

private:
    double d0_, d1_, r0_, r1_, k_;
};

// A base-10 logarithmic map of [d0, d1] (both above 0) to [r0, r1].
class LogScale {
public:
    LogScale(double d0, double d1, double r0, double r1);
    double operator()(double v) const;
    double invert(double p) const;
    double d0() const { return d0_; }
    double d1() const { return d1_; }
    // The powers of ten within the domain, widened to whole decades.
    static LogScale decades(double lo, double hi, double r0, double r1);
    std::vector<double> ticks() const;

private:
    double d0_, d1_, r0_, r1_, l0_, k_;
};

// A number as a chart writes it: `decimals` places, no "-0".
std::string number(double v, int decimals);
// Text with &, <, >, " and ' escaped for HTML and SVG.
std::string escaped(std::string_view text);

// The plot area of a chart, in pixels of its SVG.
struct Frame {
    double left, top, width, height;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

// Writes one SVG element into a string. Coordinates are written with one decimal, so that a
// chart of thousands of points stays small.
class Svg {
public:
    // Opens <svg> of the given size, with a class, data attributes (already formatted as
    // ` name="value"` pairs) and an accessible title.
    Svg(std::string& out, double width, double height, std::string_view cls,
        std::string_view attributes, std::string_view title);
    ~Svg();
    Svg(const Svg&) = delete;
    Svg& operator=(const Svg&) = delete;

    // A path with the given drawing commands and class (the style sheet gives its look), and
    // data attributes after the path data (formatted as ` name="value"` pairs).
    void path(std::string_view d, std::string_view cls, std::string_view attributes = {});
    void line(double x1, double y1, double x2, double y2, std::string_view cls,
              std::string_view attributes = {});
    void rect(double x, double y, double w, double h, std::string_view cls);
    // Text anchored "start", "middle" or "end"; rotated by -90 degrees about (x, y) when vertical.
    void text(double x, double y, std::string_view text, std::string_view anchor,
              std::string_view cls, bool vertical = false, std::string_view attributes = {});
    // Opens and closes a group with a class and extra attributes.
    void group(std::string_view cls, std::string_view attributes = {});
    void end_group();
    // Raw markup, for what the page writer builds itself.
    void raw(std::string_view markup) { out_ += markup; }

    // Axes with ticks, tick labels and a title. The bottom axis may label fewer ticks than it
    // draws (every `label_every`-th), so that year labels never run into each other.
    void axis_bottom(const Frame& f, const LinearScale& x, const Ticks& ticks,
                     std::string_view title);
    void axis_left(const Frame& f, const LinearScale& y, const Ticks& ticks,
                   std::string_view title);
    void axis_left_log(const Frame& f, const LogScale& y, std::string_view title);

private:
    // A tick label inside the group that gives its class and anchor.
    void tick_label(double x, double y, std::string_view text);
    // The y axis's line, ticks, grid and labels (each tick's position and label) and title;
    // closes the axis's group.
    void axis_y(const Frame& f, const std::vector<std::pair<double, std::string>>& ticks,
                std::string_view title);

    std::string& out_;
};

// Path commands for markers at a point, each a closed shape or a dot, kept short: the page
// writer joins many of them into one path per kind of point.
void dot(std::string& d, double x, double y);  // drawn by a round line cap
void triangle(std::string& d, double x, double y, double r);
void square(std::string& d, double x, double y, double r);
void vertical(std::string& d, double x, double y1, double y2);  // an error bar

// The scales as data attributes of a plot area.
std::string scale_attributes(const LinearScale& x, const LinearScale& y);
std::string scale_attributes(const LinearScale& x, const LogScale& y);

}  // namespace rainex::report
