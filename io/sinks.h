// The three text outputs of a run. An output that the diagnostics level does not ask for is a
// stream that discards what it is given (a NullStream).
#pragma once

#include <ostream>
#include <streambuf>

namespace rainex {

struct Sinks {
    std::ostream& console;
    std::ostream& printed;  // the printed-output log
    std::ostream& plotted;  // the plotted-output log
};

// A stream that accepts every write and keeps nothing. Each user holds one of its own, so that
// runs on different threads share no stream.
class NullStream : public std::ostream {
public:
    NullStream() : std::ostream(&buffer_) {}
    NullStream(const NullStream&) = delete;
    NullStream& operator=(const NullStream&) = delete;

private:
    class Buffer : public std::streambuf {
    protected:
        int_type overflow(int_type c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    Buffer buffer_;
};

}  // namespace rainex
