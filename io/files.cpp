// Files. Input files must be plain files: a pipe would hold the run waiting for a writer, and a
// device such as /dev/zero has no end. Two names are the same file when the system finds one
// file under both; a name with nothing under it yet is placed by its folder (links and "." and
// ".." resolved), so that two spellings of a file still to be made are caught as well.
//
// A log is written through a buffer of fixed size straight to the system, so that the reason
// for a failed write (a full disk, a failing device) is known and kept for the message.
//
// A file that replaces another is first made under a new name of its own: the name is drawn at
// random and the file created exclusively (O_CREAT | O_EXCL, never through a link), so a
// leftover file, a link or a pipe under any name is never opened, and two runs never share one.
#include "io/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "io/interruption.h"
#include "io/run_stop.h"
#include "io/sinks.h"
#include "io/text_input.h"

namespace rainex {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr int kMaxLinks = 40;
constexpr useconds_t kLockStep = 20000;  // microseconds between two tries of a held lock  // links
                                         // followed before a name is taken as it stands
// The letters of a temporary file's random part.
constexpr std::string_view kLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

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

std::string system_reason(int err) {
    if (err == 0) return "reason unknown";
    // strerror_r rather than strerror, whose buffer runs on other threads would share.
    char text[256];
    return ::strerror_r(err, text, sizeof text);
}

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
    // The reason for a refusal comes from open(2) itself: a stream does not promise to leave it
    // in errno. This open is only a test and must never wait (O_NONBLOCK).
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (reason) *reason = system_reason(err);
        return false;
    }
    ::close(fd);
    in.open(name, std::ios::in);
    if (in.is_open()) return true;
    if (reason) *reason = system_reason(0);
    return false;
}

FileIdentity file_identity(std::string_view typed) {
    FileIdentity id;
    id.name = file_name(typed);
    if (id.name.empty()) return id;
    struct stat st {};
    if (::stat(id.name.c_str(), &st) == 0) {
        id.exists = true;
        id.device = static_cast<unsigned long long>(st.st_dev);
        id.number = static_cast<unsigned long long>(st.st_ino);
        return id;
    }
    // A name the system cannot follow ("sub/../A.DAT" with no folder sub) may still name, once
    // its place is resolved, a file that exists.
    if (const auto p = place(id.name)) {
        id.place = p->string();
        if (::stat(id.place.c_str(), &st) == 0) {
            id.exists = true;
            id.device = static_cast<unsigned long long>(st.st_dev);
            id.number = static_cast<unsigned long long>(st.st_ino);
        }
    }
    return id;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
    if (a.name.empty() || b.name.empty()) return false;
    if (a.name == b.name) return true;
    if (a.exists && b.exists) return a.device == b.device && a.number == b.number;
    // A name with a file and one without (also once resolved) never reach one file.
    if (a.exists || b.exists) return false;
    return !a.place.empty() && a.place == b.place;
}

bool same_file(std::string_view a, std::string_view b) {
    return same_file(file_identity(a), file_identity(b));
}

std::string_view own_name(std::string_view name) {
    name = trim_right(name);
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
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

std::string folder_of(std::string_view typed) {
    const std::string name = file_name(typed);
    const auto slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

std::string in_the_way(std::string_view typed) {
    struct stat st {};
    if (::lstat(file_name(typed).c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISFIFO(st.st_mode)) return "named pipe";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "device";
    if (S_ISSOCK(st.st_mode)) return "socket";
    return {};
}

void FolderLocks::lock(const std::vector<std::string>& names, const std::string& what,
                       const std::function<void(const std::string&)>& waiting) {
    struct Folder {
        dev_t dev;
        ino_t ino;
        int fd;
        std::string name;
    };
    std::vector<Folder> folders;
    for (const std::string& name : names) {
        const std::string folder = folder_of(name);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const int err = errno;
            if (fd >= 0) ::close(fd);
            for (const Folder& f : folders) ::close(f.fd);
            throw RunStop("The folder " + rainex::quoted(folder) + " of the " + what + " " +
                          rainex::quoted(file_name(name)) + " cannot be opened (" +
                          system_reason(err) + "); the run stops here.");
        }
        const bool known = std::any_of(folders.begin(), folders.end(), [&](const Folder& f) {
            return f.dev == st.st_dev && f.ino == st.st_ino;
        });
        if (known) {
            ::close(fd);
        } else {
            folders.push_back({st.st_dev, st.st_ino, fd, folder});
        }
    }
    std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
        return std::pair(a.dev, a.ino) < std::pair(b.dev, b.ino);
    });
    for (std::size_t k = 0; k < folders.size(); ++k) {
        const Folder& f = folders[k];
        int rc = ::flock(f.fd, LOCK_EX | LOCK_NB);
        if (rc != 0 && errno == EWOULDBLOCK) {
            waiting(f.name);
            // The wait is taken in short steps, so that a signal (io/interruption.h) ends it.
            for (;;) {
                rc = ::flock(f.fd, LOCK_EX | LOCK_NB);
                if (rc == 0 || (errno != EWOULDBLOCK && errno != EINTR)) break;
                if (const int signal = interruption_signal()) {
                    for (std::size_t later = k; later < folders.size(); ++later)
                        ::close(folders[later].fd);
                    throw Interrupted(signal,
                                      "while it waited for another run to finish in "
                                      "the folder " +
                                          rainex::quoted(f.name));
                }
                ::usleep(kLockStep);
            }
        }
        // A file system without locks (rc still failing) is written without one.
        fds_.push_back(f.fd);
    }
}

void FolderLocks::release() {
    for (const int fd : fds_) ::close(fd);  // closing the folder releases its lock
    fds_.clear();
}

void OutputFile::Buffer::attach(int fd) {
    // Only the bytes up to the put position are ever read, so the buffer is not filled.
    if (!data_) data_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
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
    // A run that stops early still leaves the logs it wrote, but never a temporary file; only
    // check() and close() report.
    if (fd_ >= 0 && temporary_.empty()) {
        out_.flush();
        ::close(fd_);
        fd_ = -1;
    }
    discard();
}

void OutputFile::create(std::string_view typed) {
    close();
    discard();
    name_ = file_name(typed);
    errno = 0;
    const int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;  // before the message is built, which may call the system
        throw RunStop("The " + what_ + " " + rainex::quoted(name_) + " cannot be created (" +
                      system_reason(err) + "); the run stops here.");
    }
    fd_ = fd;
    buffer_.attach(fd_);
    out_.clear();
}

void OutputFile::create_temporary(std::string_view typed) {
    close();
    discard();
    name_ = file_name(typed);
    std::random_device random;
    std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
    int err = EEXIST;
    // A name already taken (by a leftover or another run) is drawn again.
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        std::string temp = name_ + ".";
        for (int k = 0; k < 6; ++k) temp += kLetters[letter(random)];
        temp += ".tmp";
        errno = 0;
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = std::move(temp);
            registered_ = register_temporary(temporary_);
            buffer_.attach(fd_);
            out_.clear();
            return;
        }
        err = errno;
    }
    throw RunStop("The " + what_ + " " + rainex::quoted(name_) + " cannot be created (" +
                  system_reason(err) + "); the run stops here.");
}

void OutputFile::put_in_place() {
    if (temporary_.empty() || fd_ >= 0) return;
    if (::rename(temporary_.c_str(), name_.c_str()) != 0) {
        const int err = errno;
        discard();
        fail(err);
    }
    temporary_.clear();
    withdraw_temporary(std::exchange(registered_, -1));
}

void OutputFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        withdraw_temporary(std::exchange(registered_, -1));
    }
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

std::string write_whole_file(const std::string& name, const std::string& what,
                             std::string_view text) {
    OutputFile file(what);
    try {
        file.create_temporary(name);
        file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        file.put_in_place();
    } catch (const RunStop& stop) {
        file.discard();
        return stop.what();
    }
    return {};
}

}  // namespace rainex
