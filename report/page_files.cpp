// The pages as files: the names of a batch's pages and the writing of a page into place.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/files.h"
#include "report/page.h"

namespace rainex::report {
namespace {

// A part of a page's file name: letters, digits, "-" and "_" as they stand, anything else "_",
// at most 80 characters.
std::string file_name_part(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 80)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += plain ? c : '_';
    }
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

std::vector<std::string> page_file_names(const std::vector<std::string>& gauge_lists) {
    namespace fs = std::filesystem;
    const std::size_t n = gauge_lists.size();
    // The parts each name may take, innermost first: the gauge list's own name unless it is
    // GAUGES.LST, then its folders outward.
    std::vector<std::vector<std::string>> parts(n);
    std::vector<std::size_t> depth(n, 1);  // how many of them a name takes
    for (std::size_t g = 0; g < n; ++g) {
        std::error_code ec;
        fs::path p = fs::absolute(gauge_lists[g], ec);
        if (ec) p = gauge_lists[g];
        p = p.lexically_normal();
        const bool own_name = lower(p.filename().string()) != "gauges.lst";
        if (own_name) parts[g].push_back(file_name_part(p.stem().string()));
        std::vector<std::string> folders;
        for (const fs::path& part : p.parent_path().relative_path()) {
            const std::string s = part.string();
            if (!s.empty() && s != "." && s != "..") folders.push_back(file_name_part(s));
        }
        parts[g].insert(parts[g].end(), folders.rbegin(), folders.rend());
        if (parts[g].empty()) parts[g].push_back("group");
        if (own_name && parts[g].size() >= 2) depth[g] = 2;  // the folder and the gauge list
    }
    const auto name = [&](std::size_t g, std::size_t taken_parts) {
        std::string s;
        for (std::size_t k = std::min(taken_parts, parts[g].size()); k-- > 0;) {
            s += parts[g][k];
            if (k > 0) s += '-';
        }
        return s;
    };
    // Names that two groups share (case aside) take the next folder out, as long as they have
    // one and widening can tell them apart; a group that would be called "index" too.
    const auto whole = [&](std::size_t g) { return name(g, parts[g].size()); };
    for (bool widened = true; widened;) {
        widened = false;
        std::map<std::string, std::vector<std::size_t>> by_name;
        for (std::size_t g = 0; g < n; ++g) by_name[lower(name(g, depth[g]))].push_back(g);
        for (const auto& [key, groups] : by_name) {
            std::set<std::string> different;
            for (std::size_t g : groups) different.insert(lower(whole(g)));
            if (different.size() < 2 && key != "index") continue;
            for (std::size_t g : groups) {
                if (depth[g] < parts[g].size()) {
                    ++depth[g];
                    widened = true;
                }
            }
        }
    }
    std::vector<std::string> names(n);
    std::set<std::string> taken{"index"};
    for (std::size_t g = 0; g < n; ++g) {
        const std::string base = name(g, depth[g]);
        std::string unique = base;
        for (int k = 2; taken.count(lower(unique)) != 0; ++k)
            unique = base + "-" + std::to_string(k);
        taken.insert(lower(unique));
        names[g] = unique + ".html";
    }
    return names;
}

bool write_page(const std::string& path, const std::string& page, std::string& why) {
    why = write_whole_file(path, "report", page);
    return why.empty();
}

}  // namespace rainex::report
