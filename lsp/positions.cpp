// The conversions between byte columns and UTF-16 characters, decoding
// UTF-8 strictly: overlong forms, surrogates and code points past U+10FFFF
// are malformed, and every byte of them is a character of its own.
#include "lsp/positions.h"

#include <algorithm>
#include <utility>

namespace orlamek::lsp {
namespace {

// The defaults stand for one byte counted as one unit. DecodeAt returns them for ASCII and for
// malformed input alike, so a scan moves on by at least a byte.
struct Decoded {
  std::size_t Bytes = 1;  // the length of the character in the line
  int Units = 1;          // its UTF-16 code units
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

Decoded DecodeAt(std::string_view line, std::size_t at) {
  const auto lead = static_cast<unsigned char>(line[at]);
  std::size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;
  if (lead < 0x80) return {};
  // C0 and C1 could begin only overlong forms, and F5 and up only code points past the range; both
  // fall to the last branch, as stray continuation bytes do.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, least = 0x10000;
  } else {
    return {};
  }
  if (at + length > line.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(line[at + i]);
    if (!IsContinuation(byte)) return {};
    code = (code << 6) | (byte & 0x3Fu);
  }
  // The lead byte alone lets some bad forms through: E0 80 80 decodes to 0, below its least value
  // 0x800, and F4 90 80 80 to 0x110000.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {length, code >= 0x10000 ? 2 : 1};
}

}  // namespace

int Utf16Units(std::string_view line, std::size_t bytes) {
  int units = 0;
  std::size_t at = 0;
  // A character counts whole once its first byte is inside `bytes`.
  while (at < bytes && at < line.size()) {
    const Decoded character = DecodeAt(line, at);
    at += character.Bytes;
    units += character.Units;
  }
  // The cap keeps the cast to int in range.
  if (bytes > at) units += static_cast<int>(std::min<std::size_t>(bytes - at, 1u << 20));
  return units;
}

std::size_t ByteOffset(std::string_view line, int units) {
  std::size_t at = 0;
  int counted = 0;
  while (at < line.size()) {
    const Decoded character = DecodeAt(line, at);
    // With units = 1 before a two-unit character, 0 + 2 > 1 stops the scan at that character's
    // first byte.
    if (counted + character.Units > units) break;
    counted += character.Units;
    at += character.Bytes;
  }
  return at;
}

LineIndex::LineIndex(std::string text) : Whole(std::move(text)) {
  // There is at least one line, even in an empty text; a text ending in LF has an empty last line.
  Starts.push_back(0);
  for (std::size_t at = 0; at < Whole.size(); ++at)
    if (Whole[at] == '\n') Starts.push_back(at + 1);
}

std::string_view LineIndex::Line(std::size_t n) const {
  if (n >= Starts.size()) return {};
  const std::size_t start = Starts[n];
  std::size_t end = n + 1 < Starts.size() ? Starts[n + 1] - 1 : Whole.size();
  if (end > start && Whole[end - 1] == '\r') --end;
  return std::string_view(Whole).substr(start, end - start);
}

std::size_t LineIndex::Offset(int line, int character) const {
  if (line < 0) return 0;
  if (static_cast<std::size_t>(line) >= Starts.size()) return Whole.size();
  const std::size_t n = static_cast<std::size_t>(line);
  return Starts[n] + ByteOffset(Line(n), std::max(character, 0));
}

}  // namespace orlamek::lsp
