/*
 * A single process-wide stream that keeps nothing, for outputs no one asked for.
 */
#include "io/sinks.h"

#include <streambuf>

namespace rainex {
namespace {

class NullBuffer : public std::streambuf {
protected:
    // Returning anything but eof tells the stream the character was taken.
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

std::ostream& null_stream() {
    static NullBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

}  // namespace rainex
