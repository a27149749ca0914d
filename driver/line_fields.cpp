#include "driver/line_fields.h"

#include <algorithm>

namespace rainex {

void splitline(std::string& ALINE, std::string& ACHIP) {
    ACHIP.assign(kFieldWidth, ' ');
    const std::size_t n = ALINE.size();
    const std::size_t b = ALINE.find_first_not_of(' ');
    if (b == std::string::npos) return;

    // The field ends before the first blank met while no quote is open; a quote opens with an
    // apostrophe in the field's first column and closes with the next apostrophe.
    bool quoted = ALINE[b] == '\'';
    std::size_t e = b;
    for (std::size_t i = b; i < n; ++i) {
        if (quoted && i > b && ALINE[i] == '\'') quoted = false;
        if (ALINE[i] == ' ' && !quoted) break;
        e = i;
    }

    ACHIP.replace(0, std::min<std::size_t>(e - b + 1, kFieldWidth), ALINE, b,
                  std::min<std::size_t>(e - b + 1, kFieldWidth));
    // What follows the field moves to the front; the line keeps its length.
    ALINE.erase(0, e + 1);
    ALINE.resize(n, ' ');
}

void countvarsonline(std::string& ALINE, std::int32_t& LCOUNT, char& LCHIP) {
    LCOUNT = 0;
    std::string STEMP;
    for (;;) {
        splitline(ALINE, STEMP);
        if (STEMP.find_first_not_of(' ') == std::string::npos) return;
        ++LCOUNT;
        if (ALINE.find_first_not_of(' ') == std::string::npos) {
            LCHIP = STEMP[0];
            return;
        }
    }
}

}  // namespace rainex
