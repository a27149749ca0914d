#include "import/csv_rows.h"

#include <csv.h>

#include <memory>

#include "io/run_stop.h"
#include "io/text_input.h"

namespace rainex {
namespace {

// What the parser's callbacks fill: the rows so far and the row being read.
struct Collect {
    std::vector<CsvRow> rows;
    CsvRow row;
    bool in_row = false;  // a field of the current row has begun
    int line = 0;         // the line being handed to the parser
};

std::string trimmed(const char* s, std::size_t n) {
    std::size_t b = 0;
    while (b < n && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (n > b && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    return std::string(s + b, n - b);
}

extern "C" void on_field(void* text, std::size_t len, void* data) {
    auto* c = static_cast<Collect*>(data);
    c->row.fields.push_back(text == nullptr ? std::string()
                                            : trimmed(static_cast<const char*>(text), len));
}

extern "C" void on_row_end(int, void* data) {
    auto* c = static_cast<Collect*>(data);
    c->rows.push_back(std::move(c->row));
    c->row = CsvRow{};
    c->in_row = false;
}

struct ParserDeleter {
    void operator()(csv_parser* p) const {
        csv_free(p);
        delete p;
    }
};

}  // namespace

std::vector<CsvRow> read_csv_rows(std::istream& in, const std::string& name, char& delimiter) {
    std::unique_ptr<csv_parser, ParserDeleter> parser(new csv_parser);
    if (csv_init(parser.get(), CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) {
        // csv_init fails only when it cannot allocate; csv_free is safe on its state then.
        throw RunStop(name + ": no memory to read the file; nothing was written.");
    }
    Collect c;
    LineSource src(in, name);
    std::string line;
    delimiter = ',';
    while (src.next(line)) {
        c.line = src.line_number();
        if (c.line == 1) {
            if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
            if (line.find(';') != std::string::npos && line.find(',') == std::string::npos)
                delimiter = ';';
            csv_set_delim(parser.get(), static_cast<unsigned char>(delimiter));
        }
        if (!c.in_row && line.find_first_not_of(" \t") == std::string::npos) continue;
        if (!c.in_row) {
            c.in_row = true;
            c.row.line = c.line;
        }
        line += '\n';
        if (csv_parse(parser.get(), line.data(), line.size(), on_field, on_row_end, &c) !=
            line.size()) {
            throw RunStop(name + ", line " + std::to_string(c.line) + ": " +
                          rainex::quoted(trim_right(line.substr(0, line.size() - 1))) +
                          " is not a well-formed CSV line (" +
                          csv_strerror(csv_error(parser.get())) + "); nothing was written.");
        }
    }
    if (csv_fini(parser.get(), on_field, on_row_end, &c) != 0) {
        throw RunStop(name + ", line " + std::to_string(c.row.line) +
                      ": a quoted field is not closed before the end of the file; nothing was "
                      "written.");
    }
    return std::move(c.rows);
}

}  // namespace rainex
