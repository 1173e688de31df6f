// Text files on the disk through the system's descriptors, with a buffer of
// their own each way. Failures become the codes a script reads from reset,
// rewrite, append and close: 2 a missing file, 3 a missing directory, 4 too
// many open files, 5 access denied, 100 a failed read, 101 a failed write.
#include "values/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <istream>
#include <string>

namespace orlamek {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr int kEndOfInputMark = 26;
constexpr int kAccessDenied = 5;
constexpr int kReadFault = 100;
constexpr int kWriteFault = 101;

// A test build (fuzzing) keeps a run's files in its working directory and
// small, whatever the script names and writes: a name holding "/" is refused
// as access denied, and a file open for writing takes at most
// ORLAMEK_CONFINED_FILES bytes, past which each write fails.
#ifdef ORLAMEK_CONFINED_FILES
constexpr bool kConfined = true;
constexpr std::uint64_t kConfinedFileBytes = ORLAMEK_CONFINED_FILES;
#else
constexpr bool kConfined = false;
constexpr std::uint64_t kConfinedFileBytes = 0;
#endif

bool Refused(const std::string& name) { return kConfined && name.find('/') != std::string::npos; }

// A name the system cannot be given whole (it holds a zero byte) is refused
// as a bad path: a shorter name would be a file the script never named.
constexpr int kBadPath = 3;
bool Unnameable(const std::string& name) { return name.find('\0') != std::string::npos; }

// A missing file and a missing directory both come back as ENOENT: the
// directory part of the name tells them apart.
bool DirectoryPartExists(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return true;
  struct stat info {};
  const std::string directory = slash == 0 ? "/" : name.substr(0, slash);
  return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int OpenFailureCode(int error, const std::string& name) {
  switch (error) {
    case ENOENT: return DirectoryPartExists(name) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    default: return kAccessDenied;
  }
}

int WriteAll(int descriptor, const char* data, std::size_t size) {
  while (size != 0) {
    const ssize_t written = ::write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return kWriteFault;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

// Input that cannot be read (closed, a directory, a read error) ends like
// the end of the input; a stream buffer that throws on a failed read is
// taken at its word.
int StreamInput::Peek() {
  std::istream::int_type c;
  try {
    c = In.rdbuf()->sgetc();
  } catch (const std::ios_base::failure&) {
    return kEnd;
  }
  if (c == std::istream::traits_type::eof()) return kEnd;
  const int code = static_cast<unsigned char>(std::istream::traits_type::to_char_type(c));
  return code == kEndOfInputMark ? kEnd : code;
}

void StreamInput::Advance() { In.rdbuf()->sbumpc(); }

// A file open for reading, taken in blocks of kBufferBytes. Its buffer is
// made before the file is opened, so that a failing allocation leaves no
// descriptor behind.
class TextFile::FileInput final : public InputSource {
 public:
  FileInput() : Buffer(new char[kBufferBytes]) {}
  void Attach(int descriptor) { Descriptor = descriptor; }
  int Peek() override {
    if (Next == Filled && !Refill()) return kEnd;
    const int code = static_cast<unsigned char>(Buffer[Next]);
    return code == kEndOfInputMark ? kEnd : code;
  }

 private:
  void Advance() override { ++Next; }
  // A failed read ends the input like the end of the file.
  bool Refill() {
    ssize_t got;
    do {
      got = ::read(Descriptor, Buffer.get(), kBufferBytes);
    } while (got < 0 && errno == EINTR);
    Next = 0;
    Filled = got > 0 ? static_cast<std::size_t>(got) : 0;
    return Filled != 0;
  }

  int Descriptor = -1;
  std::unique_ptr<char[]> Buffer;
  std::size_t Next = 0;
  std::size_t Filled = 0;
};

TextFile::TextFile() = default;
TextFile::~TextFile() { Close(); }

int TextFile::Bind(std::string_view name) {
  const int code = Close();
  Name = name;
  Mode = State::Closed;
  return code;
}

int TextFile::OpenForReading() {
  const int closed = Close();
  if (IsConsole()) {
    Mode = State::Input;
    return closed;
  }
  const std::string& name = Name;
  if (Refused(name)) return kAccessDenied;
  if (Unnameable(name)) return kBadPath;
  auto reader = std::make_unique<FileInput>();
  const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return OpenFailureCode(errno, name);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(descriptor);
    return kAccessDenied;
  }
  reader->Attach(descriptor);
  Descriptor = descriptor;
  Reader = std::move(reader);
  Mode = State::Input;
  return closed;
}

int TextFile::OpenForWriting(bool append) {
  const int closed = Close();
  if (IsConsole()) {
    Mode = State::Output;
    return closed;
  }
  const std::string& name = Name;
  if (Refused(name)) return kAccessDenied;
  if (Unnameable(name)) return kBadPath;
  // The buffer before the file: a failing allocation leaves no descriptor behind.
  if (OutBuffer == nullptr) OutBuffer.reset(new char[kBufferBytes]);
  const int flags = O_WRONLY | O_CLOEXEC | (append ? O_APPEND : O_CREAT | O_TRUNC);
  const int descriptor = ::open(name.c_str(), flags, 0666);
  if (descriptor < 0) return OpenFailureCode(errno, name);
  Descriptor = descriptor;
  OutUsed = 0;
  Written = 0;
  Mode = State::Output;
  return closed;
}

int TextFile::Write(std::string_view text) {
  if (kConfined && (Written += text.size()) > kConfinedFileBytes) return kWriteFault;
  if (text.size() > kBufferBytes - OutUsed) {
    if (const int code = Flush()) return code;
    if (text.size() >= kBufferBytes) return WriteAll(Descriptor, text.data(), text.size());
  }
  text.copy(OutBuffer.get() + OutUsed, text.size());
  OutUsed += text.size();
  return 0;
}

int TextFile::Flush() {
  const std::size_t used = OutUsed;
  OutUsed = 0;
  return WriteAll(Descriptor, OutBuffer.get(), used);
}

int TextFile::Close() {
  if (!IsOpen()) return 0;
  int code = 0;
  if (Descriptor >= 0) {
    if (Mode == State::Output) code = Flush();
    if (::close(Descriptor) != 0 && code == 0) code = Mode == State::Output ? kWriteFault : kReadFault;
  }
  Descriptor = -1;
  Reader.reset();
  Mode = State::Closed;
  return code;
}

InputSource& TextFile::Input() { return *Reader; }

}  // namespace orlamek
