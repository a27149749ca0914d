/*
 * Builds each group's slice of the batch CSV and JSON and writes the slices in group order. add
 * stores a part under its index, and write_ready writes every consecutive part from next_ on, so a
 * part that arrives early waits in parts_. mutex_ guards every member; open comes before add, and
 * finish closes the JSON array and renames the files, or discards them once failed_ holds a
 * reason.
 */
#include "export/batch_exports.h"

#include <utility>

#include "export/results_csv.h"
#include "io/run_stop.h"

namespace rainex {
namespace {

// An account as an element of the document's "groups": dumped as the whole document would dump
// it, every line two blanks further in (a JSON string holds no line end of its own).
std::string json_element(const Json& account) {
    // Each line of the dump gets two more blanks, so the account nests one level inside the
    // "groups" array that open starts.
    const std::string text = json_text(account);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    out += "  ";
    for (char c : text) {
        out += c;
        if (c == '\n') out += "  ";
    }
    return out;
}

}  // namespace

BatchPart batch_part(const ExportFiles& files, const ExportedRun& run) {
    BatchPart part;
    // CSV rows only for a finished run (status 0 or 3, with tables and results); an unfinished
    // group still gets its JSON account.
    if (!files.csv.empty() && run_finished(*run.outcome))
        append_results_csv(part.csv, run.group, *run.outcome->tables, *run.outcome->results,
                           run.outcome->settings.leave.min_neighbours);
    if (!files.json.empty()) part.json = json_element(run_account(run));
    return part;
}

BatchPart stopped_batch_part(const ExportFiles& files, const std::string& group,
                             const std::string& gauge_list, int status,
                             const std::string& message) {
    BatchPart part;
    if (files.json.empty()) return part;
    Json j;
    j["program"] = "rainex";
    j["group"] = group;
    j["gauge_list"] = gauge_list;
    j["exit_status"] = status;
    j["message"] = message;
    make_texts_utf8(j);
    part.json = json_element(j);
    return part;
}

BatchExports::BatchExports(ExportFiles files, std::size_t groups)
    : files_(std::move(files)), parts_(groups), arrived_(groups, false) {}

std::string BatchExports::open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    try {
        if (!files_.csv.empty()) {
            csv_.create_temporary(files_.csv);
            csv_.stream() << results_csv_header();
        }
        if (!files_.json.empty()) {
            json_.create_temporary(files_.json);
            json_.stream() << "{\n \"program\": \"rainex\",\n \"groups\": [";
        }
    } catch (const RunStop& stop) {
        fail(stop.what());
    }
    return failed_;
}

void BatchExports::add(std::size_t k, BatchPart part) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // An index past the group count, or a second part for the same group, is dropped, so each slot
    // is filled at most once.
    if (k >= parts_.size() || arrived_[k]) return;
    parts_[k] = std::move(part);
    arrived_[k] = true;
    write_ready();
}

void BatchExports::write_ready() {
    for (; next_ < parts_.size() && arrived_[next_]; ++next_) {
        BatchPart part = std::move(parts_[next_]);
        // After a failure, parts are still taken and next_ still advances, but nothing more is
        // written.
        if (!failed_.empty()) continue;
        try {
            if (csv_.is_open()) {
                csv_.stream() << part.csv;
                csv_.check();
            }
            if (json_.is_open()) {
                // Group 0 follows the "[" that open wrote; every later group is preceded by a
                // comma.
                json_.stream() << (next_ == 0 ? "\n" : ",\n") << part.json;
                json_.check();
            }
        } catch (const RunStop& stop) {
            fail(stop.what());
        }
    }
}

void BatchExports::refuse(const std::string& why) {
    const std::lock_guard<std::mutex> lock(mutex_);
    fail(why);
}

void BatchExports::fail(const std::string& why) {
    if (failed_.empty()) failed_ = why;
    csv_.discard();
    json_.discard();
}

std::string BatchExports::finish(int status) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A part that never came leaves next_ short of the group count, which counts as a failure and
    // discards both files.
    if (failed_.empty() && next_ < parts_.size()) {
        fail(
            "The batch's results as data are not complete: a group's part never came; "
            "nothing was written.");
    }
    if (!failed_.empty()) return failed_;
    try {
        if (json_.is_open()) {
            // With no groups the array closes right after "[", giving "[]"; otherwise "]" stands
            // on its own line.
            json_.stream() << (parts_.empty() ? "]" : "\n ]") << ",\n \"exit_status\": " << status
                           << "\n}\n";
        }
        csv_.close();
        json_.close();
        csv_.put_in_place();
        json_.put_in_place();
    } catch (const RunStop& stop) {
        fail(stop.what());
    }
    return failed_;
}

}  // namespace rainex
