// rainex: infills and extends the monthly records of a group of rain gauges.
#include <iostream>

#include "driver/run.h"

int main() { return rainex::run(std::cin, std::cout); }
