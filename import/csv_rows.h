// Reading a CSV file into its rows of fields, each row with the number of the line it starts on,
// through libcsv. A spreadsheet's byte-order mark, DOS line ends and blank lines are taken in
// their stride; a quote left open or a stray quote inside a field ends the reading with a
// message naming the file and the line.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace rainex {

struct CsvRow {
    int line = 0;                     // the line of the file the row starts on, from 1
    std::vector<std::string> fields;  // blanks around a field are removed
};

// Reads every row of in; name is the file's name as messages give it. The delimiter is the
// comma, or the semicolon when the first row holds semicolons and no comma (the export of a
// spreadsheet set up for decimal commas). Faults end the reading with RunStop.
std::vector<CsvRow> read_csv_rows(std::istream& in, const std::string& name, char& delimiter);

}  // namespace rainex
