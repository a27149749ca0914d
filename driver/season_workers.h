// Seasons worked at once. A run with several seasons works them on a fixed set of lanes: the
// calling thread is lane 0 and every other lane has a thread of its own, made when the workers
// are made (once per run) and ended when they are destroyed. Each lane has its own engine work
// tables, its own prescreening counts and its own three output streams; its season matrices are
// the run tables' (RunTables::lane_PTCHIN, lane_PTCHOT).
//
// The seasons are taken in order, one at a time, by whichever lane is free. The season whose
// turn it is (the head: every earlier season has been applied) writes straight to the run's
// console and logs; a later season's lines wait in its lane, up to a bounded amount per stream,
// and when that is full the lane waits for its season's turn. When its turn comes, the lane asks
// whether the season was worked on the input it would be given now (LaneJob::input_holds); if so
// what waited is written out and the season goes on writing straight through, otherwise what
// waited is dropped and the season is worked again. So the outputs are those of the seasons
// worked one after the other, byte for byte, whatever the number of lanes.
//
// A season that stops the run (an exception) stops it only at its turn: the first season in
// season order that stops decides, and nothing of a later season is written.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <thread>
#include <vector>

#include "driver/run_tables.h"
#include "engine/engine_work.h"
#include "io/limits.h"
#include "io/sinks.h"
#include "io/table.h"

namespace rainex {

class SeasonWorkers;
class SeasonLane;

// The lanes a run of NSEAS seasons at diagnostics level IDIAG works on: at most the processors
// this process may run on (cores), at most wanted when it is 1 or more, at most NSEAS, and at
// most 6 at level 0 and 4 above (what each lane holds counts against the run's memory); then as
// few as finish the seasons in the same number of rounds (12 seasons on 6 lanes, not 7). 1 means
// the seasons are worked one after the other on the calling thread.
int season_lanes(int NSEAS, int IDIAG, int wanted, int cores);

// The processors this process may run on (its affinity mask), at least 1.
int available_cores();

// The number of lanes asked for in the environment (RAINEX_SEASON_THREADS): a whole number of
// 1 or more, or 0 (as many as are useful) when it is not set or is anything else.
int season_threads_from_environment();

// One of a lane's output streams. It holds what is written until the lane's season has its
// turn (LaneStream::hold), writes straight through to the run's stream (through), or drops what
// it is given (drop). What it holds is kept in a buffer of a fixed size; when the buffer is full
// its contents go on to an anonymous file of the lane's own (memory the system may give back,
// not the process's), and where the system has none the lane waits for its season's turn.
class LaneStream : public std::streambuf {
public:
    enum class Mode : std::uint8_t { hold, through, drop };

    LaneStream(SeasonLane& lane, std::size_t capacity, bool spill_file);
    ~LaneStream() override;
    LaneStream(const LaneStream&) = delete;
    LaneStream& operator=(const LaneStream&) = delete;

    // Starts a season: what is written goes to dest, held or straight through.
    void begin(std::ostream& dest, Mode mode);
    // Writes out what is held, then goes straight through.
    void release();
    // Forgets what is held and drops what follows.
    void drop();
    Mode mode() const { return mode_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void hold_area();
    // Moves what the buffer holds to the spill file; false when it cannot (what could not be
    // moved stays in the buffer).
    bool spill();
    // Forgets what the spill file holds.
    void empty_spill();
    SeasonLane& lane_;
    std::unique_ptr<char[]> buffer_;  // not filled: only what a season writes is touched
    std::size_t capacity_;
    int spill_fd_ = -1;          // the spill file, -1 for none
    bool spill_failed_ = false;  // the spill file refused a write: hold no more in it
    std::size_t spilled_ = 0;    // the bytes of the season's lines in the spill file
    std::ostream* dest_ = nullptr;
    Mode mode_ = Mode::drop;
};

// What the lanes work: LaneJob::lane(n) runs on lane n's thread (lane 0 on the caller's) and
// must not let an exception out; input_holds says whether the season a lane is working was
// given the input it would be given now (asked on the lane's thread, at its season's turn).
class LaneJob {
public:
    virtual void lane(SeasonLane& lane) = 0;
    virtual bool input_holds(const SeasonLane& lane) = 0;

protected:
    ~LaneJob() = default;
};

class SeasonLane {
public:
    SeasonLane(SeasonWorkers& workers, int index, bool spill_files);
    SeasonLane(const SeasonLane&) = delete;
    SeasonLane& operator=(const SeasonLane&) = delete;

    int index() const { return index_; }
    EngineWork& work() { return *work_; }
    // The prescreening counts of the lane's season, added to the run's at its turn.
    Table1<std::int32_t> jcount() { return {JCOUNT_.data(), kMaxGauges}; }
    // The lane's streams as the season engine takes them.
    const Sinks& sinks() const { return sinks_; }

    // Starts season ISEAS on the lane: its lines are held until its turn (straight through when
    // its turn has come already), to the run's streams run.
    void begin(int ISEAS, const Sinks& run);
    int season() const { return season_; }
    // Waits for the season's turn, if it has not come. Then true, with what was held written
    // out, when the season's input holds; false, with it dropped, when it does not or when the
    // run has stopped.
    bool await_turn();
    // After a season that did not hold: what the lane writes goes straight through.
    void write_through();

    // The season has been worked (fault: what stopped it, if anything). Returns mine when its
    // turn has come and the lane is to apply it (await_turn first); applied when the lane that
    // applied the season before it applied this one too (SeasonWorkers::pass_turn), so the lane
    // is free for the next; stopped when an earlier season stopped the run.
    enum class Finish : std::uint8_t { mine, applied, stopped };
    Finish finish(std::exception_ptr fault);
    // For the lane that applies this lane's season while it waits (SeasonWorkers::pass_turn):
    // writes out what the lane's streams hold (its input must hold), and what stopped it.
    void release_streams();
    std::exception_ptr fault() const { return fault_; }

    // Brings in the pages of the work tables a season uses (not those of the standard errors)
    // at once, rather than a fault at a time as the season first touches them.
    void bring_in_work_tables();

private:
    friend class LaneStream;
    friend class SeasonWorkers;
    // A stream is full: wait for the turn and release or drop all three streams.
    void full();

    struct PlainWork {  // the work tables on ordinary pages, not the huge pages of the run's
        EngineWork work;
    };
    SeasonWorkers& workers_;
    int index_;
    std::unique_ptr<PlainWork> plain_;
    EngineWork* work_;
    std::array<std::int32_t, kMaxGauges> JCOUNT_{};
    LaneStream console_buf_, printed_buf_, plotted_buf_;
    std::ostream console_, printed_, plotted_;
    Sinks sinks_{console_, printed_, plotted_};
    int season_ = 0;
    bool turn_taken_ = false;  // await_turn has decided for the season
    bool holds_ = false;       // what it decided
    // Under the workers' mutex: a worked season waiting for its turn, taken by the lane that
    // applies the season before it, applied by that lane, or left to this lane to apply.
    enum class Parked : std::uint8_t { no, waiting, taken, applied, yours };
    Parked parked_ = Parked::no;
    std::exception_ptr fault_;  // what stopped the waiting season, if anything
};

class SeasonWorkers {
public:
    // Makes lanes - 1 threads (fewer if the system refuses more) and every lane's work tables.
    // Without spill files a lane whose buffer is full waits for its season's turn.
    explicit SeasonWorkers(int lanes, bool spill_files = true);
    ~SeasonWorkers();
    SeasonWorkers(const SeasonWorkers&) = delete;
    SeasonWorkers& operator=(const SeasonWorkers&) = delete;

    int lanes() const { return static_cast<int>(lanes_.size()); }
    SeasonLane& lane(int n) { return *lanes_[static_cast<std::size_t>(n)]; }

    // Runs job.lane on every lane at once and returns when all have returned; then throws the
    // exception that stopped the run, if one did.
    void run(LaneJob& job);

    // For the job's lanes: the next season to work (1, 2, ... in order) on lane, or 0 when none
    // is left or the run has stopped.
    int claim(int NSEAS, SeasonLane& lane);
    // Season ISEAS has been applied: the next season has its turn. When that season has been
    // worked and its lane waits (SeasonLane::finish), the lane is returned, taken: the caller
    // applies its season for it and then calls hand_back. Otherwise null.
    SeasonLane* pass_turn(int ISEAS);
    // The season of a taken lane has been applied (applied true; its turn passes on with the
    // next pass_turn) or is left to the lane itself (false: its input did not hold).
    void hand_back(SeasonLane& lane, bool applied);
    // The season whose turn it is stopped the run with fault.
    void stop(std::exception_ptr fault);
    // Whether season ISEAS has its turn now.
    bool has_turn(int ISEAS);

private:
    friend class SeasonLane;
    // Waits until season ISEAS has its turn (true) or the run has stopped (false).
    bool wait_turn(int ISEAS);
    void thread_main(int n);
    void end_threads();

    std::vector<std::unique_ptr<SeasonLane>> lanes_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable job_ready_, job_done_, turn_;
    LaneJob* job_ = nullptr;
    std::uint64_t generation_ = 0;
    int running_ = 0;
    bool quit_ = false;
    int next_ = 1;                                        // the next season to claim
    std::array<SeasonLane*, kMaxSeasons + 2> lane_of_{};  // the lane each season was claimed on
    // The season whose turn it is, and whether the run has stopped: set under the mutex, read
    // without it by a lane that waits a moment before it sleeps.
    std::atomic<int> head_{1};
    std::atomic<bool> stopped_{false};
    std::exception_ptr fault_;
};

}  // namespace rainex
