// The words and numbers the report's pages and charts share: month names, numbers as the
// tables write them, a gauge's data file by its name alone and a season's months.
#pragma once

#include <string>
#include <vector>

#include "driver/run_tables.h"

namespace rainex::report {

// The month's short name ("Jan" ... "Dec"); a month outside 1 to 12 is taken as the nearest.
const char* month_name(int month);

// A data file's name without its folders (and trailing blanks).
std::string stem(const std::string& name);

// A number with `decimals` places, or an en dash for one that is not finite.
std::string fmt(double v, int decimals);

// The months of season s, e.g. "Dec Jan Feb".
std::string season_months(const RunTables& t, int s);

class Svg;

// The labels of a chart's points, placed so that no two overlap: each label is tried beside its
// point on the left, then on the right, then above and below it, and dropped when every place
// touches a label already placed, a reserved area or the chart's edge. A label's box is taken
// from its length at the charts' label size (10 px, at most 6 px a character).
class Labels {
public:
    struct Box {
        double x0, y0, x1, y1;
        bool overlaps(const Box& b) const {
            return x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1;
        }
    };
    Labels(double width, double height) : width_(width), height_(height) {}
    // An area no label may cover (a caption of the chart's own).
    void reserve(const Box& b) { taken_.push_back(b); }
    // Writes text as the label of the point at (x, y) in its first free place, with data
    // attributes (formatted as ` name="value"` pairs); false when it was dropped.
    bool place(Svg& svg, double x, double y, const std::string& text,
               const std::string& attributes = {});

private:
    double width_, height_;
    std::vector<Box> taken_;
};

}  // namespace rainex::report
