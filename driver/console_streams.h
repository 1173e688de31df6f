// The process's console as stream buffers over its standard descriptors,
// so that the program decides what the library's streams cannot: standard
// output is line-buffered on a terminal and block-buffered otherwise, a
// failed write is remembered instead of lost, and a wait for input ends
// (as the end of the input) once a stop signal has been caught, where the
// library's file streams would retry the read.
#pragma once

#include <atomic>
#include <memory>
#include <streambuf>

namespace orlamek {

class ConsoleOutput final : public std::streambuf {
 public:
  // `lineBuffered`: every line end written goes out at once. A write that
  // waits (a full pipe nobody reads) gives up once `*stopSignal` is not 0.
  ConsoleOutput(int descriptor, bool lineBuffered, const std::atomic<int>* stopSignal);
  ~ConsoleOutput() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  bool WriteOut();  // the buffer to the descriptor; false once any write has failed

  int Descriptor;
  bool LineBuffered;
  const std::atomic<int>* StopSignal;
  bool Failed = false;
  std::unique_ptr<char[]> Buffer;
};

class ConsoleInput final : public std::streambuf {
 public:
  // A read interrupted while `*stopSignal` is not 0 ends the input.
  ConsoleInput(int descriptor, const std::atomic<int>* stopSignal);

 protected:
  // A read error throws std::ios_base::failure, which the interpreter takes
  // as the end of its console input and the loader as a script it cannot read.
  int_type underflow() override;

 private:
  bool WaitForInput();  // false once a stop signal has been caught

  int Descriptor;
  const std::atomic<int>* StopSignal;
  std::unique_ptr<char[]> Buffer;
};

}  // namespace orlamek
