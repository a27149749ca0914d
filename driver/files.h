// The program's file handling: the existence test, opening a file to read and creating the files
// it writes. Every file of a run is opened here, so checks that concern all files live in one
// place.
#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

namespace rainex {

// The name the file system is asked for: the name as typed, without its trailing blanks.
std::string file_name(std::string_view typed);

// True when something of that name exists (trailing blanks of the name do not count).
bool file_exists(std::string_view typed);

// Opens the file for reading from its first line; false when it cannot be opened (a directory
// cannot). On failure, reason (when given) receives the system's account of it.
bool open_input(std::ifstream& in, std::string_view typed, std::string* reason = nullptr);

// A text file the program writes: a log or a patched file. Until it is created, and once it is
// closed, its stream discards what it is given.
class OutputFile {
public:
    // what names the file in messages: "printed-output log".
    explicit OutputFile(std::string what) : what_(std::move(what)) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file, or replaces the contents of an existing one. A file that cannot be
    // created ends the run with a message naming it.
    void create(std::string_view typed);
    bool is_open() const { return file_.is_open(); }
    std::ostream& stream();
    const std::string& name() const { return name_; }
    void close();

private:
    std::string what_;
    std::string name_;
    std::ofstream file_;
};

}  // namespace rainex
