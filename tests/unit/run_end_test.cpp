// Ends of a run that no golden script can reach: a table scan gone wrong
// (exit 8, stop 213), which only a host's own system procedure can cause,
// and deep recursion on a process whose address space is bounded. Each
// leaves the console output and every open file written out.
#include "base/run_end.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/interpreter.h"
#include "host/program.h"
#include "values/type_codes.h"

namespace orlamek::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A scratch directory of the test's own, removed at its end.
class ScratchDirectory {
 public:
  ScratchDirectory()
      : Path(fs::temp_directory_path() /
             ("orlamek_run_end_" + std::to_string(::getpid()) + "_" + std::to_string(Counter++))) {
    fs::create_directories(Path);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(Path, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  fs::path Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path / name, std::ios::binary) << text;
    return Path / name;
  }
  const fs::path Path;

 private:
  static inline int Counter = 0;
};

// A host that adds two system procedures scanning a table of their own:
// scantwice() adds a record after the scan reached the end and takes the
// last one again, scanpast() takes one past the end.
class ScanningInterpreter final : public Interpreter {
 public:
  using Interpreter::Interpreter;
  static constexpr std::uint16_t kScanTwice = 100;
  static constexpr std::uint16_t kScanPast = 101;

  void RegisterSysProcs() override {
    Interpreter::RegisterSysProcs();
    DefineSysProc("scantwice", vtNone, kScanTwice);
    DefineSysProc("scanpast", vtNone, kScanPast);
  }
  bool ExecSysProc() override {
    const std::uint16_t id = Routines.Rec->SysProcId;
    if (id != kScanTwice && id != kScanPast) return Interpreter::ExecSysProc();
    LocalTable names("LCL");
    names.StoreLocal("A");
    names.ForEachRecord([](const LocalRec&) {});
    if (id == kScanTwice) names.StoreLocal("B");
    names.Next();
    return true;
  }
};

struct ScanCase {
  const char* Call;
  int ExitCode;
  const char* StopLine;  // after the script's own output
};

TEST(RunEndTest, TableScanEndsKeepOutputAndOpenFiles) {
  const ScanCase cases[] = {
      {"scantwice()", kStopScanTwice, ""},
      {"scanpast()", kStopBadPosition, "Runtime error 213 at line 7 offset 12.\r\n"},
  };
  for (const ScanCase& c : cases) {
    const ScratchDirectory scratch;
    const fs::path file = scratch.Path / "open.txt";
    const fs::path script = scratch.Write("scan.olk",
                                          "PROCEDURE Main\n"
                                          "  GLOBAL F : TEXT = '" +
                                              file.string() +
                                              "'; I : INTEGER ENDVAR\n"
                                              "  rewrite(F)\n"
                                              "  FOR I := 1 TO 2\n"
                                              "    WRITELN(F, 'line ', I) WRITE('console ', I)\n"
                                              "  ENDFOR\n"
                                              "  " +
                                              c.Call +
                                              "\n"
                                              "ENDPROC\n");
    std::ostringstream out;
    std::istringstream in;
    int code = 0;
    {
      ScanningInterpreter interpreter(out, in);
      InstallCompiledExecution(interpreter);
      code = interpreter.RunProgram(script.string(), "MAIN");
    }
    EXPECT_EQ(code, c.ExitCode) << c.Call;
    EXPECT_EQ(out.str(), std::string("console  1.0000000000E+00console  2.0000000000E+00") + c.StopLine)
        << c.Call;
    EXPECT_EQ(ReadAll(file), "line  1.0000000000E+00\r\nline  2.0000000000E+00\r\n") << c.Call;
  }
}

// Bytes of address space the process holds now.
rlim_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Under a bound on the address space the run's full stack cannot be had:
// the run takes a smaller one, and recursion still ends at the nesting guard
// with stop 202 (never a crash that loses the output), every level written.
TEST(RunEndTest, DeepRecursionUnderAnAddressSpaceBoundStops202) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves far more address space than the bound";
#endif
  const ScratchDirectory scratch;
  const fs::path file = scratch.Path / "levels.txt";
  const fs::path script = scratch.Write("deep.olk",
                                        "PROCEDURE Down\n"
                                        "  Level := Level + 1\n"
                                        "  WRITELN(F, Level)\n"
                                        "  Down\n"
                                        "ENDPROC\n"
                                        "PROCEDURE Main\n"
                                        "  GLOBAL F : TEXT = '" +
                                            file.string() +
                                            "'; Level : LONGINT ENDVAR\n"
                                            "  rewrite(F)\n"
                                            "  Down\n"
                                            "ENDPROC\n");
  const fs::path outPath = scratch.Path / "out.txt";
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const rlim_t bound = AddressSpaceInUse() + (rlim_t{512} << 20);  // half the full run stack
    const rlimit limit{bound, bound};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(1);
    std::ostringstream out;
    std::istringstream in;
    const int code = RunProgram(script.string(), "MAIN", out, in);
    std::ofstream(outPath, std::ios::binary) << out.str();
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the run ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kStopTooDeep);
  EXPECT_EQ(ReadAll(outPath).rfind("Runtime error 202 at line ", 0), 0u);
  // One line per level, each holding its level: the last names the count.
  std::istringstream levels(ReadAll(file));
  std::string line, last;
  int count = 0;
  while (std::getline(levels, line)) {
    last = line;
    ++count;
  }
  EXPECT_GT(count, 1000);
  EXPECT_EQ(std::stod(last), count);
}

}  // namespace
}  // namespace orlamek::testing
