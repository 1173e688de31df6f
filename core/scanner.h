// Character sets and the small text helpers shared by the scanner, the loader
// and the registration of built-ins. Positions are 1-based columns, as in the
// interpreter's scan position; a position past the text's end is allowed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlamek {

// A set of 8-bit characters.
class CharSet {
 public:
  constexpr CharSet(std::string_view members) {
    for (char c : members)
      bits_[static_cast<unsigned char>(c) / 64] |= std::uint64_t{1} << (static_cast<unsigned char>(c) % 64);
  }
  constexpr bool Contains(char c) const {
    return (bits_[static_cast<unsigned char>(c) / 64] >> (static_cast<unsigned char>(c) % 64)) & 1;
  }

 private:
  std::uint64_t bits_[4] = {};
};

inline constexpr CharSet kBlanks{"\t "};
inline constexpr CharSet kHeaderDelims{"\t (:;"};
inline constexpr CharSet kWordDelims{"\t (),:;"};

// Advances position over blanks while it is within the text.
void SkipBlanks(std::string_view text, std::uint16_t& position);

// "a".."z" become "A".."Z"; no other character changes.
std::string UpperCase(std::string_view text);

// The next word after blanks, up to (not including) a delimiter or the end.
// A word longer than one character that ends in the character 255 gives that
// character back, so that it starts the next token.
std::string GetWord(std::string_view text, std::uint16_t& position, bool upper, const CharSet& delimiters);

// The lines of a script's bytes as the loader reads them, before each is cut
// to the kMaxLineLength characters it keeps.
inline constexpr std::size_t kMaxLineLength = 255;
std::vector<std::string> UncutScriptLines(std::string bytes);

// The first words of the lines that begin and end a routine, as the loader
// reads them (upper-cased).
bool IsRoutineStart(std::string_view word);
bool IsRoutineEnd(std::string_view word);

}  // namespace orlamek
