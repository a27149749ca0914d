// The style sheet of the report's pages (a run's page and a batch's index): the look of the
// tables, the legend's keys and every class the charts draw with.
#pragma once

namespace rainex::report {

// The charts' classes and the legend keys share their colours, so a key matches its marker. The
// obs, pinned, flagged and trace-dots classes draw no fill, only a round-capped stroke. The
// zero-length "h0" subpaths written by dot() therefore show as discs as wide as the stroke, 2.6 px
// for obs. The nest and ncov fills colour the strips that series.cpp draws with those class names.
// The .k.inf key is clipped to a triangle like the infilled marker. For print, sections and chart
// pairs are kept from splitting across pages.
inline constexpr const char* kStyle = R"(
body{font:14px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;margin:1.5em 2em;color:#1d1d1d;max-width:1200px}
h1{font-size:1.6em;margin:.2em 0}h2{font-size:1.3em;margin:1.6em 0 .4em;border-bottom:1px solid #ccc}
h3{font-size:1.05em;margin:1.1em 0 .3em}
table{border-collapse:collapse;margin:.4em 0 1em}th,td{padding:2px 8px;border-bottom:1px solid #e4e4e4;text-align:right}
th{background:#f3f3f3}td.t,th.t{text-align:left}
.status-0{color:#1a7f37}.status-3{color:#b35900}.status-1,.status-2{color:#c62828}
.legend{font-size:12.5px;margin:.2em 0}.legend span{margin-right:1.2em;white-space:nowrap}
.k{display:inline-block;width:10px;height:10px;margin-right:4px;vertical-align:-1px}
.k.obs{background:#1f5fa6;border-radius:50%}.k.inf{background:#e66100;clip-path:polygon(50% 0,100% 100%,0 100%)}
.k.ext{background:#1a9850}.k.band{background:#bbb;width:3px}.k.nest{background:#d7191c;height:5px}
.k.ncov{background:#b9b9b9;height:5px}.k.fit{background:#444;height:2px}
.pair{display:flex;flex-wrap:wrap;gap:12px}.pair>div{width:min-content}.note{color:#555;font-size:12.5px}
svg{display:block;overflow:visible}svg text{font-size:11px;fill:#333}
svg .axis-title{font-size:12px;fill:#111}svg .domain,svg .tick{stroke:#555;stroke-width:1;fill:none}
svg .grid{stroke:#ececec;stroke-width:1;fill:none}
svg .obs{fill:none;stroke:#1f5fa6;stroke-width:2.6;stroke-linecap:round}
svg .pinned{fill:none;stroke:#7b3294;stroke-width:2.6;stroke-linecap:round}
svg .inf{fill:#e66100}svg .ext{fill:#1a9850}
svg .band{stroke:#9a9a9a;stroke-opacity:.55;stroke-width:1;fill:none}
svg .nest{fill:#d7191c}svg .ncov{fill:#b9b9b9}
svg .fit{stroke:#444;stroke-width:1;stroke-dasharray:4 3;fill:none}
svg .cut{stroke:#d7191c;stroke-width:1;stroke-dasharray:5 3}
svg .flagged{fill:none;stroke:#d7191c;stroke-width:3.2;stroke-linecap:round}
svg .trace{fill:none;stroke:#1f5fa6;stroke-width:1.6}svg .trace-dots{fill:none;stroke:#1f5fa6;stroke-width:4;stroke-linecap:round}
svg .point-label{font-size:10px;fill:#b71c1c}
details>summary{cursor:pointer;font-weight:600;margin:.6em 0}
section.gauge>details>summary h2{display:inline;border:0;margin:0}.headline{font-weight:400;color:#444;margin-left:.6em}
caption{text-align:left;font-weight:600;padding:.2em 0}
@media print{body{margin:0;max-width:none}section,.pair>div{break-inside:avoid}details>summary{list-style:none}}
)";

}  // namespace rainex::report
