// The library's entry for a whole run, used by the driver and by embedding
// hosts: one interpreter, one script, one routine, one exit code.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace orlamek {

// Runs routine `routine` of the script file `fileName` and returns the exit code.
int RunProgram(const std::string& fileName, std::string_view routine, std::ostream& out, std::istream& in);

}  // namespace orlamek
