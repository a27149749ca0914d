#include "io/interruption.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace rainex {
namespace {

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<const char*>::is_always_lock_free);

// A slot of the registry: free, being filled, holding a name, or claimed by the handler.
enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2, kClaimed = 3 };

struct Slot {
    std::atomic<int> state{kFree};
    char* name = nullptr;  // written only while the slot is being filled, read once it is held
};

constexpr int kSlots = 1024;
Slot registry[kSlots];

std::atomic<int> received{0};               // the first signal, 0 before any
std::atomic<int> signals_seen{0};           // how many have come
std::atomic<const char*> waiting{nullptr};  // what a BlockedWait waits for, while it waits
std::atomic<int> console{STDERR_FILENO};

// write(2) of a whole text, as far as the system takes it.
void put(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The last resort: the console's line, every registered temporary file unlinked, the exit.
[[noreturn]] void end_at_once(int signal, const char* waited_for) {
    const int fd = console.load();
    if (waited_for != nullptr) {
        put(fd, "The run was interrupted by ");
        put(fd, signal_name(signal));
        put(fd, " while waiting for ");
        put(fd, waited_for);
        put(fd, "; no patched file was replaced.\n");
    } else {
        put(fd, "rainex: a second ");
        put(fd, signal_name(signal));
        put(fd,
            " ended the program at once; its temporary files were removed, and files not yet "
            "replaced are as they were.\n");
    }
    for (Slot& slot : registry) {
        int held = kHeld;
        if (slot.state.compare_exchange_strong(held, kClaimed)) ::unlink(slot.name);
    }
    ::_exit(interrupted_status(signal));
}

extern "C" void on_signal(int signal) {
    const int saved_errno = errno;
    int none = 0;
    received.compare_exchange_strong(none, signal);
    const int first = received.load();
    if (signals_seen.fetch_add(1) >= 1) end_at_once(first, nullptr);
    if (const char* what = waiting.load()) end_at_once(first, what);
    errno = saved_errno;
}

// The tests' pause: the point's name and arrival, and whether it waits past the first signal.
struct TestPause {
    std::string point;
    int arrival = 1;
    bool stall = false;
    std::atomic<int> arrived{0};
};

TestPause* test_pause() {
    static TestPause* pause = []() -> TestPause* {
        const char* pause_at = std::getenv("RAINEX_TEST_PAUSE_AT");
        const char* stall_at = std::getenv("RAINEX_TEST_STALL_AT");
        const char* text = pause_at != nullptr ? pause_at : stall_at;
        if (text == nullptr || *text == '\0') return nullptr;
        auto* p = new TestPause;
        p->stall = pause_at == nullptr;
        std::string_view spec(text);
        const auto colon = spec.find(':');
        p->point = std::string(spec.substr(0, colon));
        if (colon != std::string_view::npos)
            p->arrival = std::max(1, std::atoi(std::string(spec.substr(colon + 1)).c_str()));
        return p;
    }();
    return pause;
}

}  // namespace

void install_interruption_handlers(int console_fd) {
    console.store(console_fd);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // One handler at a time: the second signal waits for the first's handler to return.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // The system's calls go on where they were (a write to the console is not cut); waits that
    // must end on a signal look at the record or are marked (BlockedWait).
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int interruption_signal() { return received.load(); }

const char* signal_name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "a signal";
    }
}

Interrupted::Interrupted(int signal, std::string where)
    : RunStop(std::string("Interrupted by ") + signal_name(signal) + " " + where + ".",
              interrupted_status(signal)),
      signal_(signal),
      where_(std::move(where)) {}

std::string Interrupted::by_where() const {
    return std::string(signal_name(signal_)) + " " + where_;
}

void interruption_test_point(std::string_view point) {
    TestPause* const pause = test_pause();
    if (pause == nullptr || point != pause->point) return;
    if (pause->arrived.fetch_add(1) + 1 != pause->arrival) return;
    const std::string line = "rainex test: paused at " + pause->point + "\n";
    put(STDERR_FILENO, line.c_str());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (!pause->stall && interruption_signal() != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int register_temporary(const std::string& name) {
    for (int k = 0; k < kSlots; ++k) {
        int free = kFree;
        if (!registry[k].state.compare_exchange_strong(free, kFilling)) continue;
        registry[k].name = ::strdup(name.c_str());
        if (registry[k].name == nullptr) {
            registry[k].state.store(kFree);
            return -1;
        }
        registry[k].state.store(kHeld);
        return k;
    }
    return -1;
}

void withdraw_temporary(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    int held = kHeld;
    // A slot the handler has claimed stays claimed: the program is ending.
    if (!registry[slot].state.compare_exchange_strong(held, kFilling)) return;
    std::free(registry[slot].name);
    registry[slot].name = nullptr;
    registry[slot].state.store(kFree);
}

BlockedWait::BlockedWait(const char* what) {
    waiting.store(what);
    if (const int signal = interruption_signal()) {
        waiting.store(nullptr);
        throw Interrupted(signal, std::string("while waiting for ") + what);
    }
}

BlockedWait::~BlockedWait() { waiting.store(nullptr); }

}  // namespace rainex
