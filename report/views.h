// The views at the top of a run's page, the ones a hydrologist looks at first: which years of
// which gauge were observed or estimated (availability), how closely the gauges follow each other
// season by season (agreement), how each gauge's annual totals hold against its neighbours'
// over the years (neighbour ratio and double-mass curve), and the flagged values of the whole run
// ranked by how far out they lie (suspects). Each is an inline SVG or a table with one sentence
// under it saying how to read it; the marks that matter carry their numbers as data attributes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/run_results.h"
#include "driver/run_tables.h"

namespace rainex::report {

// The four views, one section each, in the order above.
void overview_views(std::string& out, const RunTables& t, const RunResults& r);

void availability_view(std::string& out, const RunTables& t, const RunResults& r);
void agreement_view(std::string& out, const RunTables& t, const RunResults& r);
void neighbour_view(std::string& out, const RunTables& t, const RunResults& r);
void suspects_view(std::string& out, const RunTables& t, const RunResults& r);

// A year of gauge i set against its neighbours: its total, the neighbours' composite (the mean
// of their totals, each as a share of its own mean, times gauge i's mean), their ratio and the
// neighbours behind it. Only years in which gauge i and at least one neighbour were observed in
// all twelve months, in order.
struct NeighbourYear {
    int year;
    double own, composite, ratio;
    int neighbours;
};
std::vector<NeighbourYear> neighbour_years(const RunTables& t, const RunResults& r, int i);

// How a gauge is named in the views: as the page's gauge table names it (its data file).
std::string gauge_name(const RunTables& t, int i);

// A selector of panels that needs no script: a row of buttons (radio inputs and their labels),
// the first chosen, each showing its own panel. `id` tells the selectors of a page apart;
// open(k) starts panel k's markup (k = 1, 2, ... in order of the buttons), close() ends it.
class Selector {
public:
    Selector(std::string& out, std::string_view id, std::string_view legend);
    // The button of the next panel; `title` is shown when the pointer rests on it.
    void button(std::string_view label, std::string_view title);
    void open(int k);
    void close();
    void end();

private:
    std::string& out_;
    std::string id_;
    int buttons_ = 0;
};

// The style of the views (their cells, colours and the selector), beside the page's own.
const std::string& view_style();

}  // namespace rainex::report
