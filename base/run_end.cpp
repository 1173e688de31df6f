// The stop line, written by the end-of-run point and by a host that meets
// exhausted memory before any script position is known.
#include "base/run_end.h"

#include <charconv>
#include <iterator>
#include <ostream>

namespace orlamek {

void WriteStopLine(std::ostream& out, int code, std::uint32_t line, std::uint32_t column) {
  // Numbers are formatted here, not by the stream's locale.
  const auto number = [&out](auto value) {
    char digits[16];
    out.write(digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr - digits);
  };
  out << "Runtime error ";
  number(code);
  out << " at line ";
  number(line);
  out << " offset ";
  number(column);
  out << ".\r\n";
}

}  // namespace orlamek
