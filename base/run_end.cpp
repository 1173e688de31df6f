// The stop line, written by the end-of-run point and by a host that meets
// exhausted memory before any script position is known.
#include "base/run_end.h"

#include <charconv>
#include <iterator>
#include <ostream>

namespace orlamek {

void WriteDecimal(std::ostream& out, std::int64_t value) {
  char digits[24];
  out.write(digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr - digits);
}

void WriteStopLine(std::ostream& out, int code, std::uint32_t line, std::uint32_t column) {
  out << "Runtime error ";
  WriteDecimal(out, code);
  out << " at line ";
  WriteDecimal(out, line);
  out << " offset ";
  WriteDecimal(out, column);
  out << ".\r\n";
}

}  // namespace orlamek
