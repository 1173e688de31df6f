// TextFile: the value of a TEXT variable, a file name bound by the script and
// the state of the file behind it. A declared TEXT starts unassigned, which
// is a different state from being bound to the empty name (the console, which
// the interpreter serves through its own streams). A file open for writing
// collects characters in a buffer that reaches the disk when full and on
// Close; destroying an open TextFile closes it, so nothing written is lost.
// Input is read through InputSource, shared with the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace orlamek {

// The pending I/O codes the text operations set themselves; the others are
// the system's, from TextFile's opens, writes and closes.
enum IoCode : int {
  kIoUnassigned = 102,        // reset, rewrite or append of a TEXT never assigned
  kIoCloseNotOpen = 103,      // close of a file that is not open
  kIoNotOpenForInput = 104,   // a read, or eof, on a file not open for reading
  kIoNotOpenForOutput = 105,  // a write to a file not open for writing
  kIoBadNumber = 106,         // a number token that does not convert
};

// Characters of one input, one at a time. Peek and Get answer kEnd at the end
// of the input and at the character 26, which is never consumed.
class InputSource {
 public:
  static constexpr int kEnd = -1;
  virtual ~InputSource() = default;
  virtual int Peek() = 0;
  int Get() {
    const int c = Peek();
    if (c != kEnd) Advance();
    return c;
  }

 protected:
  virtual void Advance() = 0;
};

// The console's input: a stream read as plain bytes.
class StreamInput final : public InputSource {
 public:
  explicit StreamInput(std::istream& in) : In(in) {}
  int Peek() override;

 private:
  void Advance() override;
  std::istream& In;
};

class TextFile {
 public:
  TextFile();
  ~TextFile();  // closes an open file, writing its buffer out
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Binds the whole name and leaves the file closed; an open file is closed
  // first. Answers Close's code.
  int Bind(std::string_view name);
  std::string_view FileName() const { return Name; }
  bool IsAssigned() const { return Mode != State::Unassigned; }
  bool IsConsole() const { return IsAssigned() && Name.empty(); }
  bool IsOpen() const { return Mode == State::Input || Mode == State::Output; }
  bool IsOpenForReading() const { return Mode == State::Input; }
  bool IsOpenForWriting() const { return Mode == State::Output; }

  // Each answers 0 or the system's code; a failed open leaves the file
  // closed. The console opens without touching anything.
  int OpenForReading();
  int OpenForWriting(bool append);
  int Close();  // writes the buffer out first; 0 also when nothing was open

  int Write(std::string_view text);  // open for writing only; 0 or the code of a failed write
  InputSource& Input();              // open for reading (a file, not the console) only

 private:
  enum class State { Unassigned, Closed, Input, Output };
  class FileInput;
  int Flush();

  std::string Name;
  State Mode = State::Unassigned;
  int Descriptor = -1;
  std::unique_ptr<char[]> OutBuffer;
  std::size_t OutUsed = 0;
  std::uint64_t Written = 0;  // since the open, for a test build's bound on file sizes
  std::unique_ptr<FileInput> Reader;
};

}  // namespace orlamek
