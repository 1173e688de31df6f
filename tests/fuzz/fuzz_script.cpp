// libFuzzer target: any byte sequence, loaded as a script and run as MAIN,
// must end in a report or a clean exit code, never a crash, a hang or a
// sanitizer error. Output is discarded; standard input is empty.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("orlamek_fuzz_" + std::to_string(::getpid()) + ".olk"))
          .string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::ostringstream out;
  std::istringstream in;
  orlamek::RunProgram(path, "MAIN", out, in);
  return 0;
}
