// The command line as a fuzzed entry point, shared by the libFuzzer target and by the test that
// replays its corpus. An input is the arguments after `rainex`, apart at each NUL byte.
//
// Each input is run in an empty folder of its own (under a second folder that holds nothing
// else), holding a small gauge group (GAUGES.LST with ALPHA.DAT and BETA.DAT; the folder g with
// a GAUGES.LST of its own) and a CSV file w.csv. Every "/" in the arguments becomes "_" and every
// ".." becomes "._", so that each name a command is given stays inside that folder.
//
// Returns 0 when the command behaved and aborts on a broken promise: a status other than 0 to 3,
// a usage error that is not two lines on standard error alone, a command that stopped (status 1)
// without a message on standard error (a batch's groups excepted: its table says why), an input
// file changed, or a file written outside the folder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rainex::fuzz {

int command_line_one(const std::uint8_t* data, std::size_t size);

}  // namespace rainex::fuzz
