#include "plots/axis.h"

namespace rainex {

void axis(float, float, std::int32_t, std::int32_t, std::int32_t, std::int32_t&, float&,
          std::int32_t&, Table1<float>, std::int32_t& fault) {
    fault = 1;  // being built
}

}  // namespace rainex
