// Console stream buffers over descriptors 0 and 1, with buffers of their
// own: every byte the script writes is held until a line end (terminal),
// the buffer is full or the stream is flushed.
#include "driver/console_streams.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ios>

#include "orlamek/orlamek.h"

namespace orlamek {
namespace {

constexpr std::size_t kOutputBytes = 64 * 1024;
constexpr std::size_t kInputBytes = 4 * 1024;

}  // namespace

ConsoleOutput::ConsoleOutput(int descriptor, bool lineBuffered, const std::atomic<int>* stopSignal)
    : Descriptor(descriptor),
      LineBuffered(lineBuffered),
      StopSignal(stopSignal),
      Buffer(new char[kOutputBytes]) {
  setp(Buffer.get(), Buffer.get() + kOutputBytes);
}

ConsoleOutput::~ConsoleOutput() { WriteOut(); }

bool ConsoleOutput::WriteOut() {
  const char* data = pbase();
  std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  setp(Buffer.get(), Buffer.get() + kOutputBytes);
  while (size != 0 && !Failed) {
    const ssize_t written = ::write(Descriptor, data, size);
    if (written < 0 && errno == EINTR && StopSignal->load(std::memory_order_relaxed) == 0) continue;
    if (written <= 0) {
      Failed = true;
      break;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return !Failed;
}

ConsoleOutput::int_type ConsoleOutput::overflow(int_type c) {
  if (!WriteOut()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  if (LineBuffered && c == '\n' && !WriteOut()) return traits_type::eof();
  return c;
}

std::streamsize ConsoleOutput::xsputn(const char* data, std::streamsize size) {
  std::streamsize done = 0;
  while (done < size) {
    if (pptr() == epptr() && !WriteOut()) return done;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize part = std::min(room, size - done);
    traits_type::copy(pptr(), data + done, static_cast<std::size_t>(part));
    pbump(static_cast<int>(part));
    done += part;
  }
  if (LineBuffered && traits_type::find(data, static_cast<std::size_t>(size), '\n') != nullptr && !WriteOut())
    return 0;
  return Failed ? 0 : size;
}

int ConsoleOutput::sync() { return WriteOut() ? 0 : -1; }

ConsoleInput::ConsoleInput(int descriptor, const std::atomic<int>* stopSignal)
    : Descriptor(descriptor), StopSignal(stopSignal), Buffer(new char[kInputBytes]) {
  setg(Buffer.get(), Buffer.get(), Buffer.get());
}

// The stop signals are blocked from the look at the flag until the wait
// begins, which lets them in again: a signal caught just before the wait
// ends it at once instead of being missed.
bool ConsoleInput::WaitForInput() {
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (const int signal : kStopSignals) sigaddset(&stops, signal);
  pthread_sigmask(SIG_BLOCK, &stops, &previous);
  bool goOn = StopSignal->load(std::memory_order_relaxed) == 0;
  if (goOn) {
    pollfd wanted{Descriptor, POLLIN, 0};
    while (::ppoll(&wanted, 1, nullptr, &previous) < 0 && errno == EINTR &&
           StopSignal->load(std::memory_order_relaxed) == 0) {
    }
    goOn = StopSignal->load(std::memory_order_relaxed) == 0;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return goOn;
}

ConsoleInput::int_type ConsoleInput::underflow() {
  for (;;) {
    if (!WaitForInput()) return traits_type::eof();
    const ssize_t got = ::read(Descriptor, Buffer.get(), kInputBytes);
    if (got > 0) {
      setg(Buffer.get(), Buffer.get(), Buffer.get() + got);
      return traits_type::to_int_type(*gptr());
    }
    if (got == 0) return traits_type::eof();
    if (errno != EINTR) throw std::ios_base::failure("the console's input cannot be read");
  }
}

}  // namespace orlamek
