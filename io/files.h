// The program's file handling: the existence test, opening a file to read, telling whether two
// names reach one file, and creating the files it writes. Every file of a run is opened here, so
// checks that concern all files live in one place.
#pragma once

#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "io/sinks.h"

namespace rainex {

// The system's account of error number err ("No space left on device"), for messages.
std::string system_reason(int err);

// The name the file system is asked for: the name as typed, without its trailing blanks.
std::string file_name(std::string_view typed);

// True when something of that name exists (trailing blanks of the name do not count).
bool file_exists(std::string_view typed);

// Opens a plain file for reading from its first line; false when it cannot be opened. A
// directory, a device or a pipe is refused: it could not be read as text to an end. On failure,
// reason (when given) receives an account of it.
bool open_input(std::ifstream& in, std::string_view typed, std::string* reason = nullptr);

// What a name reaches, resolved once so that it can be compared with many others without asking
// the system again: the file found under it (its device and file number), or, for a name with no
// file yet, the place where it would be made (links followed as an open follows them, "." and
// ".." and the folders resolved). Checks that compare many names resolve each name once.
struct FileIdentity {
    std::string name;  // the name as asked for, without trailing blanks; empty reaches no file
    bool exists = false;
    unsigned long long device = 0;
    unsigned long long number = 0;
    std::string place;  // for a name the system finds no file under: where it would be made
};
FileIdentity file_identity(std::string_view typed);

// True when the two names reach the same file: the same file found under both (two spellings,
// links), or, for a file not yet made, the same place in the same folder. Blank names reach no
// file.
bool same_file(const FileIdentity& a, const FileIdentity& b);
bool same_file(std::string_view a, std::string_view b);

// The file's own name: the part of the name after its last "/" (trailing blanks dropped).
std::string_view own_name(std::string_view name);

// Where a run finds its data files and puts its patched files. A run started from the dialogue
// takes every name from the current folder; a run given its gauge list on the command line takes
// the data files' relative names from the gauge list's folder, wherever it was started, and may
// send its patched files to a folder of their own. The names themselves, as the gauge list gives
// them, are what the console, the logs and the patched files show.
struct RunFolders {
    std::string data;     // the folder of the data files' relative names; empty: the current folder
    std::string patched;  // the folder of the patched files; empty: beside their data files

    // Where the data file of that name is.
    std::string data_path(std::string_view name) const;
    // Where the patched file of that name (as derived from its data file's name) is written.
    std::string patched_path(std::string_view name) const;
};

// The folder a file of that name is in: the name up to its last "/" ("." when it has none).
std::string folder_of(std::string_view name);

// What stands at a name where a new file is to be put in place, when it is something a file
// must not replace: "a folder", "a named pipe", "a device" or "a socket". Empty when nothing
// stands there, or a plain file, or a link (a rename replaces the link itself, never the file
// it leads to).
std::string in_the_way(std::string_view name);

// Advisory locks (flock) on folders, held until release() or the end of the object. A run that
// writes files into a folder holds its lock from the check of those files to their last rename,
// so that two runs at once never write into one folder together: the second waits.
class FolderLocks {
public:
    FolderLocks() = default;
    ~FolderLocks() { release(); }
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

    // Locks the folders of the given file names, each once and in one order for every run (by
    // device and file number), so that runs that wait for each other never wait in a circle.
    // When a folder is held by another run, waiting(folder) is called once before this run
    // waits for it. A folder that cannot be opened ends the run (RunStop) with a message
    // naming it, as the "what" of the files it would hold.
    void lock(const std::vector<std::string>& names, const std::string& what,
              const std::function<void(const std::string&)>& waiting);
    void release();
    bool held() const { return !fds_.empty(); }

private:
    std::vector<int> fds_;
};

// A text file the program writes: a log, or a patched file. Until it is created, and once it is
// closed, its stream discards what it is given. What is written is held in a buffer of fixed
// size and handed to the system as the buffer fills; the first failure is kept, and check() or
// close() then ends the run.
class OutputFile {
public:
    // what names the file in messages: "printed-output log".
    explicit OutputFile(std::string what);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file, or replaces the contents of an existing one. A file that cannot be
    // created ends the run with a message naming it.
    void create(std::string_view typed);
    // Creates a new file that is to replace the file typed once it is complete: it is made
    // under a unique temporary name in typed's folder (typed, a dot, six random letters and
    // ".tmp"), created exclusively, so that nothing that already stands there (a file, a link,
    // a pipe) is ever opened. close() ends the writing; put_in_place() then renames it to typed.
    // A temporary file never put in place is removed by discard() or when the object ends.
    // While it stands under its temporary name it is registered for the last resort of a
    // program stopped from outside (io/interruption.h), which removes it.
    void create_temporary(std::string_view typed);
    // Renames the closed temporary file to its name. A rename that fails ends the run with a
    // message naming the file.
    void put_in_place();
    // Closes the file without a check and removes it if it is a temporary file.
    void discard();
    // The temporary name while the file has one (empty otherwise).
    const std::string& temporary() const { return temporary_; }
    bool is_open() const { return fd_ >= 0; }
    std::ostream& stream();
    const std::string& name() const { return name_; }
    // Hands what has been written to the system; a part that could not be written (a full disk,
    // a failing device) ends the run with a message naming the file.
    void check();
    // As check(), then closes the file.
    void close();

private:
    class Buffer : public std::streambuf {
    public:
        void attach(int fd);
        // Writes out what the buffer holds; false once anything failed.
        bool drain();
        int error() const { return error_; }

    protected:
        int_type overflow(int_type c) override;
        int sync() override;

    private:
        std::unique_ptr<char[]> data_;
        int fd_ = -1;
        int error_ = 0;  // the system's error number of the first failed write
    };

    [[noreturn]] void fail(int err);

    std::string what_;
    std::string name_;
    std::string temporary_;  // the name the file is written under before it is put in place
    int registered_ = -1;    // its slot in the registry of temporary files (io/interruption.h)
    int fd_ = -1;
    Buffer buffer_;
    std::ostream out_;
    NullStream discard_;  // what stream() gives while the file is not open
};

// Writes text whole to the file of that name: under a new temporary name in its folder, then
// renamed into place, so that a failure never leaves it cut off. Returns the message of the
// failure (what names the file in it), or an empty string.
std::string write_whole_file(const std::string& name, const std::string& what,
                             std::string_view text);

}  // namespace rainex
