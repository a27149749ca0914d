// The CSV and JSON of a batch (--csv and --json of `batch`): one CSV of every group's months, the
// group column telling them apart, and one JSON document holding every group's account. Each
// group's part is formed on the worker that ran it, while its run is still in memory, and the
// parts join the files in the order the groups were given, as soon as every earlier group is
// done: only the parts of groups that finished ahead of an earlier one wait in memory.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "export/exports.h"
#include "io/files.h"

namespace rainex {

// One group's part of the batch's files.
struct BatchPart {
    std::string csv;   // its CSV rows, without the header (none for a group that did not finish)
    std::string json;  // its account, as the batch's JSON holds it (see batch_json_part)
};

// The part of a group: its rows and account when its run ended "There you go!" (status 0 or
// 3), else no rows and an account of its group, gauge list, exit status and message. Only the
// files asked for are formed.
BatchPart batch_part(const ExportFiles& files, const ExportedRun& run);
// The part of a group that never ran (no gauge list, no console file): its account alone.
BatchPart stopped_batch_part(const ExportFiles& files, const std::string& group,
                             const std::string& gauge_list, int status, const std::string& message);

class BatchExports {
public:
    // The files asked for (an empty name: none) and the number of groups.
    BatchExports(ExportFiles files, std::size_t groups);
    BatchExports(const BatchExports&) = delete;
    BatchExports& operator=(const BatchExports&) = delete;

    // Creates each file under a temporary name beside it and writes its head. An empty string,
    // or the message naming the file that cannot be made.
    std::string open();
    // Group k's part (k from 0, in the order the groups were given). May be called from any
    // worker; writes every part that is next in order.
    void add(std::size_t k, BatchPart part);
    // Stops the files from being put in place, with the reason (an export that would replace a
    // file of a group); the first reason given is kept.
    void refuse(const std::string& why);
    // After every group's part: ends the JSON with the batch's exit status, closes the files and
    // renames them into place. An empty string, or the message of the first failure; after a
    // failure in writing no file is put in place, and no temporary file is left.
    std::string finish(int status);

private:
    void write_ready();  // with the lock held
    void fail(const std::string& why);

    ExportFiles files_;
    std::mutex mutex_;
    OutputFile csv_{"CSV file"};
    OutputFile json_{"JSON file"};
    std::vector<BatchPart> parts_;
    std::vector<bool> arrived_;
    std::size_t next_ = 0;  // the first group whose part is not yet written
    std::string failed_;
};

}  // namespace rainex
