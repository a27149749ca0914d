#include "driver/season_workers.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>
#endif

namespace rainex {
namespace {

// What a lane's stream holds at most while its season waits for its turn. A season's console
// lines are a few kilobytes; its prescreening lines (level 1 and above) some tens; at level 3
// its outlier tables are more than a megabyte, and those wait for the turn.
constexpr std::size_t kConsoleHeld = std::size_t{16} << 10;
constexpr std::size_t kLogHeld = std::size_t{64} << 10;

// How often a lane looks for its season's turn before it sleeps (about 50 microseconds).
constexpr int kLooks = 2000;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

int season_lanes(int NSEAS, int IDIAG, int wanted, int cores) {
    int lanes = std::min({cores, NSEAS, IDIAG <= 0 ? kMaxSeasonLanes : 4});
    if (wanted >= 1) lanes = std::min(lanes, wanted);
    if (lanes <= 1) return 1;
    const int rounds = (NSEAS + lanes - 1) / lanes;
    return (NSEAS + rounds - 1) / rounds;
}

int available_cores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

int season_threads_from_environment() {
    const char* text = std::getenv("RAINEX_SEASON_THREADS");
    if (text == nullptr) return 0;
    const std::string_view v(text);
    if (v.empty() || v.size() > 4) return 0;
    int n = 0;
    for (const char c : v) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// ---- LaneStream ------------------------------------------------------------------------

LaneStream::LaneStream(SeasonLane& lane, std::size_t capacity, bool spill_file)
    : lane_(lane), buffer_(new char[capacity]), capacity_(capacity) {
#if defined(__linux__)
    if (spill_file) spill_fd_ = ::memfd_create("rainex-season-lines", MFD_CLOEXEC);
#else
    (void)spill_file;
#endif
}

LaneStream::~LaneStream() {
    if (spill_fd_ >= 0) ::close(spill_fd_);
}

bool LaneStream::spill() {
    if (spill_fd_ < 0 || spill_failed_) return false;
    const char* p = pbase();
    while (p < pptr()) {
        const ssize_t n = ::pwrite(spill_fd_, p, static_cast<std::size_t>(pptr() - p),
                                   static_cast<off_t>(spilled_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Keep what was not written at the start of the buffer and hold no more in the file.
            spill_failed_ = true;
            const auto left = static_cast<std::size_t>(pptr() - p);
            std::memmove(buffer_.get(), p, left);
            hold_area();
            pbump(static_cast<int>(left));
            return false;
        }
        p += n;
        spilled_ += static_cast<std::size_t>(n);
    }
    hold_area();
    return true;
}

void LaneStream::empty_spill() {
    if (spilled_ > 0 && spill_fd_ >= 0) {
        while (::ftruncate(spill_fd_, 0) != 0 && errno == EINTR) {
        }
    }
    spilled_ = 0;
    spill_failed_ = false;
}

void LaneStream::hold_area() { setp(buffer_.get(), buffer_.get() + capacity_); }

void LaneStream::begin(std::ostream& dest, Mode mode) {
    dest_ = &dest;
    mode_ = mode;
    if (mode == Mode::hold) {
        hold_area();
    } else {
        setp(nullptr, nullptr);
    }
}

void LaneStream::release() {
    if (mode_ == Mode::hold) {
        // First what went to the spill file, read back through the buffer's free end (the
        // whole buffer once what it holds has followed it there), or a small area of its own.
        std::array<char, 4096> spare;
        const auto free_room = static_cast<std::size_t>(epptr() - pptr());
        if (spilled_ > 0 && pptr() > pbase() && free_room < capacity_ / 4) spill();
        char* chunk = pptr();
        auto room = static_cast<std::size_t>(epptr() - chunk);
        if (room < spare.size()) {
            chunk = spare.data();
            room = spare.size();
        }
        for (std::size_t at = 0; at < spilled_;) {
            const ssize_t n =
                ::pread(spill_fd_, chunk, std::min(room, spilled_ - at), static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Lines that cannot be read back are lost: the run's stream says so, and the run
                // stops on it as on any output that could not be written in full.
                dest_->setstate(std::ios::badbit);
                break;
            }
            dest_->write(chunk, n);
            at += static_cast<std::size_t>(n);
        }
        if (pptr() > pbase()) dest_->write(pbase(), pptr() - pbase());
        empty_spill();
    }
    mode_ = Mode::through;
    setp(nullptr, nullptr);
}

void LaneStream::drop() {
    empty_spill();
    mode_ = Mode::drop;
    setp(nullptr, nullptr);
}

LaneStream::int_type LaneStream::overflow(int_type c) {
    if (mode_ == Mode::hold && !spill()) lane_.full();
    if (mode_ == Mode::hold) {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    // The turn has come: the stream writes through or drops from here on.
    if (mode_ == Mode::through) dest_->put(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

std::streamsize LaneStream::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        if (mode_ == Mode::through) {
            dest_->write(s + done, n - done);
            return n;
        }
        if (mode_ == Mode::drop) return n;
        const std::streamsize room = epptr() - pptr();
        if (room == 0) {
            if (!spill()) lane_.full();
            continue;
        }
        const std::streamsize part = std::min(room, n - done);
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(part));
        pbump(static_cast<int>(part));
        done += part;
    }
    return n;
}

int LaneStream::sync() {
    if (mode_ == Mode::through) dest_->flush();
    return 0;
}

// ---- SeasonLane ------------------------------------------------------------------------

SeasonLane::SeasonLane(SeasonWorkers& workers, int index, bool spill_files)
    : workers_(workers),
      index_(index),
      plain_(new PlainWork),  // default-initialized: the tables are not filled
      work_(&plain_->work),
      console_buf_(*this, kConsoleHeld, spill_files),
      printed_buf_(*this, kLogHeld, spill_files),
      plotted_buf_(*this, kLogHeld, spill_files),
      console_(&console_buf_),
      printed_(&printed_buf_),
      plotted_(&plotted_buf_) {}

void SeasonLane::begin(int ISEAS, const Sinks& run) {
    season_ = ISEAS;
    JCOUNT_.fill(0);
    turn_taken_ = false;
    holds_ = false;
    const auto mode = LaneStream::Mode::hold;
    console_buf_.begin(run.console, mode);
    printed_buf_.begin(run.printed, mode);
    plotted_buf_.begin(run.plotted, mode);
    console_.clear();
    printed_.clear();
    plotted_.clear();
}

bool SeasonLane::await_turn() {
    if (turn_taken_) return holds_;
    turn_taken_ = true;
    holds_ = workers_.wait_turn(season_) && workers_.job_->input_holds(*this);
    if (holds_) {
        console_buf_.release();
        printed_buf_.release();
        plotted_buf_.release();
    } else {
        console_buf_.drop();
        printed_buf_.drop();
        plotted_buf_.drop();
    }
    return holds_;
}

void SeasonLane::full() { await_turn(); }

SeasonLane::Finish SeasonLane::finish(std::exception_ptr fault) {
    if (turn_taken_) return Finish::mine;  // its turn came while it was worked
    std::unique_lock lock(workers_.mutex_);
    if (workers_.stopped_) return Finish::stopped;
    if (workers_.head_ == season_) return Finish::mine;
    parked_ = Parked::waiting;
    fault_ = std::move(fault);
    workers_.turn_.wait(lock, [&] {
        return parked_ == Parked::applied || parked_ == Parked::yours ||
               (parked_ == Parked::waiting && workers_.stopped_);
    });
    const Parked was = parked_;
    parked_ = Parked::no;
    fault_ = nullptr;
    if (was == Parked::applied) return Finish::applied;
    return was == Parked::yours ? Finish::mine : Finish::stopped;
}

void SeasonLane::release_streams() {
    turn_taken_ = true;
    holds_ = true;
    console_buf_.release();
    printed_buf_.release();
    plotted_buf_.release();
}

void SeasonLane::bring_in_work_tables() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(work_);
    const auto end = reinterpret_cast<std::uintptr_t>(&work_->errors);
    if (page == 0 || (page & (page - 1)) != 0) return;
    const std::uintptr_t from = begin & ~(page - 1);
    // Advice only: where the system refuses, the pages come in as they are touched.
    ::madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE);
#endif
}

void SeasonLane::write_through() {
    release_streams();
    console_.clear();
    printed_.clear();
    plotted_.clear();
}

// ---- SeasonWorkers ---------------------------------------------------------------------

SeasonWorkers::SeasonWorkers(int lanes, bool spill_files) {
    lanes = std::clamp(lanes, 1, kMaxSeasonLanes);
    lanes_.reserve(static_cast<std::size_t>(lanes));
    threads_.reserve(static_cast<std::size_t>(lanes - 1));
    try {
        lanes_.push_back(std::make_unique<SeasonLane>(*this, 0, spill_files));
        for (int n = 1; n < lanes; ++n) {
            lanes_.push_back(std::make_unique<SeasonLane>(*this, n, spill_files));
            try {
                threads_.emplace_back([this, n] { thread_main(n); });
            } catch (const std::system_error&) {
                lanes_.pop_back();  // the system gives no more threads: work on those there are
                break;
            }
        }
    } catch (...) {
        end_threads();  // no memory for a lane: the threads made so far end before the throw
        throw;
    }
}

SeasonWorkers::~SeasonWorkers() { end_threads(); }

void SeasonWorkers::end_threads() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    job_ready_.notify_all();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
}

void SeasonWorkers::thread_main(int n) {
    lane(n).bring_in_work_tables();
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        job_ready_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        LaneJob* const job = job_;
        lock.unlock();
        job->lane(lane(n));
        lock.lock();
        if (--running_ == 0) job_done_.notify_all();
    }
}

void SeasonWorkers::run(LaneJob& job) {
    {
        const std::lock_guard lock(mutex_);
        job_ = &job;
        next_ = 1;
        head_ = 1;
        lane_of_.fill(nullptr);
        stopped_ = false;
        fault_ = nullptr;
        running_ = lanes() - 1;
        ++generation_;
    }
    job_ready_.notify_all();
    job.lane(lane(0));
    std::exception_ptr fault;
    {
        std::unique_lock lock(mutex_);
        job_done_.wait(lock, [&] { return running_ == 0; });
        job_ = nullptr;
        fault = fault_;
        fault_ = nullptr;
    }
    if (fault) std::rethrow_exception(fault);
}

int SeasonWorkers::claim(int NSEAS, SeasonLane& lane) {
    const std::lock_guard lock(mutex_);
    if (stopped_ || next_ > NSEAS || next_ > kMaxSeasons) return 0;
    lane_of_[static_cast<std::size_t>(next_)] = &lane;
    return next_++;
}

SeasonLane* SeasonWorkers::pass_turn(int ISEAS) {
    SeasonLane* taken = nullptr;
    {
        const std::lock_guard lock(mutex_);
        head_ = ISEAS + 1;
        SeasonLane* const next = lane_of_[static_cast<std::size_t>(ISEAS + 1)];
        // The lane that claimed the next season is still on it: it moves on only once the
        // season has been applied.
        if (!stopped_ && next != nullptr && next->parked_ == SeasonLane::Parked::waiting) {
            next->parked_ = SeasonLane::Parked::taken;
            taken = next;
        }
    }
    if (taken == nullptr) turn_.notify_all();
    return taken;
}

void SeasonWorkers::hand_back(SeasonLane& lane, bool applied) {
    {
        const std::lock_guard lock(mutex_);
        lane.parked_ = applied ? SeasonLane::Parked::applied : SeasonLane::Parked::yours;
    }
    turn_.notify_all();
}

void SeasonWorkers::stop(std::exception_ptr fault) {
    {
        const std::lock_guard lock(mutex_);
        if (!stopped_) fault_ = std::move(fault);
        stopped_ = true;
    }
    turn_.notify_all();
}

bool SeasonWorkers::has_turn(int ISEAS) {
    const std::lock_guard lock(mutex_);
    return head_ == ISEAS && !stopped_;
}

bool SeasonWorkers::wait_turn(int ISEAS) {
    // The turn often comes within microseconds of a season's end (the season before it is being
    // applied): a lane looks for it a few thousand times before it sleeps, since waking a
    // sleeping thread can take longer than applying a season.
    for (int look = 0; look < kLooks; ++look) {
        if (stopped_.load(std::memory_order_acquire)) return false;
        if (head_.load(std::memory_order_acquire) == ISEAS) return true;
        pause();
    }
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [&] { return stopped_ || head_ == ISEAS; });
    return !stopped_;
}

}  // namespace rainex
