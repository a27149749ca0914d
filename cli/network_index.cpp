/*
 * Builds the network report's index page from the stations' JSON entries. network_index orders the
 * stations by skill and turns each into a report::IndexRow whose message is the quality line. It
 * renders the rows with report::index_page, renames the batch heading and inserts an SVG map of
 * the stations just before the closing body tag. network_status folds the stations' status codes
 * into one code for the whole network.
 */
#include "cli/network_index.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/page.h"
#include "report/svg.h"

namespace rainex::cli {
namespace {

using report::escaped;

// Gives otherwise when the key is absent or holds a non-number such as null, so a station without
// a skill can still be compared.
double number_or(const nlohmann::json& j, const char* key, double otherwise) {
    const auto found = j.find(key);
    return found != j.end() && found->is_number() ? found->get<double>() : otherwise;
}

// The quality line of a station's row: its skill and RMSE, then its neighbours with their
// correlations, or why it has none.
std::string quality(const nlohmann::json& s) {
    char text[96];
    std::string line;
    if (s["skill"].is_number()) {
        std::snprintf(text, sizeof text, "skill %.3f", s["skill"].get<double>());
        line += text;
    } else {
        line += "skill -";
    }
    if (s["loo_rmse_mm"].is_number()) {
        std::snprintf(text, sizeof text, ", LOO RMSE %.1f mm", s["loo_rmse_mm"].get<double>());
        line += text;
    }
    // A status other than 0 or 3 ends the line with the station's message and lists no neighbours;
    // status 3 (months not estimated) still lists them.
    if (s["status"].get<int>() != 0 && s["status"].get<int>() != 3)
        return line + "; " + s["message"].get<std::string>();
    if (s["neighbours"].empty()) return line + "; " + s["note"].get<std::string>();
    line += "; neighbours:";
    for (const auto& n : s["neighbours"]) {
        // Each correlation prints to two places, so r 0.8765 reads " (0.88)" after the neighbour's
        // name.
        std::snprintf(text, sizeof text, " (%.2f)", n["r"].get<double>());
        line += " " + n["station"].get<std::string>() + text;
    }
    return line;
}

// The map: every placed station as a dot linking its page, named on hover, north up.
std::string station_map(const std::vector<nlohmann::json>& stations) {
    // The map uses lon and lat when the first station has lon, and x and y otherwise; the choice
    // is made once for every station.
    const bool geographic = !stations.empty() && stations.front().contains("lon");
    const char* kx = geographic ? "lon" : "x";
    const char* ky = geographic ? "lat" : "y";
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const auto& s : stations) {
        // One station without the chosen key drops the whole map, so a mix of placed and unplaced
        // stations draws none.
        if (!s.contains(kx)) return "";
        x0 = std::min(x0, s[kx].get<double>());
        x1 = std::max(x1, s[kx].get<double>());
        y0 = std::min(y0, s[ky].get<double>());
        y1 = std::max(y1, s[ky].get<double>());
    }
    // An empty list leaves the bounds infinite, so no map is drawn.
    if (stations.empty()) return "";
    const double w = 640, h = 480, pad = 12;
    // The tighter axis sets one scale for both, which keeps the shape. A span of 2 in x and 1 in y
    // gives sx 616/2 = 308 and sy 456/1 = 456, so the scale is 308 and the map is 616 by 308. A
    // zero span falls back to 1.
    const double sx = x1 > x0 ? (w - 2 * pad) / (x1 - x0) : 1.0;
    const double sy = y1 > y0 ? (h - 2 * pad) / (y1 - y0) : 1.0;
    const double scale = std::min(sx, sy);
    std::string svg =
        "<section class=\"network-map\"><h2>Stations</h2>\n<svg xmlns=\"http://"
        "www.w3.org/2000/svg\" width=\"640\" height=\"480\" viewBox=\"0 0 640 480\""
        " role=\"img\" aria-label=\"map of the stations\">\n";
    char text[128];
    for (const auto& s : stations) {
        const double px = pad + (s[kx].get<double>() - x0) * scale;
        // SVG y grows downward, so y is flipped from the bottom edge to put larger latitudes
        // (north) at the top.
        const double py = h - pad - (s[ky].get<double>() - y0) * scale;
        // A station with no neighbours is drawn red; any other station is drawn blue.
        const bool none = s["neighbours"].empty();
        std::snprintf(text, sizeof text, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"%s\">", px,
                      py, none ? "#c0392b" : "#2c6fbb");
        const std::string dot = std::string(text) + "<title>" +
                                escaped(s["station"].get<std::string>()) + "</title></circle>";
        // Only a station with a page string is wrapped in a link.
        if (s["page"].is_string())
            svg += "<a href=\"" + escaped(s["page"].get<std::string>()) + "\">" + dot + "</a>\n";
        else
            svg += dot + "\n";
    }
    return svg + "</svg></section>\n";
}

}  // namespace

// Returns 1 at the first station whose status is neither 0 nor 3. Otherwise it returns the highest
// status seen: 3 if any station has 3, else 0, and 0 for an empty list.
int network_status(const std::vector<nlohmann::json>& stations) {
    int status = 0;
    for (const auto& s : stations) {
        const int st = s["status"].get<int>();
        if (st != 0 && st != 3) return 1;
        status = std::max(status, st);
    }
    return status;
}

std::string network_index(const std::vector<nlohmann::json>& stations, const std::string& date,
                          int status) {
    // The pointers are sorted instead of the entries, so station_map still sees the stations in
    // their given order.
    std::vector<const nlohmann::json*> order;
    for (const auto& s : stations) order.push_back(&s);
    // A stable sort on descending skill puts the best first and sends missing skills (minus
    // infinity) to the end; ties keep their input order.
    std::stable_sort(order.begin(), order.end(),
                     [](const nlohmann::json* a, const nlohmann::json* b) {
                         const double qa = number_or(*a, "skill", -INFINITY);
                         const double qb = number_or(*b, "skill", -INFINITY);
                         return qa > qb;
                     });
    std::vector<report::IndexRow> rows;
    for (const nlohmann::json* s : order) {
        report::IndexRow row;
        row.group = (*s)["station"].get<std::string>();
        if ((*s)["page"].is_string()) row.page = (*s)["page"].get<std::string>();
        row.status = (*s)["status"].get<int>();
        // The season count is the number of elements under seasons.
        row.seasons = static_cast<int>((*s)["seasons"].size());
        // The month counts are set only when months is an object; otherwise the row keeps
        // IndexRow's own values.
        if ((*s)["months"].is_object()) {
            row.observed = (*s)["months"]["observed"].get<long>();
            row.infilled = (*s)["months"]["infilled"].get<long>();
            row.extended = (*s)["months"]["extended"].get<long>();
            row.not_estimated = (*s)["months"]["not_estimated"].get<long>();
        }
        row.message = quality(*s);
        rows.push_back(std::move(row));
    }
    std::string page = report::index_page(rows, date, status);
    const std::string from = "RAINEX batch report";
    // Each search restarts from the beginning of the page, and it ends because the replacement
    // text does not contain the searched title.
    for (std::size_t at = page.find(from); at != std::string::npos; at = page.find(from))
        page.replace(at, from.size(), "RAINEX network report");
    const std::size_t body_end = page.rfind("</body>");
    // The map goes before the last closing body tag; if there is none, the page is returned
    // without a map.
    if (body_end != std::string::npos) page.insert(body_end, station_map(stations));
    return page;
}

}  // namespace rainex::cli
