// libFuzzer target: any byte sequence runs as a script's MAIN and must end in
// a report or a known exit code with no file left open, never a crash, a hang
// or a sanitizer error. Each input gets a statement budget, a heap bound, an
// emptied scratch directory, empty input and discarded output.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>

#include "core/program.h"
#include "core/run_end.h"
#include "tests/fuzz/bounded_heap.h"

namespace {

// Enough for the golden scripts but those making tens of thousands of calls,
// while `WHILE (TRUE) WEND` ends in a fraction of a second under the sanitizers.
constexpr std::uint64_t kStepBudget = 20000;

// Swallows the script's output without holding it, as a console would: a
// script that writes a lot must not run out of heap because of it.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char_type*, std::streamsize count) override { return count; }
};

bool IsKnownExitCode(int code) {
  switch (code) {
    case 0:
    case orlamek::kStopScanTwice:
    case orlamek::kStopScriptError:
    case orlamek::kStopDivisionByZero:
    case orlamek::kStopTooDeep:
    case orlamek::kStopOutOfMemory:
    case orlamek::kStopRangeOverflow:
    case orlamek::kStopInvalidOperation:
    case orlamek::kStopBadPosition:
    case orlamek::kStopTableFull:
    case orlamek::kStopStepBudget: return true;
    default: return false;
  }
}

// A directory of this process's own, removed at exit. Each input runs with
// it as the working directory, emptied first, so the files a script creates
// by relative names stay there and no input sees another's files.
class ScratchDirectory {
 public:
  ScratchDirectory()
      : Path(std::filesystem::temp_directory_path() / ("orlamek_fuzz_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(Path);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Empties the directory and writes the input into it as the script.
  std::string WriteScript(const std::uint8_t* data, std::size_t size) const {
    for (const auto& entry : std::filesystem::directory_iterator(Path)) std::filesystem::remove_all(entry);
    const std::filesystem::path script = Path / "input.olk";
    std::ofstream(script, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return script.string();
  }
  const std::filesystem::path& Get() const { return Path; }

 private:
  std::filesystem::path Path;
};

// The working directory for as long as one run lasts; the fuzzer's own
// relative paths (corpus, artifacts) mean the old one outside runs.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& path) : Saved(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~WorkingDirectory() { std::filesystem::current_path(Saved); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path Saved;
};

// The lowest free descriptor: a run that leaves a file open moves it.
int LowestFreeDescriptor() {
  const int descriptor = ::dup(STDERR_FILENO);
  if (descriptor >= 0) ::close(descriptor);
  return descriptor;
}

[[noreturn]] void Fail(const char* what, int value) {
  std::fprintf(stderr, "orlamek_fuzz: %s %d\n", what, value);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchDirectory scratch;
  // ORLAMEK_FUZZ_ECHO=1 shows the output, to see how a saved input ends.
  static const bool echo = std::getenv("ORLAMEK_FUZZ_ECHO") != nullptr;
  const std::string script = scratch.WriteScript(data, size);
  NullBuffer sink;
  std::ostream out(echo ? std::cout.rdbuf() : &sink);
  std::istringstream in;
  const int freeBefore = LowestFreeDescriptor();
  int code = 0;
  {
    const WorkingDirectory inScratch(scratch.Get());
    orlamek_fuzz::StartHeapBound();
    code = orlamek::RunProgram(script, "MAIN", out, in, orlamek::RunLimits{kStepBudget});
  }
  if (!IsKnownExitCode(code)) Fail("unknown exit code", code);
  if (LowestFreeDescriptor() != freeBefore)
    Fail("a file stayed open after the run; lowest free descriptor was", freeBefore);
  return 0;
}
