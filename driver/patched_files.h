// The patched data files, one per gauge, written at the end of a run at levels 0 to 2: the
// gauge's monthly values over the run period with their codes, annual totals with a year code,
// and the monthly and annual means and standard deviations. The run then ends "There you go!".
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "driver/run_tables.h"
#include "io/files.h"

namespace rainex {

// The last stage of a run. At IDIAG 0 to 2: the annual figures, then for each gauge the console
// line " Computation done - writing PATCHED values to " and its patched file. At every level
// the account of the months not estimated (when there are any) and the closing line "There you
// go!". A file that cannot be written ends the run (RunStop); the files are then as they were
// before the run, for every file is written in full under a temporary name before any is put
// in place. The caller has refused clashing names (check_patched_file_names) and files that
// would replace the gauge list or a log (check_patched_files_apart) before the seasons.
// The patched files go where folders puts them (by default beside their data files, named as the
// dialogue names them from the current folder); the console and the files show the names alone.
void patched_files(RunTables& t, const RunSettings& s, std::ostream& console,
                   const RunFolders& folders = {});

// ISUMA and YCODE of every gauge-year of the run period, XSD, and the annual mean and standard
// deviation XM(g, 13) and SD(g, 13), over the years with a total (a year with a month "?" has
// none: YCODE "?"). NOSTAT(g, m) marks the months, and the annual figures, with no value in
// any year.
void annual_figures(RunTables& t);

// The patched file of a data file, the one place where it is named: beside the data file (the
// same folder part, if the name has one), named from the data file's own name (the part after
// its last "/"): its characters before the first "." (all of them, trailing blanks dropped,
// when it has none), cut to 8, followed by ".PAT". A run given folders of its own places this
// name with RunFolders::patched_path.
std::string patched_file_name(std::string_view data_file);

// Ends the run (RunStop) when two gauges would be patched into the same file, or a patched file
// would replace one of the data files; nothing is written in either case.
void check_patched_file_names(const RunTables& t, const RunFolders& folders = {});

// Ends the run (RunStop) when a patched file would replace the gauge list or a log; an empty log
// name stands for a log not made.
void check_patched_files_apart(const RunTables& t, const std::string& gauge_list,
                               const std::string& printed_log, const std::string& plotted_log,
                               const RunFolders& folders = {});

// Ends the run (RunStop) when something a file must not replace (a folder, a named pipe, a
// device, a socket) stands at a patched file's name, naming it, or when its folder cannot take
// a new file. A plain file or a link there is replaced; a link's own file is left as it was.
void check_patched_file_places(const RunTables& t, const RunFolders& folders = {});

// Locks the folders of the patched files (FolderLocks), so that no other run writes patched
// files into them until the locks are released. While another run holds one, the console
// says so in one line and this run waits for it.
void lock_patched_folders(const RunTables& t, FolderLocks& locks, std::ostream& console,
                          const RunFolders& folders = {});

// The lines of gauge g's patched file; FLOUT is its name, blank-padded to 40 characters.
// (Reads the tables only; the annual totals and year codes have no read-only accessors.)
void write_patched_lines(std::ostream& out, const RunTables& t, const RunSettings& s, int g,
                         std::string_view FLOUT);

}  // namespace rainex
