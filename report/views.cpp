/*
 * Writes the shared pieces of the overview views: their style sheet, a gauge's name, a panel
 * selector that needs no script, and the call that writes the four views in order. The selector's
 * markup is a group div, its radio inputs and labels, then its panels. A style rule shows the k-th
 * panel when the k-th input is checked, and the ~ combinator only reaches later siblings, so every
 * button must be written before the first panel, with buttons and panels in the same order.
 */
#include "report/views.h"

#include <algorithm>

#include "io/limits.h"
#include "report/labels.h"
#include "report/svg.h"

namespace rainex::report {
namespace {

// The style of the views, with one rule per panel a selector may hold (a panel per season or
// per gauge, so at most the larger of the two limits).
std::string make_view_style() {
    std::string s = R"(
.views-note{color:#555;font-size:12.5px;margin:.2em 0 .8em;max-width:1100px}
.pick{margin:.3em 0}.pick>input{position:absolute;opacity:0;width:1px;height:1px}
.pick>label{display:inline-block;padding:1px 7px;margin:0 3px 4px 0;border:1px solid #bbb;border-radius:3px;cursor:pointer;font-size:12.5px}
.pick>input:checked+label{background:#1f5fa6;color:#fff;border-color:#1f5fa6}
.pick>input:focus-visible+label{outline:2px solid #e66100}
.pick>.panel{display:none}
svg .av-o{fill:#6a9fd4}svg .av-i{fill:#e66100}svg .av-e{fill:#1a9850}svg .av-n{fill:#d7191c}
svg .av-c{fill:#b9b9b9}svg .av-x{fill:#e2e2e2}svg .part{fill-opacity:.45}
.k.av-o{background:#6a9fd4}.k.av-i{background:#e66100}.k.av-e{background:#1a9850}.k.av-n{background:#d7191c}
.k.av-c{background:#b9b9b9}.k.av-x{background:#e2e2e2}.k.part{opacity:.45}
svg .cells path{stroke:#fff}svg .cells text{font-size:10.5px;fill:#111;text-anchor:middle}svg .cells text.dark{fill:#fff}svg .cells text.row-label{text-anchor:end;font-size:11px;fill:#333}
svg .ratio{fill:none;stroke:#1f5fa6;stroke-width:1.4;stroke-linecap:round;stroke-linejoin:round}
svg .ratio-dot{fill:#1f5fa6;stroke:none}svg .mass{fill:none;stroke:#1f5fa6;stroke-width:1.6}
table.suspects td.v{white-space:nowrap}table.suspects td.nb{text-align:left;font-size:12.5px}
table.suspects td.far{font-weight:600}
)";
    // One selector per possible panel, joined by commas, with one declaration after the last; for
    // two panels it gives
    // "...nth-of-type(1):checked~.panel:nth-of-type(1),...nth-of-type(2):checked~.panel:nth-of-type(2){display:block}".
    const int panels = std::max(kMaxSeasons, kMaxGauges);
    for (int k = 1; k <= panels; ++k) {
        const std::string n = std::to_string(k);
        s += ".pick>input:nth-of-type(" + n + "):checked~.panel:nth-of-type(" + n + ")";
        s += k < panels ? "," : "{display:block}\n";
    }
    // On paper every panel is shown and the buttons are hidden, since nothing can be clicked.
    s += "@media print{.pick>.panel{display:block}.pick>label{display:none}}\n";
    return s;
}

}  // namespace

const std::string& view_style() {
    // Built on the first call only; each later call returns the same string.
    static const std::string style = make_view_style();
    return style;
}

std::string gauge_name(const RunTables& t, int i) { return t.station(i); }

Selector::Selector(std::string& out, std::string_view id, std::string_view legend)
    : out_(out), id_(id) {
    out_ += "<div class=\"pick\" role=\"group\" aria-label=\"";
    out_ += escaped(legend);
    out_ += "\">";
}

void Selector::button(std::string_view label, std::string_view title) {
    // Buttons are numbered from 1, so ids run id-1, id-2, ... and match open(k); the first is
    // checked so that panel 1 shows on load.
    const std::string k = std::to_string(++buttons_);
    out_ += "<input type=\"radio\" name=\"" + id_ + "\" id=\"" + id_ + "-" + k + "\"" +
            (buttons_ == 1 ? " checked" : "") + "><label for=\"" + id_ + "-" + k + "\" title=\"" +
            escaped(title) + "\">" + escaped(label) + "</label>";
}

void Selector::open(int k) {
    out_ += "\n<div class=\"panel\" data-panel=\"" + std::to_string(k) + "\">";
}

void Selector::close() { out_ += "</div>"; }

// Closes the group div opened by the constructor; call it once, after the last panel's close().
void Selector::end() { out_ += "</div>\n"; }

void overview_views(std::string& out, const RunTables& t, const RunResults& r) {
    availability_view(out, t, r);
    agreement_view(out, t, r);
    neighbour_view(out, t, r);
    suspects_view(out, t, r);
}

}  // namespace rainex::report
