// Editor support: a Vim syntax file and a TextMate grammar for scripts,
// made from the interpreter's own tables (its keywords, built-in functions
// and system procedures), so that an editor highlights exactly the words the
// scanner knows.
#pragma once

#include <string>
#include <vector>

namespace orlamek {

// The words of the language in upper case, each list in table order.
struct ScriptWords {
  std::vector<std::string> Statements;  // every keyword not listed below
  std::vector<std::string> Types;
  std::vector<std::string> Operators;  // the word operators: AND, NOT, OR, XOR, POWER
  std::vector<std::string> Constants;  // TRUE, FALSE
  std::vector<std::string> Builtins;
  std::vector<std::string> SystemProcedures;
};

ScriptWords CollectScriptWords();
std::string VimSyntax(const ScriptWords& words);
std::string VimFileTypeDetection();
std::string TextMateGrammar(const ScriptWords& words);

}  // namespace orlamek
