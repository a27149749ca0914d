// What a command will write and what it reads, named before anything is written, so that one
// check finds every output that would replace an input or another output (by the file a name
// reaches, not by its spelling), and everything that stands where an output goes and must not be
// replaced (a folder, a named pipe, a device, a socket). The commands (`run`, `batch`, `import`,
// `validate`) each fill a plan with all their files and check it once, up front.
//
// A run's own files among themselves (a log on one of its data files, two gauges patched into
// one file) are the run's own check: run_given refuses them with the dialogue's messages before
// it writes anything. The plan checks them against every other file of the command: another
// group's files, the CSV and JSON, the report, a batch's console files. driver/run_plan.h adds
// a run's files to a plan as such a group.
#pragma once

#include <string>
#include <vector>

namespace rainex {

class OutputPlan {
public:
    // A file the command reads; what names it in messages with its name, without an article:
    // "CSV file \"rain.csv\"".
    void reads(const std::string& path, const std::string& what);
    // A file the command writes (a plain file, put in place by rename or made new).
    void writes(const std::string& path, const std::string& what);
    // A folder the command writes files into (a report folder): anything there but a folder, or
    // a link to one, is in its way.
    void writes_into(const std::string& folder, const std::string& what);

    // The files added between begin_run and end_run are one run's own: without own_pairs their
    // clashes among themselves are left to the run, which refuses them with its own messages;
    // with own_pairs they are checked as the command's own files are.
    void begin_run(bool own_pairs);
    void end_run();

    // The first fault, as a message without its end: "The CSV file \"x\" would replace the data
    // file \"A.DAT\" of the group \"g\"", or "The CSV file \"x\" would replace the named pipe
    // \"x\": move or rename that named pipe". Empty when the plan is sound. Outputs are checked
    // in the order they were added.
    std::string fault() const;

    // The paths of every file written, for FolderLocks.
    std::vector<std::string> written() const;

private:
    struct Entry {
        std::string path;
        std::string what;
        int run = 0;  // the run whose own file it is (1, 2, ...), 0 for the command's
        bool written = false;
        bool folder = false;  // a folder written into
    };
    void add(const std::string& path, const std::string& what, bool written, bool folder);

    std::vector<Entry> entries_;
    int runs_ = 0;
    int current_run_ = 0;  // while a run's files are added
};

}  // namespace rainex
