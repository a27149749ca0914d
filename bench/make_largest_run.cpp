// Writes the input files of the largest run into a folder, with the dialogue answers for the
// level given, so that the program itself can be run (and measured) on them:
//   rainex_largest_run DIR LEVEL   ->   DIR/GAUGES.LST, DIR/GAUGE01.RAN .. GAUGE10.RAN,
//                                       DIR/answers.txt
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/bench_data.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " DIR LEVEL\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        const int level = std::stoi(argv[2]);
        if (level < 0 || level > 4) throw std::invalid_argument("the level must be 0 to 4");
        std::filesystem::create_directories(dir);
        rainex::bench::write_largest_run(dir);
        std::ofstream(dir / "answers.txt") << rainex::bench::answers(level);
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
