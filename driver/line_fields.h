// Splitting a text line into blank-separated fields: how a data file's first line tells which
// layout its monthly records use.
#pragma once

#include <cstdint>
#include <string>

namespace rainex {

// Width of the work text that receives one field.
constexpr int kFieldWidth = 20;

// Removes the first field from ALINE and returns it in ACHIP: its first 20 characters,
// blank-padded. Only the blank separates fields. A field that starts with an apostrophe runs to
// the next apostrophe, blanks included, and on to the next blank after it (to the end of the line
// when no apostrophe closes it); the apostrophes stay part of the field. ALINE keeps its length:
// what follows the field moves to the front and the end is blank-padded. A line without a field is
// left as it is and ACHIP comes back blank.
void splitline(std::string& ALINE, std::string& ACHIP);

// Counts the fields of ALINE into LCOUNT and sets LCHIP to the first character of the last field;
// LCHIP is left as it was when the line holds no field. ALINE is consumed: it comes back blank.
void countvarsonline(std::string& ALINE, std::int32_t& LCOUNT, char& LCHIP);

}  // namespace rainex
