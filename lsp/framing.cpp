// Reading and writing frames. Header names are matched without regard to
// case; only Content-Length is read (Content-Type is UTF-8 JSON whatever it
// says). A header line ended by a bare LF is accepted too. A frame with a
// malformed header but a readable length is passed over whole, so the next
// frame is read as it was sent.
#include "lsp/framing.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace orlamek::lsp {
namespace {

constexpr std::size_t kMaxHeaderLine = 1024;
constexpr int kMaxHeaderLines = 64;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Decimal digits only; nullopt for anything else, SIZE_MAX past the range.
std::optional<std::size_t> Length(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::size_t>(c - '0');
    if (value > (SIZE_MAX - digit) / 10) return SIZE_MAX;
    value = value * 10 + digit;
  }
  return value;
}

// Where the colon of a Content-Length header stands in a line, or npos. The
// name may follow other bytes: what is left of a body shorter than its
// header said runs into the next header, which is read all the same.
std::size_t LengthColon(std::string_view line) {
  constexpr std::string_view kName = "content-length";
  std::string lower(line);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::size_t name = lower.rfind(kName);
  if (name == std::string::npos) return std::string::npos;
  std::size_t at = name + kName.size();
  while (at < lower.size() && (lower[at] == ' ' || lower[at] == '\t')) ++at;
  return at < lower.size() && lower[at] == ':' ? at : std::string::npos;
}

}  // namespace

FrameReader::LineEnd FrameReader::ReadLine(std::string& line) {
  line.clear();
  bool tooLong = false;
  for (;;) {
    const int c = In.get();
    if (c == std::char_traits<char>::eof()) return LineEnd::EndOfInput;
    if (c == '\n') break;
    if (line.size() < kMaxHeaderLine)
      line.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return tooLong ? LineEnd::TooLong : LineEnd::Complete;
}

bool FrameReader::Skip(std::size_t bytes) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  while (bytes > 0) {
    const std::size_t step = std::min(bytes, kChunk);
    In.ignore(static_cast<std::streamsize>(step));
    if (static_cast<std::size_t>(In.gcount()) != step) return false;
    bytes -= step;
  }
  return true;
}

Frame FrameReader::Next() {
  std::optional<std::size_t> length;
  std::string problem;
  const auto note = [&problem](std::string text) {
    if (problem.empty()) problem = std::move(text);
  };
  std::string line;
  int lines = 0;
  for (;;) {
    const LineEnd end = ReadLine(line);
    if (end == LineEnd::EndOfInput) {
      if (lines == 0 && line.empty()) return {};
      return {Frame::Kind::End, {}, "the input ended inside a header"};
    }
    if (line.empty()) {
      if (lines == 0) continue;  // blank lines between messages
      break;
    }
    ++lines;
    if (end == LineEnd::TooLong) {
      note("a header line is too long");
      continue;
    }
    if (lines > kMaxHeaderLines) {
      note("too many header lines");
      continue;
    }
    const std::size_t colon = LengthColon(line);
    if (colon == std::string::npos) {
      if (line.find(':') == std::string::npos) note("a header line without a colon: " + line);
      continue;
    }
    const std::optional<std::size_t> value = Length(Trimmed(std::string_view(line).substr(colon + 1)));
    if (!value || (length && *length != *value))
      note("a bad Content-Length: " + line);
    else
      length = value;
  }
  if (!length) return {Frame::Kind::Error, {}, problem.empty() ? "no Content-Length header" : problem};
  // The body's extent is known: an unreadable frame is passed over whole.
  if (problem.empty() && *length > MaxBody)
    problem = "a body of " + std::to_string(*length) + " bytes, more than " + std::to_string(MaxBody);
  if (!problem.empty()) {
    if (!Skip(*length)) return {Frame::Kind::End, {}, "the input ended inside a body"};
    return {Frame::Kind::Error, {}, problem};
  }
  Frame frame{Frame::Kind::Message, std::string(*length, '\0'), {}};
  In.read(frame.Body.data(), static_cast<std::streamsize>(*length));
  if (static_cast<std::size_t>(In.gcount()) != *length)
    return {Frame::Kind::End, {}, "the input ended inside a body"};
  return frame;
}

std::string Framed(std::string_view body) {
  std::string text = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  text.append(body);
  return text;
}

}  // namespace orlamek::lsp
