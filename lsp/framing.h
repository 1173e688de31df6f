// The base protocol's framing: each message is a header block of
// "Name: value" lines, each ended by CR LF, then an empty line, then
// Content-Length bytes of body. The reader survives anything: a malformed
// header block or an oversized body is passed over and reported, and input
// that ends early ends the stream.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

namespace orlamek::lsp {

struct Frame {
  enum class Kind {
    Message,  // Body holds a message's body
    Error,    // a frame that could not be read; Problem says why
    End,      // no more input; Problem says why, if it ended inside a frame
  };
  Kind What = Kind::End;
  std::string Body;
  std::string Problem;
};

class FrameReader {
 public:
  // The largest body read; a longer one is passed over unread.
  static constexpr std::size_t kMaxBody = std::size_t{64} << 20;

  explicit FrameReader(std::istream& in, std::size_t maxBody = kMaxBody) : In(in), MaxBody(maxBody) {}

  Frame Next();

 private:
  enum class LineEnd { Complete, TooLong, EndOfInput };
  LineEnd ReadLine(std::string& line);
  bool Skip(std::size_t bytes);

  std::istream& In;
  std::size_t MaxBody;
};

// A body with its header, ready to write.
std::string Framed(std::string_view body);

}  // namespace orlamek::lsp
