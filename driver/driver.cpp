// Start-up as the user sees it: options are accepted and change nothing
// (but the long options of the Unix conventions), the first plain argument
// (or absolute path, or a lone "-" for standard input) names the script, a
// third plain argument or a missing name gives the usage text. Everything
// here is written before the script runs.
#include "driver/driver.h"

#include <filesystem>
#include <new>
#include <ostream>

#include "base/file_bytes.h"
#include "orlamek/orlamek.h"

#ifndef ORLAMEK_GUIDE_PATH
#define ORLAMEK_GUIDE_PATH "/usr/local/share/doc/orlamek/language.md"
#endif

namespace orlamek {
namespace {

constexpr const char* kConfigName = "orLamek.cfg";
constexpr std::size_t kConfigLimit = 64 * 1024;  // more is no configuration but a mistake
constexpr int kExitMisuse = 2;
constexpr const char* kScriptFromInput = "-";
constexpr const char* kInstalledGuide = "share/doc/orlamek/language.md";

constexpr const char* kBannerLines =
    "ORLAMEK V1.0, Pascal Like Interpreter\r\n"
    "Development Modification Level : 003c, Date : May., 11, 1994.\r\n";

constexpr const char* kVersionLine = "orlamek 1.0 (modification level 003c)\n";

constexpr const char* kHelpText =
    "Usage: orlamek [options] input-file [argument] [options]\n"
    "       orlamek [options] - [argument] [options]\n"
    "Runs the routine MAIN of a script; a name without \".\" gets \".olk\".\n"
    "A lone \"-\" as the script reads the script from standard input.\n"
    "\n"
    "  --unix     no banner; errors and stops on standard error as\n"
    "             FILE:LINE:COL: error: MESSAGE, with the line and a caret;\n"
    "             LF line ends (also from orLamek.cfg or an @response-file)\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "  @file      a response file: every line is an option\n"
    "Every other option (beginning with \"-\" or \"/\") is accepted and ignored.\n"
    "\n"
    "The language guide: ";

// The guide installed beside this program (<prefix>/bin/orlamek finds
// <prefix>/share/doc/orlamek/language.md), else where this build installs it.
std::string GuidePath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path guide = program.parent_path().parent_path() / kInstalledGuide;
    if (std::filesystem::is_regular_file(guide, error)) return guide.string();
  }
  return ORLAMEK_GUIDE_PATH;
}

void WriteUsage(std::ostream& out) {
  out << "\r\n" << kBannerLines << "Usage: ORLAMEK [e-options] input-file [e-options]\r\n\r\n";
  out.flush();
}

// What the options asked for. Only the long options of the Unix conventions
// mean something; every other option, from any source, is accepted and ignored.
struct CommandOptions {
  bool Unix = false;
};

void HandleOption(const std::string& option, CommandOptions& options) {
  if (option == "--unix") options.Unix = true;
}

// Passes every line of an option file to the option handler.
bool ReadOptionFile(const std::string& name, CommandOptions& options) {
  std::string bytes;
  if (!ReadFileBytes(name, bytes)) return false;
  for (const std::string& line : SplitLines(bytes)) HandleOption(line, options);
  return true;
}

// The configuration file is read only when it is a regular file, and only
// its start: a FIFO or a device there would hang every run or fill memory.
void ReadConfigFile(CommandOptions& options) {
  std::string bytes;
  if (!ReadRegularFileStart(kConfigName, kConfigLimit, bytes)) return;  // absent or unreadable: skipped
  for (const std::string& line : SplitLines(bytes)) HandleOption(line, options);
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

// A name without any "." runs name.olk, or the name itself when only that
// exists (an executable script without extension, started through "#!").
std::string WithDefaultExtension(const std::string& name) {
  if (name.find('.') != std::string::npos) return name;
  const std::string withExtension = name + ".olk";
  return !FileExists(withExtension) && FileExists(name) ? name : withExtension;
}

struct Console {
  std::ostream& Out;
  std::istream& In;
  std::ostream* Err;
  const std::atomic<int>* StopSignal;
};

int RunDriver(const std::vector<std::string>& args, const Console& console) {
  std::ostream& out = console.Out;
  CommandOptions options;
  ReadConfigFile(options);

  std::string inputName;
  bool inputTaken = false;
  bool secondTaken = false;
  bool fromInput = false;
  for (const std::string& arg : args) {
    const char first = arg.empty() ? '\0' : arg[0];
    if (arg == "--help" || arg == "--version") {
      if (arg == "--help")
        out << kHelpText << GuidePath() << '\n';
      else
        out << kVersionLine;
      out.flush();
      return 0;
    }
    if (arg == kScriptFromInput && !inputTaken && !secondTaken) {
      inputName = arg;
      inputTaken = fromInput = true;
    } else if (first == '-' || (first == '/' && !IsScriptPath(arg))) {
      HandleOption(arg, options);
    } else if (first == '@') {
      if (!ReadOptionFile(arg.substr(1), options)) {
        WriteUsage(out);
        return kExitMisuse;
      }
    } else if (!inputTaken) {
      inputName = arg;
      inputTaken = true;
    } else if (!secondTaken) {
      secondTaken = true;
    } else {
      WriteUsage(out);
      return kExitMisuse;
    }
  }
  if (!inputTaken) {
    WriteUsage(out);
    return 0;
  }
  if (!fromInput) inputName = WithDefaultExtension(inputName);

  if (!options.Unix) out << "\r\n" << kBannerLines << "\r\nInterpreting " << inputName << "\r\n";
  Options settings;
  settings.Output = &out;
  settings.Input = &console.In;
  settings.Errors = console.Err;
  settings.UnixReports = options.Unix;
  settings.StopSignal = console.StopSignal;
  Engine engine(settings);
  return engine.Run(fromInput ? Script::FromInput(inputName) : Script::File(inputName)).ExitCode;
}

}  // namespace

// Memory exhausted before the script runs ends as the run's own exhaustion does.
int DriverMain(const std::vector<std::string>& args, std::ostream& out, std::istream& in, std::ostream* err,
               const std::atomic<int>* stopSignal) {
  try {
    return RunDriver(args, Console{out, in, err, stopSignal});
  } catch (const std::bad_alloc&) {
    return WriteOutOfMemoryStop(out);
  }
}

}  // namespace orlamek
