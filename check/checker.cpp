// Placeholder until the checker lands: no findings, no symbols.
#include <fstream>
#include <sstream>

#include "orlamek/check.h"

namespace orlamek::check {

Report Check(std::string_view, const Options&) { return {}; }

Report CheckFile(const std::string& fileName, const Options& options) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return Check(text.str(), options);
}

std::vector<WarningInfo> Warnings() { return {}; }

}  // namespace orlamek::check
