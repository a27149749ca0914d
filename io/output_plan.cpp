// The plan resolves each name once (FileIdentity) and keys it by the file it reaches, or by the
// place where it would be made, so that a batch of many groups is checked in one pass.
#include "io/output_plan.h"

#include <sys/stat.h>

#include <map>

#include "io/files.h"
#include "io/text_input.h"

namespace rainex {
namespace {

// What a name reaches, as a key: two names have the same key exactly when same_file holds.
std::string key_of(const FileIdentity& id) {
    if (id.exists) return "f " + std::to_string(id.device) + ":" + std::to_string(id.number);
    if (!id.place.empty()) return "p " + id.place;
    return "n " + id.name;
}

// What stands at a folder's name that files cannot be written into: empty for nothing, a
// folder or a link to one.
std::string not_a_folder(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
    } else if (::lstat(name.c_str(), &st) != 0) {
        return {};
    }
    const std::string thing = in_the_way(name);
    return thing.empty() ? "file" : thing;
}

}  // namespace

void OutputPlan::add(const std::string& path, const std::string& what, bool written, bool folder) {
    if (file_name(path).empty()) return;
    entries_.push_back({path, what, current_run_, written, folder});
}

void OutputPlan::reads(const std::string& path, const std::string& what) {
    add(path, what, false, false);
}

void OutputPlan::writes(const std::string& path, const std::string& what) {
    add(path, what, true, false);
}

void OutputPlan::writes_into(const std::string& folder, const std::string& what) {
    add(folder, what, true, true);
}

void OutputPlan::begin_run(bool own_pairs) { current_run_ = own_pairs ? 0 : ++runs_; }

void OutputPlan::end_run() { current_run_ = 0; }

std::string OutputPlan::fault() const {
    // What stands in an output's place comes first: it is named by the output alone.
    for (const Entry& e : entries_) {
        if (!e.written) continue;
        const std::string thing = e.folder ? not_a_folder(e.path) : in_the_way(e.path);
        if (thing.empty()) continue;
        const std::string name = rainex::quoted(file_name(e.path));
        if (e.folder) {
            return "The " + e.what + " cannot be made: a " + thing + " of the name " + name +
                   " is in the way; move or rename that " + thing;
        }
        return "The " + e.what + " would replace the " + thing + " " + name +
               ": move or rename that " + thing;
    }
    // Then every file by the file it reaches: an output on an input or on an earlier output.
    std::map<std::string, std::vector<std::size_t>> seen;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        const Entry& e = entries_[k];
        std::vector<std::size_t>& same = seen[key_of(file_identity(e.path))];
        for (const std::size_t j : same) {
            const Entry& f = entries_[j];
            if (!e.written && !f.written) continue;      // read twice is no clash
            if (e.run != 0 && e.run == f.run) continue;  // the run's own check
            const Entry& out = e.written ? e : f;
            const Entry& other = e.written ? f : e;
            return "The " + out.what + " would replace the " + other.what;
        }
        same.push_back(k);
    }
    return {};
}

std::vector<std::string> OutputPlan::written() const {
    std::vector<std::string> paths;
    for (const Entry& e : entries_)
        if (e.written && !e.folder) paths.push_back(e.path);
    return paths;
}

}  // namespace rainex
