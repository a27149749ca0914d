#include "plots/halfnormal.h"

#include <algorithm>

#include "io/fixed_line.h"
#include "io/free_form.h"
#include "plots/ppnd.h"

namespace rainex {

namespace {

constexpr char DOT = '.';
constexpr char BLANK = ' ';
constexpr char ZER = '0';
constexpr char NIN = '9';

// The tick labels 50, 60, 70, 80, 90, 95, 98, 99, 99.9 are built from these characters, and
// the ticks stand at these fractions of the width: z / 3.719 for the deviate z of each label.
constexpr char IPR[13] = {'5', '6', '7', '8', '9', '9', '9', '9', '9', '5', '8', '9', '9'};
constexpr float XPR[9] = {0.0f,    0.0681f, 0.1410f, 0.2263f, 0.3446f,
                          0.4423f, 0.5522f, 0.6255f, 0.8309f};

// The most values a plot takes: every observed row a season matrix can hold.
constexpr int kMostValues = 2400;

// Buffer column of a horizontal position v (already including the 1.5 of rounding), or 0 when
// it is off the plot.
int buffer_column(float v, int NW) {
    if (!(v >= 1.0f && v < static_cast<float>(NW) + 1.0f)) return 0;
    return static_cast<int>(v);
}

// Buffer column of a point. Up to 1250 values every plotting position falls inside the width;
// beyond that the largest values lie past the 99.99 per cent point, and a point whose column
// would fall past the width is drawn in the last column.
int point_column(float v, int NW) {
    if (v >= static_cast<float>(NW) + 1.0f) return NW;
    return buffer_column(v, NW);
}

// One row above the bottom axis: label or blanks, the axis dot, and the buffer when the row
// holds a value.
void write_row(std::ostream& out, bool labelled, float label, bool has_values, const char* IOUT,
               int NW) {
    FixedLine line;
    if (labelled) {
        line.f(label, 12, 4);
    } else {
        line.x(12);
    }
    line.ch(DOT);
    if (has_values) line.text(std::string_view(IOUT, static_cast<std::size_t>(NW)));
    out << line;
}

// The drawing shared by the log and the console plotter.
//
// Values are taken from the largest down; the k-th has plotting position p = 1 - 0.25/N -
// (k - 1) 0.5/N (the half-normal position of its rank) and stands in buffer column
// int(ppnd(p) * NW / 3.719 + 1.5), so the width spans the deviates 0 to 3.719 (the 99.99 per
// cent point). Row r (1..NH) takes the values at or above top - (r - 0.999) top / NH that no
// row above took; the rest go on the bottom axis row. Rows 1 and NH/2 + 1 carry the labels top
// and top / 2, the bottom row the label 0. Below come a row of tick dots and the row of their
// percentage labels.
//
// Line layout: columns 1-12 the label or blanks, 13 the axis dot, 14.. buffer columns 1..NW;
// a row without values stops after column 13. On the bottom axis row and the two scale rows
// the buffer starts in column 13. Rows are written with their trailing blanks.
void draw(std::ostream& out, int NW, int NH, Table1<const float> OBS, int N, char* IOUT, char PLUS,
          bool check_size, std::int32_t& IFAULT) {
    IFAULT = 1;
    if (N < 2 || N > kMostValues || N > OBS.size()) return;
    if (check_size && (NW < 40 || NW > 200 || NH < 15)) return;
    IFAULT = 2;
    for (int i = 2; i <= N; ++i) {
        if (!(OBS(i) >= OBS(i - 1))) return;
    }
    IFAULT = 3;
    if (!(OBS(1) >= 0.0f) || !(OBS(N) <= 999999.0f)) return;

    IFAULT = 4;
    const float d = 0.5f / static_cast<float>(N);
    float p = 1.0f - 0.5f * d;
    const float top = OBS(N);
    const float s = top / static_cast<float>(NH);
    float level = top + 0.999f * s;
    const float columns_per_unit = static_cast<float>(NW) / 3.719f;
    int next = N;  // the next value to place, from the largest down
    int label_row = 1;
    float label = top;

    // Places every value from next down that is at or above floor, in buffer columns.
    auto place = [&](float floor) {
        while (next >= 1 && OBS(next) >= floor) {
            std::int32_t fault = 0;
            const float z = ppnd(p, fault);
            if (fault != 0) return false;
            const int K = point_column(z * columns_per_unit + 1.5f, NW);
            p -= d;
            if (K != 0) IOUT[K - 1] = PLUS;
            --next;
        }
        return true;
    };

    for (int r = 1; r <= NH; ++r) {
        level -= s;
        const bool has_values = next >= 1 && OBS(next) >= level;
        if (has_values) {
            std::fill(IOUT, IOUT + NW, BLANK);
            if (!place(level)) return;
        }
        const bool labelled = r == label_row;
        write_row(out, labelled, label, has_values, IOUT, NW);
        if (labelled) {
            if (r == 1) {
                label_row = NH / 2 + 1;
                label = top / 2.0f;
            } else {
                label_row = 0;
                label = 0.0f;
            }
        }
    }

    // Bottom axis row: the remaining (smallest) values on a line of dots; every value is at
    // least 0, so a floor of -1 takes them all.
    std::fill(IOUT, IOUT + NW, DOT);
    if (!place(-1.0f)) return;
    out << FixedLine().f(label, 12, 4).text(std::string_view(IOUT, static_cast<std::size_t>(NW)));

    // Scale rows: the tick dots, then their labels over them.
    int IW[9];
    std::fill(IOUT, IOUT + NW, BLANK);
    for (int t = 0; t < 9; ++t) {
        IW[t] = buffer_column(XPR[t] * static_cast<float>(NW) + 1.5f, NW);
        IOUT[IW[t] - 1] = DOT;
    }
    out << FixedLine().x(12).text(std::string_view(IOUT, static_cast<std::size_t>(NW)));
    for (int t = 0; t < 9; ++t) {
        IOUT[IW[t] - 1] = IPR[t];
        IOUT[IW[t]] = t < 5 ? ZER : IPR[t + 4];
    }
    IOUT[IW[8] + 1] = DOT;
    IOUT[IW[8] + 2] = NIN;
    out << FixedLine().x(12).text(std::string_view(IOUT, static_cast<std::size_t>(NW)));

    IFAULT = 0;
}

}  // namespace

// Checks, in this order, each giving its code with nothing written: 1 for N outside 2..2400
// (or beyond OBS), NW outside 40..200 or NH below 15; 2 for a value below the one before it
// (or not a number); 3 for OBS(1) below 0 or OBS(N) above 999999. Code 4 would stop the plot
// where the quantile function failed; with the plotting positions used it cannot.
void hnplot(std::ostream& out, int NW, int NH, Table1<const float> OBS, int N, char* IOUT,
            std::int32_t& IFAULT) {
    draw(out, NW, NH, OBS, N, IOUT, '*', true, IFAULT);
}

void sknplt(std::ostream& console, Table1<const float> OBS, int N, char* IOUT,
            std::int32_t& IFAULT) {
    draw(console, 66, 18, OBS, N, IOUT, '+', false, IFAULT);
}

// At level 4 the console plot's code stands for both: a failure is reported on the printed log
// and on the console; below level 4 a failure of the log plot is reported on the console only.
void hanplt(const Sinks& sinks, Table1<const float> OBS, int N, int level) {
    char IOUT[200];
    std::int32_t IFAULT = 0;
    hnplot(sinks.plotted, 66, 18, OBS, N, IOUT, IFAULT);
    if (level == 4) {
        sknplt(sinks.console, OBS, N, IOUT, IFAULT);
        if (IFAULT > 0) free_line(sinks.printed, "IFAULT = ", IFAULT);
    }
    if (IFAULT > 0) free_line(sinks.console, "IFAULT = ", IFAULT);
}

}  // namespace rainex
