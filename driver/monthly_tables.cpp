// Month tables and outlier totals. A month table line holds at most nine gauges; once nine
// have been written the line ends and a continuation line follows, indented by 5 blanks and
// holding the tenth gauge, or empty when there are exactly nine. A month not estimated is shown
// with blanks in place of its value and the code "?"; so is a mean or standard deviation formed
// over no year.
#include "driver/monthly_tables.h"

#include "io/fixed_line.h"
#include "io/free_form.h"

namespace rainex {
namespace {

constexpr int kPerLine = 9;

// Writes line followed by the items of gauges 1..NG, nine on the line and the rest on a
// continuation line indented by 5 blanks; add(line, g) appends the item of gauge g.
template <class Add>
void gauge_items(std::ostream& out, FixedLine& line, int NG, Add add) {
    continued_items(out, line, NG, kPerLine, 5, add);
}

// A month's mean or standard deviation in 8 columns; "?" at the end of the field when it was
// formed over no year.
void statistic(FixedLine& line, const RunTables& t, std::int32_t value, int g, int m) {
    if (t.NOSTAT(g, m)) {
        line.x(7).ch(kNotEstimated);
    } else {
        line.i(value, 8);
    }
}

}  // namespace

void month_table(std::ostream& printed, const RunTables& t, int m) {
    free_line(printed);
    empty_lines(printed, 2);
    printed << FixedLine().x(58).text(" OUTPUT FOR MONTH ").i(m, 2);
    empty_lines(printed, 2);
    printed << FixedLine().text(" The PATCHED data for month :").i(m, 3);
    empty_lines(printed, 1);

    FixedLine line;
    line.text(" YEAR ");
    gauge_items(printed, line, t.NG, [&](FixedLine& l, int g) {
        l.text(view(t.LABEL(g)), kLabelWidth);  // 8 characters, however many bytes
    });

    for (int y = t.IYMIN; y <= t.IYMAX; ++y) {
        line.clear();
        line.i(y + t.IYBASE, 5);
        gauge_items(printed, line, t.NG, [&](FixedLine& l, int g) {
            if (t.NOEST(y, g, m)) {
                l.x(7).ch(kNotEstimated);
            } else {
                l.i(t.IDATA(y, g, m), 7).ch(t.JCODE(y, g, m));
            }
        });
    }

    empty_lines(printed, 1);
    line.clear();
    line.text(" AVE");
    gauge_items(printed, line, t.NG,
                [&](FixedLine& l, int g) { statistic(l, t, t.XM(g, m), g, m); });
    empty_lines(printed, 1);
    line.clear();
    line.text(" SDV");
    gauge_items(printed, line, t.NG,
                [&](FixedLine& l, int g) { statistic(l, t, t.SD(g, m), g, m); });
    free_line(printed);
}

void outlier_totals(std::ostream& printed, const RunTables& t) {
    printed << FixedLine().text(" The total number of outliers found in the prescreening");
    // Ten to a line; a group never has more than ten gauges, so each list is one line.
    FixedLine labels;
    FixedLine counts;
    for (int g = 1; g <= t.NG; ++g) {
        labels.text(view(t.LABEL(g)), kLabelWidth);
        counts.i(t.JCOUNT(g), 5).x(3);
    }
    printed << labels;
    printed << counts;
}

}  // namespace rainex
