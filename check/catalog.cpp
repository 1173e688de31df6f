// Placeholder: the built-ins and keywords for editors.
#include "orlamek/check.h"

namespace orlamek::check {

std::vector<BuiltinInfo> Builtins() { return {}; }
std::vector<std::string> Keywords() { return {}; }

}  // namespace orlamek::check
