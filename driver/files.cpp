// Files. Input files must be plain files: a pipe would hold the run waiting for a writer, and a
// device such as /dev/zero has no end. Two names are the same file when the system finds one
// file under both; a name with nothing under it yet is placed by its folder (links and "." and
// ".." resolved), so that two spellings of a file still to be made are caught as well.
//
// A log is written through a buffer of fixed size straight to the system, so that the reason
// for a failed write (a full disk, a failing device) is known and kept for the message.
#include "driver/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "io/run_stop.h"
#include "io/sinks.h"
#include "io/text_input.h"

namespace rainex {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr int kMaxLinks = 40;  // links followed before a name is taken as it stands

std::string system_reason(int err) { return err != 0 ? std::strerror(err) : "reason unknown"; }

// Where a file of that name is, or would be made: the last part's links followed as an open
// would follow them, then the folders resolved.
std::optional<fs::path> place(const std::string& name) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(name), ec);
    if (ec) return std::nullopt;
    for (int k = 0; k < kMaxLinks && fs::is_symlink(p, ec); ++k) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    fs::path resolved = fs::weakly_canonical(p, ec);
    if (ec) resolved = p;
    return resolved.lexically_normal();
}

}  // namespace

std::string file_name(std::string_view typed) { return std::string(trim_right(typed)); }

bool file_exists(std::string_view typed) {
    const std::string name = file_name(typed);
    if (name.empty()) return false;
    std::error_code ec;
    return fs::exists(fs::path(name), ec);
}

bool open_input(std::ifstream& in, std::string_view typed, std::string* reason) {
    const std::string name = file_name(typed);
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(name), ec);
    if (fs::is_directory(status)) {
        if (reason) *reason = "it is a directory";
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        if (reason) *reason = "it is not a plain file";
        return false;
    }
    errno = 0;
    in.open(name, std::ios::in);
    if (in.is_open()) return true;
    if (reason) *reason = system_reason(errno);
    return false;
}

bool same_file(std::string_view a, std::string_view b) {
    const std::string na = file_name(a);
    const std::string nb = file_name(b);
    if (na.empty() || nb.empty()) return false;
    if (na == nb) return true;
    std::error_code ec;
    if (fs::exists(fs::path(na), ec) && fs::exists(fs::path(nb), ec)) {
        const bool same = fs::equivalent(fs::path(na), fs::path(nb), ec);
        return same && !ec;
    }
    const auto pa = place(na);
    const auto pb = place(nb);
    return pa && pb && *pa == *pb;
}

std::string RunFolders::data_path(std::string_view name) const {
    const std::string plain = file_name(name);
    if (data.empty() || plain.empty() || fs::path(plain).is_absolute()) return plain;
    return (fs::path(data) / plain).string();
}

std::string RunFolders::patched_path(std::string_view name) const {
    const std::string plain = file_name(name);
    if (patched.empty()) return data_path(plain);
    if (plain.empty()) return plain;
    return (fs::path(patched) / fs::path(plain).filename()).string();
}

std::string temporary_name(std::string_view name) { return file_name(name) + ".tmp"; }

void OutputFile::Buffer::attach(int fd) {
    if (!data_) data_ = std::make_unique<char[]>(kBufferSize);
    fd_ = fd;
    error_ = 0;
    setp(data_.get(), data_.get() + kBufferSize);
}

bool OutputFile::Buffer::drain() {
    const char* p = pbase();
    auto left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0 && error_ == 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno != 0 ? errno : EIO;
        } else if (n == 0) {
            error_ = EIO;
        } else {
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    setp(pbase(), epptr());
    return error_ == 0;
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c) {
    if (fd_ < 0 || !drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int OutputFile::Buffer::sync() { return fd_ >= 0 && drain() ? 0 : -1; }

OutputFile::OutputFile(std::string what) : what_(std::move(what)), out_(&buffer_) {}

OutputFile::~OutputFile() {
    // A run that stops early still leaves what it wrote; only check() and close() report.
    if (fd_ >= 0) {
        out_.flush();
        ::close(fd_);
    }
}

void OutputFile::create(std::string_view typed) {
    close();
    name_ = file_name(typed);
    errno = 0;
    const int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw RunStop("The " + what_ + " " + rainex::quoted(name_) + " cannot be created (" +
                      system_reason(errno) + "); the run stops here.");
    }
    fd_ = fd;
    buffer_.attach(fd_);
    out_.clear();
}

std::ostream& OutputFile::stream() {
    if (fd_ >= 0) return out_;
    return discard_;
}

void OutputFile::fail(int err) {
    throw RunStop("The " + what_ + " " + rainex::quoted(name_) + " cannot be written (" +
                  system_reason(err) + "); the run stops here.");
}

void OutputFile::check() {
    if (fd_ < 0) return;
    out_.flush();
    if (buffer_.error() != 0 || !out_) fail(buffer_.error());
}

void OutputFile::close() {
    if (fd_ < 0) return;
    out_.flush();
    const int fd = fd_;
    fd_ = -1;
    errno = 0;
    const bool closed = ::close(fd) == 0;
    const int close_error = errno;
    if (buffer_.error() != 0 || !out_) fail(buffer_.error());
    if (!closed) fail(close_error);
}

}  // namespace rainex
