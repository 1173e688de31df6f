// Whole-file reading with failures the caller can see, through C stdio so
// that a read error (EISDIR for a directory) is told apart from the end.
#include "base/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <istream>
#include <memory>

namespace orlamek {

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Up to `limit` bytes of an open file.
bool ReadOpenFile(std::FILE* file, std::size_t limit, std::string& bytes) {
  bytes.clear();
  char buffer[1 << 12];  // small: the driver reads on the main thread, whose stack may be small
  while (bytes.size() < limit) {
    const std::size_t got = std::fread(buffer, 1, std::min(sizeof buffer, limit - bytes.size()), file);
    bytes.append(buffer, got);
    if (got == 0) break;
  }
  return std::ferror(file) == 0;
}

}  // namespace

bool ReadFileBytes(const std::string& name, std::string& bytes) {
  bytes.clear();
  const File file(std::fopen(name.c_str(), "rb"), &std::fclose);
  return file && ReadOpenFile(file.get(), std::string::npos, bytes);
}

// Opened without blocking, so that a FIFO without a writer does not hang
// the open; the type is looked at on the descriptor, not the name.
bool ReadRegularFileStart(const std::string& name, std::size_t limit, std::string& bytes) {
  bytes.clear();
  const int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return false;
  }
  const File file(::fdopen(descriptor, "rb"), &std::fclose);
  if (!file) {
    ::close(descriptor);
    return false;
  }
  return ReadOpenFile(file.get(), limit, bytes);
}

bool ReadStreamBytes(std::istream& in, std::string& bytes) {
  bytes.clear();
  try {
    std::streambuf& source = *in.rdbuf();
    for (auto c = source.sgetc(); c != std::istream::traits_type::eof(); c = source.snextc())
      bytes += std::istream::traits_type::to_char_type(c);
  } catch (const std::ios_base::failure&) {
    return false;
  }
  return true;
}

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::size_t stop = end;
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    lines.emplace_back(bytes, start, stop - start);
    start = end + 1;
  }
  return lines;
}

}  // namespace orlamek
