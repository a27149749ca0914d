#include "driver/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "io/run_stop.h"
#include "io/sinks.h"
#include "io/text_input.h"

namespace rainex {

std::string file_name(std::string_view typed) { return std::string(trim_right(typed)); }

bool file_exists(std::string_view typed) {
    const std::string name = file_name(typed);
    if (name.empty()) return false;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(name), ec);
}

bool open_input(std::ifstream& in, std::string_view typed, std::string* reason) {
    const std::string name = file_name(typed);
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::path(name), ec)) {
        if (reason) *reason = "it is a directory";
        return false;
    }
    errno = 0;
    in.open(name, std::ios::in);
    if (in.is_open()) return true;
    if (reason) *reason = errno != 0 ? std::strerror(errno) : "reason unknown";
    return false;
}

void OutputFile::create(std::string_view typed) {
    close();
    name_ = file_name(typed);
    errno = 0;
    file_.open(name_, std::ios::out | std::ios::trunc);
    if (!file_.is_open()) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "reason unknown";
        throw RunStop("The " + what_ + " " + rainex::quoted(name_) + " cannot be created (" +
                      reason + "); the run stops here.");
    }
}

std::ostream& OutputFile::stream() {
    if (file_.is_open()) return file_;
    return null_stream();
}

void OutputFile::close() {
    if (file_.is_open()) file_.close();
}

}  // namespace rainex
