// Stopped from outside: SIGINT (Ctrl-C) and SIGTERM (a scheduler's time limit).
//
// main installs the handlers once (install_interruption_handlers). On the first signal the
// handler only records it (a lock-free atomic). The work looks at the record at its safe points
// (between seasons, between the files of a set being written, between the groups of a batch,
// between the repeats of a validation, between the files of an import, while it waits for a
// folder's lock) and ends there by throwing Interrupted, a RunStop whose status is 128 plus the
// signal (130 for SIGINT, 143 for SIGTERM). The destructors then remove the temporary files, and
// the command says what it left unfinished. A set of files is put in place by renames with no
// safe point between them, after the last safe point of its writing: it is replaced whole or
// not at all.
//
// Where the program waits on something that cannot look at the record (an answer on the console
// input: with the handlers installed to restart the system's calls, a read goes on waiting), it
// marks the wait (BlockedWait), and a signal during it ends the program at once from the handler.
// A second signal does the same wherever the program is: the last resort for work that does not
// come to a safe point. Ending at once, the handler writes one line on the console (the file
// descriptor given to install_interruption_handlers), unlinks every temporary file still
// registered and calls _exit(128 + signal); it uses only calls that are safe in a handler.
//
// The registry of temporary files is a fixed table of slots, each an atomic state and a name
// made before the slot is taken: OutputFile registers each temporary file once it has created it
// and withdraws it once it is renamed or removed. The handler claims a slot before it reads its
// name, and a slot claimed is never withdrawn or reused, so the handler never reads a name that
// is being freed; a name claimed after its file was renamed is simply not found. A file made
// when every slot is taken is not registered; it is still removed on every path but the last
// resort.
//
// For the tests, RAINEX_TEST_PAUSE_AT=POINT[:N] makes the program stop at the N-th arrival (1 by
// default) at the safe point named POINT and wait there for a signal, with "rainex test: paused
// at POINT" on standard error; RAINEX_TEST_STALL_AT=POINT[:N] does the same but goes on waiting
// past the first signal (work that does not come to a safe point), so that only the second
// signal ends it. Either wait ends by itself after 60 seconds.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "io/run_stop.h"

namespace rainex {

// Installs the SIGINT and SIGTERM handlers; console_fd is where a line is written when a signal
// ends the program at once (standard output for the dialogue, standard error for the commands).
void install_interruption_handlers(int console_fd);

// The signal received (SIGINT or SIGTERM), or 0 when none has come.
int interruption_signal();

// "SIGINT", "SIGTERM".
const char* signal_name(int signal);

// The exit status of a program ended by the signal: 128 plus its number.
inline int interrupted_status(int signal) { return 128 + signal; }

// The work stopped at a safe point on a signal. where says where it stood ("before season 3 of
// 4"); the layer that catches it says what was left unfinished.
class Interrupted : public RunStop {
public:
    Interrupted(int signal, std::string where);
    int signal() const { return signal_; }
    const std::string& where() const { return where_; }
    // "SIGINT before season 3 of 4"
    std::string by_where() const;

private:
    int signal_;
    std::string where_;
};

// The tests' pause at the safe point named point (see the header comment); nothing otherwise.
void interruption_test_point(std::string_view point);

// A safe point: the tests' pause, then Interrupted when a signal has come. where() gives the
// place for the message; it is called only then.
template <class Where>
void stop_if_interrupted(std::string_view point, Where&& where) {
    interruption_test_point(point);
    if (const int signal = interruption_signal()) throw Interrupted(signal, std::string(where()));
}

// Registers a temporary file for the last resort; the slot to withdraw it by (-1 when none was
// free).
int register_temporary(const std::string& name);
// Withdraws a registered name once its file has been renamed or removed (nothing for -1).
void withdraw_temporary(int slot);

// A wait that cannot look at the record. While one lives, a signal ends the program at once,
// the console's line saying "The run was interrupted by SIGxxx while waiting for WHAT; ...".
// Made only on the thread that waits, one at a time; what must outlive it.
class BlockedWait {
public:
    explicit BlockedWait(const char* what);
    ~BlockedWait();
    BlockedWait(const BlockedWait&) = delete;
    BlockedWait& operator=(const BlockedWait&) = delete;
};

}  // namespace rainex
