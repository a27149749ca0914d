// Reading a CSV file into its rows of fields, each row with the number of the line it starts on,
// through libcsv. Rows are handed on one at a time as they are read, so that a file of any size
// is read in the memory of its longest row. A spreadsheet's byte-order mark, DOS line ends, the
// bare carriage returns of a Macintosh export and blank lines are taken in their stride; a line
// of any length is read whole; a quote left open or a stray quote inside a field ends the
// reading with a message naming the file and the line.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace rainex {

struct CsvRow {
    int line = 0;                     // the line of the file the row starts on, from 1
    std::vector<std::string> fields;  // blanks around a field are removed
};

// Reads every row of in, handing each to take with the file's delimiter; name is the file's name
// as messages give it. A line ends with LF, CR LF or a CR alone. The delimiter is the comma, or
// the semicolon when the first line holds semicolons and no comma (the export of a spreadsheet
// set up for decimal commas). Faults end the reading with RunStop.
void read_csv_rows(std::istream& in, const std::string& name,
                   const std::function<void(const CsvRow& row, char delimiter)>& take);

}  // namespace rainex
