// The editor files made at build time: every keyword, built-in function and
// system procedure the interpreter registers appears as a whole word in both
// the Vim syntax file and the TextMate grammar.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/interpreter.h"

namespace orlamek {
namespace {

std::string ReadEditorFile(const std::string& relative) {
  std::ifstream in(std::string(ORLAMEK_EDITOR_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every word a script may use: keywords, built-ins, system procedures.
std::vector<std::string> RegisteredWords() {
  std::ostringstream out;
  std::istringstream in;
  Interpreter interpreter(out, in);
  interpreter.Init();
  std::vector<std::string> words;
  const auto& keywords = interpreter.Keywords.Index();
  for (int i = 0; i < keywords.Count(); ++i) words.emplace_back(keywords.At(i).Word.View());
  const auto& routines = interpreter.Routines.Index();
  for (int i = 0; i < routines.Count(); ++i) words.emplace_back(routines.At(i).Name.View());
  return words;
}

bool HoldsWord(const std::string& text, const std::string& word) {
  return std::regex_search(text, std::regex("(^|[^A-Za-z0-9_])" + word + "($|[^A-Za-z0-9_])"));
}

TEST(SyntaxFilesTest, EveryRegisteredWordIsHighlighted) {
  const std::string vim = ReadEditorFile("vim/syntax/orlamek.vim");
  const std::string grammar = ReadEditorFile("orlamek.tmLanguage.json");
  ASSERT_FALSE(vim.empty());
  ASSERT_FALSE(grammar.empty());
  const std::vector<std::string> words = RegisteredWords();
  EXPECT_EQ(words.size(), 47u + 27u + 8u);
  for (const std::string& word : words) {
    EXPECT_TRUE(HoldsWord(vim, word)) << word << " is missing from the Vim syntax file";
    EXPECT_TRUE(HoldsWord(grammar, word)) << word << " is missing from the TextMate grammar";
  }
}

}  // namespace
}  // namespace orlamek
