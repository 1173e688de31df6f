// TextFile: the value of a TEXT variable, a file name bound by the script and
// the state of the file behind it. A declared TEXT starts unassigned, which
// is a different state from being bound to the empty name (the console).
#pragma once

#include "values/bounded_string.h"

namespace orlamek {

struct TextFile {
  enum class State { Unassigned, Closed, Input, Output };

  BoundedString<79> Name;
  State Mode = State::Unassigned;

  void Bind(std::string_view name) {
    Name = name;
    Mode = State::Closed;
  }
};

}  // namespace orlamek
