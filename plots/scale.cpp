#include "plots/scale.h"

namespace rainex {

void scale(float, float, int, int, float&, float&, std::int32_t&, std::int32_t&,
           std::int32_t& fault) {
    fault = 7;  // being built
}

}  // namespace rainex
