// The editor files are plain text put together from the word lists; the
// lists come from a freshly initialised interpreter, whose tables are the
// ones the scanner classifies words by.
#include "editor/syntax_files.h"

#include <sstream>

#include "core/interpreter.h"
#include "core/type_keywords.h"

namespace orlamek {
namespace {

// Picks the list by token code and hands back a reference into `words`, so the caller appends
// straight to the set it is building.
std::vector<std::string>& ListFor(ScriptWords& words, int token) {
  switch (token) {
    case tkAND:
    case tkNOT:
    case tkOR:
    case tkXOR:
    case tkPOWER: return words.Operators;
    case tkTRUE:
    case tkFALSE: return words.Constants;
    // ARRAY needs a case of its own: TypeKeywordCode answers vtNone for it, so the default would
    // file it under Statements.
    case tkARRAY: return words.Types;
    // tkREAL maps to vtReal and goes to Types, while tkWHILE maps to vtNone and goes to
    // Statements. A keyword added to the table without a case here also ends up in Statements.
    default: return TypeKeywordCode(token) != vtNone ? words.Types : words.Statements;
  }
}

// The separator goes in only once the text holds something, so none leads or trails: AND and OR
// with "|" give "AND|OR", and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& list, const char* separator) {
  std::string text;
  for (const std::string& word : list) {
    if (!text.empty()) text += separator;
    text += word;
  }
  return text;
}

}  // namespace

ScriptWords CollectScriptWords() {
  // No script is run, so string streams stand in for the console. Declared before the interpreter,
  // they are destroyed after it.
  std::ostringstream out;
  std::istringstream in;
  Interpreter interpreter(out, in);
  // Must come before the tables are read below, since the word lists are taken from what they hold
  // after initialisation.
  interpreter.Init();
  ScriptWords words;
  const auto& keywords = interpreter.Keywords.Index();
  for (int i = 0; i < keywords.Count(); ++i)
    ListFor(words, keywords.At(i).TokenCode).emplace_back(keywords.At(i).Word.View());
  const auto& routines = interpreter.Routines.Index();
  for (int i = 0; i < routines.Count(); ++i) {
    const RoutineRec& routine = routines.At(i);
    // Routines of any other kind are left out of both lists.
    if (routine.RoutineKind == kBuiltinFunction) words.Builtins.emplace_back(routine.Name.View());
    if (routine.RoutineKind == kSystemProcedure) words.SystemProcedures.emplace_back(routine.Name.View());
  }
  // The lists own their strings, so they stay valid after the interpreter and its tables are gone.
  return words;
}

std::string VimSyntax(const ScriptWords& words) {
  std::ostringstream vim;
  // The skip patterns step over a doubled quote, so 'it''s' stays one string. In the number
  // pattern \= means optional: 12, 12. and 12.5e-3 each match whole.
  vim << "\" Vim syntax file for ORLAMEK scripts (*.olk), made from the interpreter's tables.\n"
      << "if exists(\"b:current_syntax\")\n  finish\nendif\n\n"
      << "syntax case ignore\n"
      << "syntax keyword olkStatement " << Joined(words.Statements, " ") << "\n"
      << "syntax keyword olkType " << Joined(words.Types, " ") << "\n"
      << "syntax keyword olkOperator " << Joined(words.Operators, " ") << "\n"
      << "syntax keyword olkBoolean " << Joined(words.Constants, " ") << "\n"
      << "syntax keyword olkBuiltin " << Joined(words.Builtins, " ") << "\n"
      << "syntax keyword olkSystemProcedure " << Joined(words.SystemProcedures, " ") << "\n"
      << "syntax region olkComment start=\"{\" end=\"}\"\n"
      << "syntax region olkString start=\"'\" skip=\"''\" end=\"'\" oneline\n"
      << "syntax region olkString start=+\"+ skip=+\"\"+ end=+\"+ oneline\n"
      << "syntax match olkNumber \"\\<\\d\\+\\(\\.\\d*\\)\\=\\([eE][+-]\\=\\d\\+\\)\\=\"\n\n"
      << "highlight default link olkStatement Statement\n"
      << "highlight default link olkType Type\n"
      << "highlight default link olkOperator Operator\n"
      << "highlight default link olkBoolean Boolean\n"
      << "highlight default link olkBuiltin Function\n"
      << "highlight default link olkSystemProcedure Function\n"
      << "highlight default link olkComment Comment\n"
      << "highlight default link olkString String\n"
      << "highlight default link olkNumber Number\n\n"
      << "let b:current_syntax = \"orlamek\"\n";
  return vim.str();
}

// The type set here must equal the base name of the syntax file, orlamek.vim, because Vim finds
// the syntax by that name.
std::string VimFileTypeDetection() { return "autocmd BufRead,BufNewFile *.olk setfiletype orlamek\n"; }

namespace {

// A TextMate rule matching any of the words, in any letter case.
std::string WordRule(const char* scope, const std::vector<std::string>& list) {
  // Backslashes are halved twice, by C++ and then by JSON, so four here reach the regex as one:
  // BYTE and REAL give \b(BYTE|REAL)\b. Words go in unescaped and so must hold no regex or JSON
  // special characters.
  return std::string("{ \"name\": \"") + scope + ".orlamek\", \"match\": \"(?i)\\\\b(" + Joined(list, "|") +
         ")\\\\b\" }";
}

}  // namespace

std::string TextMateGrammar(const ScriptWords& words) {
  std::ostringstream json;
  // Where two rules match at the same place the earlier one wins. A string ends at a quote not
  // followed by another; in 'it''s' the inner pattern consumes the pair and the last quote closes.
  // Two-character operators precede the single ones so that <= is taken whole. The last rule has
  // no comma after it, as JSON requires.
  json
      << "{\n"
      << "  \"name\": \"ORLAMEK\",\n"
      << "  \"scopeName\": \"source.orlamek\",\n"
      << "  \"fileTypes\": [\"olk\"],\n"
      << "  \"patterns\": [\n"
      << "    { \"name\": \"comment.block.orlamek\", \"begin\": \"\\\\{\", \"end\": \"\\\\}\" },\n"
      << "    { \"name\": \"string.quoted.single.orlamek\", \"begin\": \"'\", \"end\": \"'(?!')\",\n"
      << "      \"patterns\": [{ \"name\": \"constant.character.escape.orlamek\", \"match\": \"''\" }] },\n"
      << "    { \"name\": \"string.quoted.double.orlamek\", \"begin\": \"\\\"\", \"end\": \"\\\"(?!\\\")\",\n"
      << "      \"patterns\": [{ \"name\": \"constant.character.escape.orlamek\", \"match\": \"\\\"\\\"\" }] "
         "},\n"
      << "    { \"name\": \"constant.numeric.orlamek\", \"match\": "
         "\"\\\\b\\\\d+(\\\\.\\\\d*)?([eE][+-]?\\\\d+)?\" },\n"
      << "    " << WordRule("keyword.control", words.Statements) << ",\n"
      << "    " << WordRule("storage.type", words.Types) << ",\n"
      << "    " << WordRule("keyword.operator.word", words.Operators) << ",\n"
      << "    " << WordRule("constant.language", words.Constants) << ",\n"
      << "    " << WordRule("support.function.builtin", words.Builtins) << ",\n"
      << "    " << WordRule("support.function.system", words.SystemProcedures) << ",\n"
      << "    { \"name\": \"keyword.operator.orlamek\", \"match\": \":=|<>|<=|>=|[-+*/%=<>]\" }\n"
      << "  ]\n"
      << "}\n";
  return json.str();
}

}  // namespace orlamek
