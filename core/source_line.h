// One loaded script line. The interpreter owns every SourceLine for the whole
// run; CODE records refer to them, so their addresses never change once made.
#pragma once

#include <string>

namespace orlamek {

struct SourceLine {
  std::string Text;  // at most 255 characters
};

}  // namespace orlamek
