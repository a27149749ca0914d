#include "plots/scatter.h"

#include <algorithm>
#include <cmath>

#include "io/fixed_line.h"
#include "io/free_form.h"
#include "plots/axis.h"
#include "plots/scale.h"

namespace rainex {

namespace {

// Series symbols, and the digit shown for a cell hit c times (INTCH(c + 1)); the eleventh entry
// keeps a cell hit ten times or more at "9".
constexpr char MARKCH[5] = {'*', '0', '+', 'X', '/'};
constexpr char INTCH[11] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '9'};
constexpr char IBLANK = ' ';
constexpr char ICOLON = ':';
constexpr char IDASH = '-';
constexpr char IDOT = '.';

// Label layouts exist for 0 to 6 decimals.
std::int32_t label_decimals(std::int32_t places) { return std::clamp(places, 0, 6); }

// The integer part, toward zero, of a position along an axis; -1000000 when the position is
// not finite or lies far outside every frame, so that it is never converted out of range.
std::int32_t position(float v) {
    if (!(v > -1.0E6f && v < 1.0E6f)) return -1000000;
    return static_cast<std::int32_t>(v);
}

// The buffer column of a point at x, or 0 when the point is off the frame.
std::int32_t column_of(float x, float x0, float column_worth, int NCH) {
    const std::int32_t K = position((x - x0) / column_worth + 1.5f);
    return (K >= 1 && K <= NCH) ? K : 0;
}

}  // namespace

// The plot is NL rows of NCH buffer columns. Both axes come from scale() (a tick every 10
// columns and every 5 rows) and axis() (labels of at most 6 significant digits). The rows are
// built in a fixed buffer: for each point inside the horizontal frame and each series whose
// row index is that of a row, the cell takes the series symbol, or a count "2".."9" once it
// is hit again. Layout of a row (line columns): 2-9 the label of a labelled row (every fifth
// row from the bottom), 11 its tick "-", 12 the vertical axis ":", 12 + c buffer column c.
//
// Checks, in this order, each giving its code with nothing written: N outside 1..rows of A (1),
// NV outside 2..columns of A (2), IX outside 1..NV (4), NCY outside 1..5 or beyond ICY (8),
// summed; then 16 for the first ICY(k) outside 1..NV. Then 32 when scale() fails on the
// horizontal range, 64 when scale() or axis() fails on the vertical one (nothing written), and
// 32 when axis() fails on the horizontal axis after the rows are written. Otherwise IFAULT is
// the number of points placed less N x NCY.
void scatpl(Table2<const float> A, int N, int NV, Table1<const std::int32_t> ICY, int NCY, int IX,
            std::ostream& out, int NL, int NCH, float ylo, float yhi, float xlo, float xhi,
            std::int32_t& IFAULT) {
    IFAULT = 0;
    if (N < 1 || N > A.ld()) IFAULT += 1;
    if (NV < 2 || NV > A.cols()) IFAULT += 2;
    if (IX < 1 || IX > NV) IFAULT += 4;
    if (NCY < 1 || NCY > 5 || NCY > ICY.size()) IFAULT += 8;
    if (IFAULT != 0) return;
    for (int k = 1; k <= NCY; ++k) {
        if (ICY(k) < 1 || ICY(k) > NV) {
            IFAULT = 16;
            return;
        }
    }

    NL = std::clamp(NL, 6, 45);
    NCH = std::clamp(NCH, 11, 121);

    // Horizontal axis: the given range, or that of column IX.
    float low = xlo;
    float high = xhi;
    if (!(xlo < xhi)) {
        low = A(1, IX);
        high = A(1, IX);
        for (int i = 2; i <= N; ++i) {
            low = std::min(low, A(i, IX));
            high = std::max(high, A(i, IX));
        }
    }
    float x0 = 0.0f;
    float xstep = 0.0f;
    std::int32_t xticks = 0;
    std::int32_t xdec = 0;
    std::int32_t fault = 0;
    scale(low, high, NCH, 10, x0, xstep, xticks, xdec, fault);
    if (fault > 0) {
        IFAULT = 32;
        return;
    }
    const float column_worth = xstep / 10.0f;

    // Vertical axis: the given range, or that of every series.
    low = ylo;
    high = yhi;
    if (!(ylo < yhi)) {
        low = A(1, ICY(1));
        high = A(1, ICY(1));
        for (int k = 1; k <= NCY; ++k) {
            for (int i = 1; i <= N; ++i) {
                low = std::min(low, A(i, ICY(k)));
                high = std::max(high, A(i, ICY(k)));
            }
        }
    }
    float y0 = 0.0f;
    float ystep = 0.0f;
    std::int32_t yticks = 0;
    std::int32_t ydec = 0;
    scale(low, high, NL, 5, y0, ystep, yticks, ydec, fault);
    if (fault > 0) {
        IFAULT = 64;
        return;
    }
    const float row_worth = ystep / 5.0f;

    float VALS_store[20];
    Table1<float> VALS(VALS_store, 20);
    std::int32_t places = 0;
    float offset = 0.0f;
    std::int32_t power = 0;
    axis(y0, ystep, yticks, 6, ydec, places, offset, power, VALS, fault);
    if (fault > 0) {
        IFAULT = 64;
        return;
    }
    if (power != 0) out << FixedLine().text(" TIMES 10**").i(power, 3);
    if (offset != 0.0f) out << FixedLine().text(" OFFSET").f(offset, 10, 0);

    // Every row's cells, filled in one pass over the points: each cell sees its points in the
    // order of the points and, within a point, of the series, as a row-by-row drawing would.
    char CELLS[45][121];
    for (int r = 0; r < NL; ++r) std::fill(CELLS[r], CELLS[r] + NCH, IBLANK);
    std::int64_t placed = 0;
    for (int i = 1; i <= N; ++i) {
        const std::int32_t K = column_of(A(i, IX), x0, column_worth, NCH);
        if (K == 0) continue;
        for (int k = 1; k <= NCY; ++k) {
            const float v = (A(i, ICY(k)) - y0) / row_worth;
            const std::int32_t R = position(0.5f + v);
            if (R < 0 || R >= NL) continue;
            ++placed;
            char& cell = CELLS[R][K - 1];
            if (cell == IBLANK) {
                cell = MARKCH[k - 1];
            } else if (cell >= '2' && cell <= '9') {
                cell = INTCH[cell - '0' + 1];
            } else {
                cell = '2';
            }
        }
    }
    const int ydecimals = label_decimals(places);
    for (int I = 1; I <= NL; ++I) {
        const std::int32_t R = NL - I;
        const char* const IOUT = CELLS[R];
        FixedLine line;
        if (R % 5 == 0) {
            line.ch(' ').f(VALS(R / 5 + 1), 8, ydecimals).ch(' ').ch(IDASH);
        } else {
            line.x(11);
        }
        out << line.ch(ICOLON).text(std::string_view(IOUT, static_cast<std::size_t>(NCH)));
    }
    out << FixedLine().x(11).ch(ICOLON).fill(IDOT, NCH);

    axis(x0, xstep, xticks, 6, xdec, places, offset, power, VALS, fault);
    if (fault > 0) {
        IFAULT = 32;
        return;
    }
    FixedLine ticks;
    ticks.x(3);
    for (int t = 1; t <= xticks; ++t) ticks.x(9).ch(ICOLON);
    out << ticks;
    FixedLine labels;
    labels.x(6);
    const int xdecimals = label_decimals(places);
    for (int t = 1; t <= xticks; ++t) labels.f(VALS(t), 8, xdecimals).x(2);
    out << labels;
    if (power != 0) out << FixedLine().x(15).text("TIMES 10**").i(power, 3);
    if (offset != 0.0f) out << FixedLine().x(15).text("OFFSET").f(offset, 10, 0);

    const std::int64_t code = placed - static_cast<std::int64_t>(N) * NCY;
    IFAULT = static_cast<std::int32_t>(std::max<std::int64_t>(code, INT32_MIN));
}

// The console twin: the same drawing, 18 rows by 68 columns.
void scatsc(Table2<const float> A, int N, int NV, Table1<const std::int32_t> ICY, int NCY, int IX,
            float ylo, float yhi, float xlo, float xhi, std::int32_t& IFAULT,
            std::ostream& console) {
    scatpl(A, N, NV, ICY, NCY, IX, console, 18, 68, ylo, yhi, xlo, xhi, IFAULT);
}

// The engine's plot: 18 by 68, both ranges from the data; a bad argument or axis is reported on
// the printed log. Points off the frame (IFAULT below 0) are not reported.
void splat(Table2<const float> A, int N, int NV, Table1<const std::int32_t> ICY, int NCY, int IX,
           std::ostream& plot_log, std::ostream& printed_log) {
    std::int32_t IFAULT = 0;
    scatpl(A, N, NV, ICY, NCY, IX, plot_log, 18, 68, 2.0f, 1.0f, 2.0f, 1.0f, IFAULT);
    if (IFAULT > 0) free_line(printed_log, "IFAULT =", IFAULT);
}

}  // namespace rainex
