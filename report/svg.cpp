/*
 * Writes SVG text straight into a caller's string. It chooses tick values and linear or log
 * scales, formats coordinates and numbers, escapes text, and builds path data for markers. Svg
 * opens the root element in its constructor and closes it in its destructor, so everything drawn
 * must come before the object goes out of scope. group() and end_group() must balance, and
 * axis_y() closes a group its caller opened. Each axis is written as one path for ticks, one for
 * grid lines and one group of labels.
 */
#include "report/svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "io/utf8.h"

namespace rainex::report {
namespace {

// One decimal for coordinates: a tenth of a pixel is finer than any screen or printer shows.
// Written from the whole number of tenths: "12.3", "-0.5", "40"; never "-0".
void coord(std::string& out, double v) {
    // Non-finite or huge values are written as 0, which also keeps llround from overflowing.
    if (!std::isfinite(v) || std::fabs(v) > 1e15) v = 0.0;
    // Trace: 12.34 becomes 123 tenths and is written "12.3". -0.5 becomes -5 and is written
    // "-0.5". -0.04 rounds to 0 tenths and takes no sign.
    long long t = std::llround(v * 10.0);
    char buf[32];
    char* p = buf;
    if (t < 0) {
        *p++ = '-';
        t = -t;
    }
    p = std::to_chars(p, buf + sizeof buf, t / 10).ptr;
    if (t % 10 != 0) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + t % 10);
    }
    out.append(buf, p);
}

void attribute(std::string& out, std::string_view name, double v) {
    out += ' ';
    out += name;
    out += "=\"";
    coord(out, v);
    out += '"';
}

}  // namespace

Ticks nice_ticks(double lo, double hi, int count) {
    Ticks t;
    // An empty or reversed range, or a count below 1, gives a single tick at lo.
    if (!(hi > lo) || count < 1 || !std::isfinite(lo) || !std::isfinite(hi)) {
        t.values.push_back(lo);
        return t;
    }
    // Trace for 0 to 180 with count 5: the raw step is 36, the power is 10 and the ratio 3.6, so
    // the step is 50. Ticks are 0, 50, 100 and 150, with 0 decimals.
    const double raw = (hi - lo) / count;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double ratio = raw / power;
    double step = power;
    if (ratio >= 7.5) {
        step = 10 * power;
    } else if (ratio >= 3.5) {
        step = 5 * power;
    } else if (ratio >= 1.5) {
        step = 2 * power;
    }
    if (step >= 10 * power) power *= 10;
    // The small epsilons keep an end that is a multiple of the step, despite rounding error.
    const double first = std::ceil(lo / step - 1e-9);
    const double last = std::floor(hi / step + 1e-9);
    for (double k = first; k <= last; k += 1.0) t.values.push_back(k * step);
    // The number of decimals is the negative of the step's decade. A step of 0.2 gives 1 decimal,
    // and any step of 1 or more gives 0.
    t.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    return t;
}

LinearScale::LinearScale(double d0, double d1, double r0, double r1)
    : d0_(d0), d1_(d1), r0_(r0), r1_(r1), k_(d1 != d0 ? (r1 - r0) / (d1 - d0) : 0.0) {}

LinearScale LinearScale::nice(double lo, double hi, double r0, double r1, int count) {
    // Equal or reversed ends are widened by 1 on each side, so a range can be formed.
    if (!(hi > lo)) {
        lo -= 1.0;
        hi += 1.0;
    }
    const Ticks t = nice_ticks(lo, hi, count);
    const double step = t.values.size() >= 2 ? t.values[1] - t.values[0] : 1.0;
    // The domain is rounded outward to whole steps: 3 to 180 with step 50 becomes 0 to 200. If the
    // rounded ends meet, one step is added.
    const double n0 = std::floor(lo / step + 1e-9) * step;
    const double n1 = std::ceil(hi / step - 1e-9) * step;
    return {n0, n1 > n0 ? n1 : n0 + step, r0, r1};
}

LogScale::LogScale(double d0, double d1, double r0, double r1)
    : d0_(d0), d1_(d1), r0_(r0), r1_(r1), l0_(std::log10(d0)) {
    const double span = std::log10(d1) - l0_;
    // A domain that is not increasing gives slope 0.
    k_ = span > 0.0 ? (r1 - r0) / span : 0.0;
}

double LogScale::operator()(double v) const { return r0_ + (std::log10(v) - l0_) * k_; }
double LogScale::invert(double p) const { return std::pow(10.0, l0_ + (p - r0_) / k_); }

LogScale LogScale::decades(double lo, double hi, double r0, double r1) {
    // A non-positive or NaN lower end becomes 1e-6, and an upper end not above it becomes ten
    // times it.
    if (!(lo > 0.0)) lo = 1e-6;
    if (!(hi > lo)) hi = lo * 10.0;
    // The domain is widened to whole decades: 3 to 180 gives 1 to 1000, and a single decade is
    // forced to span at least one.
    const double e0 = std::floor(std::log10(lo) + 1e-9);
    double e1 = std::ceil(std::log10(hi) - 1e-9);
    if (e1 <= e0) e1 = e0 + 1.0;
    return {std::pow(10.0, e0), std::pow(10.0, e1), r0, r1};
}

std::vector<double> LogScale::ticks() const {
    std::vector<double> v;
    // Domain ends are exact powers of ten after decades(), so rounding their logs gives one tick
    // per decade.
    const int e0 = static_cast<int>(std::lround(std::log10(d0_)));
    const int e1 = static_cast<int>(std::lround(std::log10(d1_)));
    for (int e = e0; e <= e1; ++e) v.push_back(std::pow(10.0, e));
    return v;
}

std::string number(double v, int decimals) {
    char buf[64];
    // Rounding first and then mapping -0 to 0 means -0.04 with one decimal prints "0.0", not
    // "-0.0".
    const double r = std::round(v * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, r == 0.0 ? 0.0 : r);
    return buf;
}

std::string escaped(std::string_view raw) {
    // Only the five characters special in XML text and attributes are replaced; all other bytes
    // pass through.
    const std::string text = utf8_text(raw);  // text that is not UTF-8 is read as Latin-1
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

Svg::Svg(std::string& out, double width, double height, std::string_view cls,
         std::string_view attributes, std::string_view title)
    : out_(out) {
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\"";
    attribute(out_, "width", width);
    attribute(out_, "height", height);
    out_ += " viewBox=\"0 0 ";
    coord(out_, width);
    out_ += ' ';
    coord(out_, height);
    out_ += "\" class=\"";
    out_ += cls;
    out_ += '"';
    out_ += attributes;
    out_ += "><title>";
    out_ += escaped(title);
    out_ += "</title>\n";
}

Svg::~Svg() { out_ += "</svg>\n"; }

void Svg::path(std::string_view d, std::string_view cls, std::string_view attributes) {
    // An empty path is skipped, so a series with nothing of a kind writes no element.
    if (d.empty()) return;
    out_ += "<path class=\"";
    out_ += cls;
    out_ += "\" d=\"";
    out_ += d;
    out_ += '"';
    out_ += attributes;
    out_ += "/>\n";
}

void Svg::line(double x1, double y1, double x2, double y2, std::string_view cls,
               std::string_view attributes) {
    out_ += "<line class=\"";
    out_ += cls;
    out_ += '"';
    out_ += attributes;
    attribute(out_, "x1", x1);
    attribute(out_, "y1", y1);
    attribute(out_, "x2", x2);
    attribute(out_, "y2", y2);
    out_ += "/>\n";
}

void Svg::rect(double x, double y, double w, double h, std::string_view cls) {
    out_ += "<rect class=\"";
    out_ += cls;
    out_ += '"';
    attribute(out_, "x", x);
    attribute(out_, "y", y);
    attribute(out_, "width", std::max(w, 0.0));
    attribute(out_, "height", std::max(h, 0.0));
    out_ += "/>\n";
}

void Svg::text(double x, double y, std::string_view text, std::string_view anchor,
               std::string_view cls, bool vertical, std::string_view attributes) {
    out_ += "<text class=\"";
    out_ += cls;
    out_ += "\" text-anchor=\"";
    out_ += anchor;
    out_ += '"';
    out_ += attributes;
    attribute(out_, "x", x);
    attribute(out_, "y", y);
    // The rotation is about the text's own anchor point, so a vertical title stays centred where
    // it was placed.
    if (vertical) {
        out_ += " transform=\"rotate(-90 ";
        coord(out_, x);
        out_ += ' ';
        coord(out_, y);
        out_ += ")\"";
    }
    out_ += '>';
    out_ += escaped(text);
    out_ += "</text>\n";
}

void Svg::group(std::string_view cls, std::string_view attributes) {
    out_ += "<g class=\"";
    out_ += cls;
    out_ += '"';
    out_ += attributes;
    out_ += ">\n";
}

void Svg::end_group() { out_ += "</g>\n"; }

// An axis is drawn as few elements as it can: its ticks as one path, its grid lines as another,
// and its tick labels in one group that gives their class and anchor.
void Svg::tick_label(double x, double y, std::string_view text) {
    out_ += "<text";
    attribute(out_, "x", x);
    attribute(out_, "y", y);
    out_ += '>';
    out_ += escaped(text);
    out_ += "</text>\n";
}

void Svg::axis_bottom(const Frame& f, const LinearScale& x, const Ticks& ticks,
                      std::string_view title) {
    group("axis x");
    line(f.left, f.bottom(), f.right(), f.bottom(), "domain");
    // Labels at least 44 pixels apart: every k-th tick is labelled.
    std::size_t every = 1;
    if (ticks.values.size() >= 2) {
        const double gap = std::abs(x(ticks.values[1]) - x(ticks.values[0]));
        while (gap * static_cast<double>(every) < 44.0) ++every;
    }
    std::string d;
    for (std::size_t k = 0; k < ticks.values.size(); ++k) {
        vertical(d, x(ticks.values[k]), f.bottom(), f.bottom() + (k % every == 0 ? 5.0 : 3.0));
    }
    path(d, "tick");
    group("tick-label", " text-anchor=\"middle\"");
    for (std::size_t k = 0; k < ticks.values.size(); k += every) {
        tick_label(x(ticks.values[k]), f.bottom() + 16.0, number(ticks.values[k], ticks.decimals));
    }
    end_group();
    text(f.left + f.width / 2.0, f.bottom() + 32.0, title, "middle", "axis-title");
    // This closes the "axis x" group opened at the start; the end_group before it closed the label
    // group.
    end_group();
}

void Svg::axis_y(const Frame& f, const std::vector<std::pair<double, std::string>>& ticks,
                 std::string_view title) {
    line(f.left, f.top, f.left, f.bottom(), "domain");
    std::string tick, grid;
    for (const auto& [py, label] : ticks) {
        tick += 'M';
        coord(tick, f.left - 5.0);
        tick += ' ';
        coord(tick, py);
        tick += "h5";
        grid += 'M';
        coord(grid, f.left);
        grid += ' ';
        coord(grid, py);
        grid += 'H';
        coord(grid, f.right());
    }
    path(tick, "tick");
    path(grid, "grid");
    group("tick-label", " text-anchor=\"end\"");
    for (const auto& [py, label] : ticks) tick_label(f.left - 8.0, py + 4.0, label);
    end_group();
    text(f.left - 46.0, f.top + f.height / 2.0, title, "middle", "axis-title", true);
    // This closes the group opened by axis_left or axis_left_log before they call here.
    end_group();
}

void Svg::axis_left(const Frame& f, const LinearScale& y, const Ticks& ticks,
                    std::string_view title) {
    group("axis y");
    std::vector<std::pair<double, std::string>> marks;
    for (double v : ticks.values) marks.emplace_back(y(v), number(v, ticks.decimals));
    axis_y(f, marks, title);
}

void Svg::axis_left_log(const Frame& f, const LogScale& y, std::string_view title) {
    group("axis y log");
    std::vector<std::pair<double, std::string>> marks;
    for (double v : y.ticks()) {
        char buf[32];
        // %g writes the decade ticks as 0.01, 100 and so on, and switches to exponent form from
        // 1e+06.
        std::snprintf(buf, sizeof buf, "%g", v);
        marks.emplace_back(y(v), buf);
    }
    axis_y(f, marks, title);
}

void dot(std::string& d, double x, double y) {
    d += 'M';
    coord(d, x);
    d += ' ';
    coord(d, y);
    // A zero-length subpath is drawn only by a stroke's round caps, as a disc as wide as the
    // stroke.
    d += "h0";
}

void triangle(std::string& d, double x, double y, double r) {
    d += 'M';
    coord(d, x);
    d += ' ';
    coord(d, y - r);
    // The apex is r above the centre. The path goes down-right to 0.7r below it, then 2r left, and
    // closes into an isosceles triangle.
    d += 'l';
    coord(d, r);
    d += ' ';
    coord(d, 1.7 * r);
    d += 'h';
    coord(d, -2.0 * r);
    d += 'z';
}

void square(std::string& d, double x, double y, double r) {
    d += 'M';
    // A square of side 2r centred on the point.
    coord(d, x - r);
    d += ' ';
    coord(d, y - r);
    d += 'h';
    coord(d, 2.0 * r);
    d += 'v';
    coord(d, 2.0 * r);
    d += 'h';
    coord(d, -2.0 * r);
    d += 'z';
}

void vertical(std::string& d, double x, double y1, double y2) {
    d += 'M';
    coord(d, x);
    d += ' ';
    coord(d, y1);
    d += 'V';
    coord(d, y2);
}

namespace {
std::string pair(std::string_view name, double a, double b) {
    std::string s = " ";
    s += name;
    s += "=\"";
    char buf[64];
    // Nine significant digits keep the domain and range close enough that the scale can be rebuilt
    // from the attributes.
    std::snprintf(buf, sizeof buf, "%.9g %.9g", a, b);
    s += buf;
    s += '"';
    return s;
}
}  // namespace

std::string scale_attributes(const LinearScale& x, const LinearScale& y) {
    return pair("data-x-domain", x.d0(), x.d1()) + pair("data-x-range", x.r0(), x.r1()) +
           pair("data-y-domain", y.d0(), y.d1()) + pair("data-y-range", y(y.d0()), y(y.d1())) +
           " data-y-scale=\"linear\"";
}

std::string scale_attributes(const LinearScale& x, const LogScale& y) {
    return pair("data-x-domain", x.d0(), x.d1()) + pair("data-x-range", x.r0(), x.r1()) +
           pair("data-y-domain", y.d0(), y.d1()) + pair("data-y-range", y(y.d0()), y(y.d1())) +
           " data-y-scale=\"log\"";
}

}  // namespace rainex::report
