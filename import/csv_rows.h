// Reading a CSV file into its rows of fields, each row with the number of the line it starts on,
// through libcsv. Rows are handed on one at a time as they are read, so that a file of any size
// is read in the memory of its longest row. A spreadsheet's byte-order mark, DOS line ends, the
// bare carriage returns of a Macintosh export and blank lines are taken in their stride; a line
// of any length is read whole; a line that is not well-formed CSV (a stray quote inside a
// field) is a fault naming the file and the line, and the reading goes on at the next line; a
// quote left open at the end of the file is a fault too.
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
// set up for decimal commas). Each fault is handed to fault, the file's name and line first.
void read_csv_rows(std::istream& in, const std::string& name,
                   const std::function<void(const CsvRow& row, char delimiter)>& take,
                   const std::function<void(const std::string& fault)>& fault);

}  // namespace rainex
