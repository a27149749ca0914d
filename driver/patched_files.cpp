// Patched files. The year code of a gauge-year is the highest of the codes blank < "@" < "+" <
// "*" among its twelve months; other codes leave it as it is. The annual mean is the sum of the
// annual totals divided as a real and truncated; the annual standard deviation is the root of
// the mean squared deviation of the totals from that truncated mean.
//
// A year with a month not estimated (NOEST) has no annual total: the total is shown as blanks
// with the year code "?", and the annual mean and standard deviation are formed over the years
// that have a total. A month not estimated, and a mean or standard deviation formed over no
// year, are shown the same way: blanks in the value's columns and "?" after them.
//
// All or nothing: every patched file is written under a new temporary name of its own in its
// folder, and only once all of them are complete are they renamed into place, one after the
// other. A run that stops before (a full disk, a file that cannot be made) removes its
// temporary files and leaves every earlier file as it was; so does a signal (io/interruption.h),
// looked at after each file is written and never between the renames.
#include "driver/patched_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "driver/not_estimated.h"
#include "io/files.h"
#include "io/fixed_line.h"
#include "io/free_form.h"
#include "io/interruption.h"
#include "io/run_stop.h"
#include "io/text_input.h"
#include "io/utf8.h"
#include "io/whole_part.h"

namespace rainex {
namespace {

int code_rank(char c) {
    switch (c) {
        case kObserved:
            return 0;
        case kNotRead:
            return 1;
        case kFromFile:
            return 2;
        case kLowered:
            return 3;
        default:
            return -1;
    }
}

std::string data_file(const RunTables& t, int g) { return std::string(trim_right(t.NGAUGE(g))); }

// Two patched files of one folder whose names differ only in the case of their letters are one
// file where the folder folds case together. Told apart by looking up the temporary file of the
// first under the spelling of the second.
bool folded_together(const OutputFile& first, const OutputFile& second) {
    const std::string& a = first.name();
    const std::string& b = second.name();
    if (a == b || a.size() != b.size() || folder_of(a) != folder_of(b)) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(a[k])) !=
            std::tolower(static_cast<unsigned char>(b[k])))
            return false;
    }
    const std::string other_spelling = b + first.temporary().substr(a.size());
    return same_file(first.temporary(), other_spelling);
}

}  // namespace

void annual_figures(RunTables& t) {
    for (int g = 1; g <= t.NG; ++g) {
        // A month with no value in any year has no statistics, whether or not a season covers
        // it (the season loop forms them for the months of its seasons; a month in no season
        // keeps 0 otherwise).
        for (int m = 1; m <= 12; ++m) {
            bool none = true;
            for (int y = t.IYMIN; none && y <= t.IYMAX; ++y) none = t.NOEST(y, g, m);
            t.NOSTAT(g, m) = none;
        }
        float& XSD = t.XSD(g);
        XSD = 0.0f;
        std::int64_t total = 0;  // the sum of the annual totals
        int n = 0;               // the years that have one
        for (int y = t.IYMIN; y <= t.IYMAX; ++y) {
            std::int64_t sum = 0;
            char code = kObserved;
            for (int m = 1; m <= 12; ++m) {
                sum += t.IDATA(y, g, m);
                if (code_rank(t.JCODE(y, g, m)) > code_rank(code)) code = t.JCODE(y, g, m);
            }
            if (t.year_not_estimated(y, g)) {
                t.ISUMA(y, g) = 0;
                t.YCODE(y, g) = kNotEstimated;
                continue;
            }
            // Twelve 32-bit values can sum beyond 32 bits only for absurd values; the total
            // is then held at the end of the range (it prints as a run of "*").
            const std::int32_t annual = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max()));
            t.ISUMA(y, g) = annual;
            t.YCODE(y, g) = code;
            total += annual;
            ++n;
        }
        t.NOSTAT(g, 13) = n == 0;
        if (n == 0) {
            t.XM(g, 13) = 0;
            t.SD(g, 13) = 0;
            continue;
        }
        const std::int32_t mean = whole_part(static_cast<float>(total) / static_cast<float>(n));
        // The squared deviations from the truncated mean are summed exactly (a sum of squared
        // totals less the squared mean would lose the spread to rounding and overstate it by
        // the mean's truncation).
        double squares = 0.0;
        for (int y = t.IYMIN; y <= t.IYMAX; ++y) {
            if (t.year_not_estimated(y, g)) continue;
            const double d = static_cast<double>(t.ISUMA(y, g)) - mean;
            squares += d * d;
        }
        XSD = static_cast<float>(squares);
        const float spread = static_cast<float>(squares / n);
        t.XM(g, 13) = mean;
        t.SD(g, 13) = spread > 0.0f ? whole_part(std::sqrt(spread)) : 0;
    }
}

std::string patched_file_name(std::string_view data_file_name) {
    const std::string_view whole = trim_right(data_file_name);
    const std::string_view own = own_name(whole);
    const std::string_view folder = whole.substr(0, whole.size() - own.size());
    std::string_view stem = own.substr(0, std::min(own.find('.'), own.size()));
    stem = stem.substr(0, utf8_prefix(stem, 8));  // 8 characters, never part of one
    return std::string(folder) + std::string(stem) + ".PAT";
}

// Each file is resolved once (FileIdentity) and the resolved files are compared.
void check_patched_file_names(const RunTables& t, const RunFolders& folders) {
    std::vector<std::string> names;
    std::vector<FileIdentity> patched, data;
    for (int g = 1; g <= t.NG; ++g) {
        names.push_back(patched_file_name(t.NGAUGE(g)));
        patched.push_back(file_identity(folders.patched_path(names.back())));
        data.push_back(file_identity(folders.data_path(data_file(t, g))));
    }
    for (int g = 1; g <= t.NG; ++g) {
        const auto gi = static_cast<std::size_t>(g - 1);
        for (int h = 1; h <= t.NG; ++h) {
            const auto hi = static_cast<std::size_t>(h - 1);
            if (same_file(patched[gi], data[hi])) {
                throw RunStop("The patched file " + rainex::quoted(names[gi]) + " of " +
                              rainex::quoted(data_file(t, g)) + " would replace the data file " +
                              rainex::quoted(data_file(t, h)) +
                              ": rename that data file; the run stops here.");
            }
            if (h > g && same_file(patched[gi], patched[hi])) {
                throw RunStop("The data files " + rainex::quoted(data_file(t, g)) + " and " +
                              rainex::quoted(data_file(t, h)) + " would both be patched into " +
                              rainex::quoted(names[gi]) +
                              ": rename one of them so that their first 8 characters before"
                              " the \".\" differ; the run stops here.");
            }
        }
    }
}

// A patched file must not replace the gauge list or a log (the data files are checked with the
// patched names themselves). The temporary file it is first written as is always a new file.
void check_patched_files_apart(const RunTables& t, const std::string& gauge_list,
                               const std::string& printed_log, const std::string& plotted_log,
                               const RunFolders& folders) {
    struct Kept {
        const char* what;
        const std::string& name;
        FileIdentity id;
    };
    const Kept kept[] = {{"the gauge list file", gauge_list, file_identity(gauge_list)},
                         {"the printed-output log", printed_log, file_identity(printed_log)},
                         {"the plotted-output log", plotted_log, file_identity(plotted_log)}};
    for (int g = 1; g <= t.NG; ++g) {
        const std::string& data = t.NGAUGE(g);
        const std::string name = patched_file_name(data);
        const FileIdentity patched = file_identity(folders.patched_path(name));
        for (const Kept& k : kept) {
            if (same_file(patched, k.id)) {
                throw RunStop("The patched file " + rainex::quoted(name) + " of " +
                              rainex::quoted(file_name(data)) + " would replace " + k.what + " " +
                              rainex::quoted(k.name) +
                              ": rename that data file; the run stops here.");
            }
        }
    }
}

void check_patched_file_places(const RunTables& t, const RunFolders& folders) {
    for (int g = 1; g <= t.NG; ++g) {
        const std::string name = patched_file_name(t.NGAUGE(g));
        const std::string path = folders.patched_path(name);
        const std::string thing = in_the_way(path);
        if (!thing.empty()) {
            throw RunStop("The patched file " + rainex::quoted(name) + " of " +
                          rainex::quoted(data_file(t, g)) + " would replace the " + thing + " " +
                          rainex::quoted(path) + ": move or rename that " + thing +
                          "; the run stops here.");
        }
        const std::string folder = folder_of(path);
        struct stat st {};
        errno = 0;
        int err = 0;
        if (::stat(folder.c_str(), &st) != 0) {
            err = errno;
        } else if (!S_ISDIR(st.st_mode)) {
            err = ENOTDIR;
        } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            err = errno;
        }
        if (err != 0) {
            throw RunStop("The patched file " + rainex::quoted(name) + " of " +
                          rainex::quoted(data_file(t, g)) + " cannot be made in the folder " +
                          rainex::quoted(folder) + " (" + system_reason(err) +
                          "); the run stops here.");
        }
    }
}

void lock_patched_folders(const RunTables& t, FolderLocks& locks, std::ostream& console,
                          const RunFolders& folders) {
    std::vector<std::string> paths;
    for (int g = 1; g <= t.NG; ++g)
        paths.push_back(folders.patched_path(patched_file_name(t.NGAUGE(g))));
    locks.lock(paths, "patched file", [&console](const std::string& folder) {
        free_line(console, "Another run is writing patched files in the folder ",
                  rainex::quoted(folder), "; this run waits until it has finished.");
        console.flush();
    });
}

namespace {

// A value w columns wide followed by its code; blanks and "?" when it has none.
void value_and_code(FixedLine& line, std::int32_t value, int w, char code, bool none) {
    if (none) {
        line.x(w).ch(kNotEstimated);
    } else {
        line.i(value, w).ch(code);
    }
}

// A mean or standard deviation w columns wide; blanks ending in "?" when formed over no year.
void statistic(FixedLine& line, std::int32_t value, int w, bool not_estimated) {
    if (not_estimated) {
        line.x(w - 1).ch(kNotEstimated);
    } else {
        line.i(value, w);
    }
}

// True when some value or annual total of gauge g does not fit the usual columns (4 and 6).
bool needs_wide_columns(const RunTables& t, int g) {
    for (int y = t.IYMIN; y <= t.IYMAX; ++y) {
        for (int m = 1; m <= 12; ++m) {
            const std::int32_t v = t.IDATA(y, g, m);
            if (v > 9999 || v < -999) return true;
        }
        if (t.ISUMA(y, g) > 999999 || t.ISUMA(y, g) < -99999) return true;
    }
    return false;
}

}  // namespace

void write_patched_lines(std::ostream& out, const RunTables& t, const RunSettings& s, int g,
                         std::string_view FLOUT) {
    const std::string_view label = view(t.LABEL(g));
    // A gauge whose values fit the usual columns gets them; one with a value that does not
    // (a record kept in the wide layout) gets every month and statistic one column wider, so
    // that no value of the record is lost to a run of "*".
    const int wide = needs_wide_columns(t, g) ? 1 : 0;
    out << FixedLine().text(" OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX");
    out << FixedLine().text(" THE CONTENTS OF THE FILE ").text(FLOUT);
    out << FixedLine().text(" AT DATE & TIME ").text(s.FTIME);
    empty_lines(out, 1);
    out << FixedLine().fill('-', 80);
    // The header record has the columns of a data file's header record.
    FixedLine header;
    header.x(2).text(label).i(t.IYMIN + t.IYBASE, 5).i(t.IYMAX + t.IYBASE, 5);
    if (t.NOSTAT(g, 13)) {
        header.x(7).ch(kNotEstimated);
    } else {
        header.f(t.XM(g, 13), 8, 0);
    }
    out << header;
    FixedLine line;
    for (int y = t.IYMIN; y <= t.IYMAX; ++y) {
        line.clear();
        line.ch(' ').text(label).i(y + t.IYBASE, 5).ch(' ');
        for (int m = 1; m <= 12; ++m)
            value_and_code(line, t.IDATA(y, g, m), 4 + wide, t.JCODE(y, g, m), t.NOEST(y, g, m));
        value_and_code(line, t.ISUMA(y, g), 6 + wide, t.YCODE(y, g), t.year_not_estimated(y, g));
        out << line;
    }
    empty_lines(out, 1);
    line.clear();
    line.text(" AVERAGE     ");
    for (int m = 1; m <= 13; ++m)
        statistic(line, t.XM(g, m), (m < 13 ? 5 : 7) + wide, t.NOSTAT(g, m));
    out << line;
    empty_lines(out, 1);
    line.clear();
    line.text(" STD DEVN    ");
    for (int m = 1; m <= 13; ++m)
        statistic(line, t.SD(g, m), (m < 13 ? 5 : 7) + wide, t.NOSTAT(g, m));
    out << line;
}

void patched_files(RunTables& t, const RunSettings& s, std::ostream& console,
                   const RunFolders& folders) {
    if (s.IDIAG <= 2) {
        // Names that clash were refused before the seasons (check_patched_file_names): they
        // depend only on the gauge list. What stands at the names may have changed since.
        check_patched_file_places(t, folders);
        annual_figures(t);
        // Every file is written in full under its temporary name before any is put in place;
        // a stop on the way removes the temporary files (OutputFile) and leaves the rest.
        std::vector<std::unique_ptr<OutputFile>> files;
        for (int g = 1; g <= t.NG; ++g) {
            const std::string name = patched_file_name(t.NGAUGE(g));
            const std::string FLOUT = fixed_text(name, kNameWidth);
            console
                << FixedLine().text(" Computation done - writing PATCHED values to ").text(FLOUT);
            auto file = std::make_unique<OutputFile>("patched file");
            file->create_temporary(folders.patched_path(name));
            write_patched_lines(file->stream(), t, s, g, FLOUT);
            file->close();
            files.push_back(std::move(file));
            // Between files, and after the last before any is put in place.
            stop_if_interrupted("patched", [] { return "while the patched files were written"; });
        }
        // A folder that folds upper and lower case together makes one file of two names that
        // differ; the temporary files show it.
        for (std::size_t g = 0; g < files.size(); ++g) {
            for (std::size_t h = 0; h < g; ++h) {
                if (folded_together(*files[h], *files[g])) {
                    throw RunStop("The patched file " + rainex::quoted(files[g]->name()) + " of " +
                                  rainex::quoted(data_file(t, static_cast<int>(g) + 1)) +
                                  " would replace the patched file " +
                                  rainex::quoted(files[h]->name()) + " of " +
                                  rainex::quoted(data_file(t, static_cast<int>(h) + 1)) +
                                  "; the run stops here.");
                }
            }
        }
        // Nothing may have come in the way while the files were written.
        check_patched_file_places(t, folders);
        for (auto& file : files) file->put_in_place();
    }
    not_estimated_account(console, t, s.leave.min_neighbours);
    console << FixedLine().text("There you go!");
    console.flush();
}

}  // namespace rainex
