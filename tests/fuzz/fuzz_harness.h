// What the fuzz targets share: each input is written as a script into a
// scratch directory of the process's own, which is also the working
// directory while it runs, so that the files a script makes by relative
// names stay there and no input sees another's files; output goes to a sink
// that keeps nothing or only a digest; and a target that finds a fault
// aborts with a line saying what it was.
#pragma once

#include <unistd.h>

#include <algorithm>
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
#include <string_view>
#include <system_error>
#include <vector>

#include "base/run_end.h"
#include "host/program.h"
#include "tests/fuzz/bounded_heap.h"
#include "tests/support/descriptors.h"

namespace orlamek_fuzz {

// Enough for the golden scripts but those making tens of thousands of calls,
// while `WHILE (TRUE) WEND` ends in a fraction of a second under the sanitizers.
inline constexpr std::uint64_t kStepBudget = 20000;

// One step of the FNV-1a digest the targets keep of output and files.
inline std::uint64_t AddToDigest(std::uint64_t hash, const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3u;
  return hash;
}
inline constexpr std::uint64_t kEmptyDigest = 0xcbf29ce484222325u;

// Swallows output without holding it, as a console would: a script that
// writes a lot must not run out of heap because of it. It keeps a digest of
// the first kDigestedBytes and the count of all, for targets that compare two
// runs' output; past those bytes a write costs nothing, so that writing long
// strings over and over stays within the time a statement budget allows.
class DigestBuffer : public std::streambuf {
 public:
  static constexpr std::uint64_t kDigestedBytes = std::uint64_t{1} << 20;
  std::uint64_t Digest() const { return Hash; }
  std::uint64_t Bytes() const { return Count; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char byte = traits_type::to_char_type(c);
      Add(&byte, 1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char_type* text, std::streamsize count) override {
    Add(text, static_cast<std::uint64_t>(count));
    return count;
  }

 private:
  void Add(const char* text, std::uint64_t count) {
    if (Count < kDigestedBytes)
      Hash = AddToDigest(Hash, text, static_cast<std::size_t>(std::min(count, kDigestedBytes - Count)));
    Count += count;
  }
  std::uint64_t Hash = kEmptyDigest;
  std::uint64_t Count = 0;
};

inline bool IsKnownExitCode(int code) {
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

// The scratch directory, removed at exit.
class ScratchDirectory {
 public:
  ScratchDirectory() : Path(Root() / ("orlamek_fuzz_" + std::to_string(::getpid()))) {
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
    const std::filesystem::path script = Path / kScriptName;
    std::ofstream(script, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return script.string();
  }
  const std::filesystem::path& Get() const { return Path; }

  static constexpr const char* kScriptName = "input.olk";

 private:
  // ORLAMEK_FUZZ_SCRATCH names where the directories go (run_fuzz.sh gives
  // one it empties, since a worker that crashes or times out leaves its own
  // behind); the system's temporary directory otherwise.
  static std::filesystem::path Root() {
    const char* root = std::getenv("ORLAMEK_FUZZ_SCRATCH");
    return root != nullptr && *root != '\0' ? std::filesystem::path(root)
                                            : std::filesystem::temp_directory_path();
  }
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

[[noreturn]] inline void Fail(const char* what, long long value) {
  std::fprintf(stderr, "orlamek_fuzz: %s %lld\n", what, value);
  std::abort();
}

// ORLAMEK_FUZZ_ECHO=1 shows a run's output, to see how a saved input ends.
inline bool EchoOutput() {
  static const bool echo = std::getenv("ORLAMEK_FUZZ_ECHO") != nullptr;
  return echo;
}

// What one run left behind: its exit code, a digest of its output and one
// of the files in the scratch directory (names and contents).
struct Outcome {
  int Code = 0;
  std::uint64_t Output = 0;
  std::uint64_t OutputBytes = 0;
  std::uint64_t Files = 0;
};

// Every file in the directory, in name order, name and bytes.
inline std::uint64_t DigestOfFiles(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  std::uint64_t hash = kEmptyDigest;
  for (const auto& name : names) {
    const std::string text = name.filename().string();
    hash = AddToDigest(hash, text.c_str(), text.size() + 1);
    std::ifstream file(name, std::ios::binary);
    char block[4096];
    while (file.read(block, sizeof block) || file.gcount() > 0)
      hash = AddToDigest(hash, block, static_cast<std::size_t>(file.gcount()));
  }
  return hash;
}

// An input holding this byte is a script up to it and the console's input
// after it, so that READ and READLN meet mutated input too.
inline constexpr char kConsoleInputMark = '\x1e';

// Runs the input as a script's MAIN under the statement budget (0: none)
// and the heap bound, with its console input (empty when the input has no
// mark), from a freshly emptied scratch directory, and aborts on an exit
// code no run may end with or a file left open.
inline Outcome RunScript(const ScratchDirectory& scratch, const std::uint8_t* data, std::size_t size,
                         bool textOnly, std::uint64_t budget = kStepBudget) {
  const char* const text = reinterpret_cast<const char*>(data);
  const std::string_view input(text, size);
  const std::size_t mark = std::min(input.find(kConsoleInputMark), size);
  const std::string script = scratch.WriteScript(data, mark);
  DigestBuffer sink;
  std::ostream out(EchoOutput() ? std::cout.rdbuf() : &sink);
  std::istringstream in(std::string(input.substr(std::min(mark + 1, size))));
  const int freeBefore = orlamek_testing::LowestFreeDescriptor();
  Outcome outcome;
  {
    const WorkingDirectory inScratch(scratch.Get());
    const HeapBound bound;
    orlamek::RunLimits limits;
    limits.StepBudget = budget;
    limits.TextOnly = textOnly;
    outcome.Code = orlamek::RunProgram(script, "MAIN", out, in, limits);
  }
  if (!IsKnownExitCode(outcome.Code)) Fail("unknown exit code", outcome.Code);
  if (orlamek_testing::LowestFreeDescriptor() != freeBefore)
    Fail("a file stayed open after the run; lowest free descriptor was", freeBefore);
  outcome.Output = sink.Digest();
  outcome.OutputBytes = sink.Bytes();
  outcome.Files = DigestOfFiles(scratch.Get());
  return outcome;
}

}  // namespace orlamek_fuzz
