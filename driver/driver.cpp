// Start-up as the user sees it: options are accepted and change nothing, the
// first plain argument (or absolute path) names the script, a third plain
// argument or a missing name gives the usage text. Everything here is
// written before the script runs.
#include "driver/driver.h"

#include <filesystem>
#include <new>
#include <ostream>

#include "core/file_bytes.h"
#include "host/program.h"

namespace orlamek {
namespace {

constexpr const char* kConfigName = "orLamek.cfg";
constexpr std::size_t kMaxInputName = 70;

constexpr const char* kBannerLines =
    "ORLAMEK V1.0, Pascal Like Interpreter\r\n"
    "Development Modification Level : 003c, Date : May., 11, 1994.\r\n";

void WriteUsage(std::ostream& out) {
  out << "\r\n" << kBannerLines << "Usage: ORLAMEK [e-options] input-file [e-options]\r\n\r\n";
  out.flush();
}

// No option has an effect; every option, from any source, ends here.
void HandleOption(const std::string& /*option*/) {}

// Passes every line of an option file to the option handler.
bool ReadOptionFile(const std::string& name) {
  std::string bytes;
  if (!ReadFileBytes(name, bytes)) return false;
  for (const std::string& line : SplitLines(bytes)) HandleOption(line);
  return true;
}

bool FileExists(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_regular_file(name, error);
}

// An argument beginning with "/" is an absolute path to the script when it
// holds a second "/" or names an existing file (as given or with ".olk");
// otherwise, such as "/?" or "/Q", it is an option.
bool IsScriptPath(const std::string& arg) {
  return arg.find('/', 1) != std::string::npos || FileExists(arg) || FileExists(arg + ".olk");
}

std::string Cut(std::string text) {
  if (text.size() > kMaxInputName) text.resize(kMaxInputName);
  return text;
}

int RunDriver(const std::vector<std::string>& args, std::ostream& out, std::istream& in) {
  ReadOptionFile(kConfigName);  // absent or unreadable: silently skipped

  std::string inputName;
  bool inputTaken = false;
  bool secondTaken = false;
  for (const std::string& arg : args) {
    const char first = arg.empty() ? '\0' : arg[0];
    if (first == '-' || (first == '/' && !IsScriptPath(arg))) {
      HandleOption(arg);
    } else if (first == '@') {
      if (!ReadOptionFile(arg.substr(1))) {
        WriteUsage(out);
        return 0;
      }
    } else if (!inputTaken) {
      inputName = Cut(arg);
      inputTaken = true;
    } else if (!secondTaken) {
      secondTaken = true;
    } else {
      WriteUsage(out);
      return 0;
    }
  }
  if (!inputTaken) {
    WriteUsage(out);
    return 0;
  }
  if (inputName.find('.') == std::string::npos) inputName = Cut(inputName + ".olk");

  out << "\r\n" << kBannerLines << "\r\nInterpreting " << inputName << "\r\n";
  return RunProgram(inputName, "MAIN", out, in);
}

}  // namespace

// Memory exhausted before the script runs ends as the run's own exhaustion does.
int DriverMain(const std::vector<std::string>& args, std::ostream& out, std::istream& in) {
  try {
    return RunDriver(args, out, in);
  } catch (const std::bad_alloc&) {
    return StopOutOfMemory(out);
  }
}

}  // namespace orlamek
