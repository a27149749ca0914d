#include "import/csv_rows.h"

#include <csv.h>

#include <cstring>
#include <memory>

#include "io/run_stop.h"
#include "io/text_input.h"

namespace rainex {
namespace {

// What the parser's callbacks fill: the rows ended by the text last handed to the parser and
// the row being read. The rows are taken on once the parser returns, so that no exception ever
// crosses the library's C frames.
struct Collect {
    std::vector<CsvRow> done;
    CsvRow row;
    bool in_row = false;  // a field of the current row has begun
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
    const int line = c->row.line;
    c->done.push_back(std::move(c->row));
    c->row = CsvRow{};
    c->row.line = line;
    c->in_row = false;
}

struct ParserDeleter {
    void operator()(csv_parser* p) const {
        csv_free(p);
        delete p;
    }
};

// The lines of a stream, each whole whatever its length, ended by LF, CR LF or a CR alone.
class Lines {
public:
    explicit Lines(std::istream& in) : buf_(in.rdbuf()) {}

    // The next line without its end; false at the end of the input.
    bool next(std::string& line) {
        line.clear();
        if (buf_ == nullptr) return false;
        bool any = false;
        for (;;) {
            if (at_ == end_ && !fill()) return any;
            any = true;
            if (skip_lf_) {
                skip_lf_ = false;
                if (chunk_[at_] == '\n') {
                    ++at_;
                    continue;
                }
            }
            const char* from = chunk_ + at_;
            const std::size_t left = end_ - at_;
            const void* lf = std::memchr(from, '\n', left);
            const void* cr = std::memchr(from, '\r', left);
            const char* stop =
                static_cast<const char*>(lf == nullptr ? cr : (cr == nullptr || lf < cr ? lf : cr));
            if (stop == nullptr) {
                line.append(from, left);
                at_ = end_;
                continue;
            }
            line.append(from, static_cast<std::size_t>(stop - from));
            at_ += static_cast<std::size_t>(stop - from) + 1;
            skip_lf_ = *stop == '\r';  // a CR LF is one line end
            return true;
        }
    }

private:
    bool fill() {
        const std::streamsize got = buf_->sgetn(chunk_, sizeof chunk_);
        at_ = 0;
        end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        return end_ > 0;
    }

    std::streambuf* buf_;
    char chunk_[65536];
    std::size_t at_ = 0, end_ = 0;
    bool skip_lf_ = false;  // the last line ended with a CR: an LF next belongs to it
};

}  // namespace

void read_csv_rows(std::istream& in, const std::string& name,
                   const std::function<void(const CsvRow& row, char delimiter)>& take,
                   const std::function<void(const std::string& fault)>& fault) {
    std::unique_ptr<csv_parser, ParserDeleter> parser;
    char delimiter = ',';
    const auto start = [&] {
        parser.reset(new csv_parser);
        if (csv_init(parser.get(), CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) {
            // csv_init fails only when it cannot allocate; csv_free is safe on its state then.
            throw RunStop(name + ": no memory to read the file; nothing was written.");
        }
        csv_set_delim(parser.get(), static_cast<unsigned char>(delimiter));
    };
    start();
    Collect c;
    auto lines = std::make_unique<Lines>(in);
    std::string line;
    int number = 0;
    while (lines->next(line)) {
        ++number;
        if (number == 1) {
            if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
            if (line.find(';') != std::string::npos && line.find(',') == std::string::npos)
                delimiter = ';';
            csv_set_delim(parser.get(), static_cast<unsigned char>(delimiter));
        }
        if (!c.in_row && line.find_first_not_of(" \t") == std::string::npos) continue;
        if (!c.in_row) {
            c.in_row = true;
            c.row.line = number;
        }
        line += '\n';
        if (csv_parse(parser.get(), line.data(), line.size(), on_field, on_row_end, &c) !=
            line.size()) {
            fault(name + ", line " + std::to_string(number) + ": " +
                  rainex::quoted(trim_right(line.substr(0, line.size() - 1))) +
                  " is not a well-formed CSV line (" + csv_strerror(csv_error(parser.get())) + ")");
            // The row is dropped and the reading goes on at the next line with a parser afresh.
            c = Collect{};
            start();
            continue;
        }
        for (const CsvRow& row : c.done) take(row, delimiter);
        c.done.clear();
    }
    if (csv_fini(parser.get(), on_field, on_row_end, &c) != 0) {
        fault(name + ", line " + std::to_string(c.row.line) +
              ": a quoted field is not closed before the end of the file");
        return;
    }
    for (const CsvRow& row : c.done) take(row, delimiter);
}

}  // namespace rainex
