// The checker's warnings, and the errors the shape of a routine's blocks
// makes certain: a loop's end word in a routine that starts no loop of its
// kind before it, and a CONTINUE in one that starts no loop at all, fail
// whenever they run, since a routine sees only the loops it started itself.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/checker.h"
#include "core/messages.h"
#include "core/scanner.h"

namespace orlamek::check {
namespace {

struct WarningKind {
  const char* Name;
  const char* Summary;
};

constexpr WarningKind kWarnings[] = {
    {"unclosed-block",
     "a block that is never closed: IF without ENDIF, WHILE without WEND, FOR without ENDFOR, REPEAT without "
     "UNTIL, a routine without its end word"},
    {"long-line", "a line longer than 255 characters, whose rest the interpreter ignores"},
    {"name-length", "two names that differ only after their 30th character, which makes them one name"},
    {"unused-variable", "a variable declared and never used"},
    {"unread-variable", "a variable assigned and never read"},
    {"unreachable-code", "a statement after RETURN or CONTINUE in the same block, which can never run"},
    {"unused-routine", "a routine that is never called"},
    {"empty-for", "a FOR whose start, limit and step never let its body run"},
};

// Where a line's first word begins.
Place FirstWordOf(const Checker& checker, std::uint32_t line) {
  const std::string_view text = checker.In.TextOfLine(line);
  std::uint16_t position = 1;
  SkipBlanks(text, position);
  return Place{line, position};
}

struct OpenBlock {
  int Kind = 0;
  Place Start;
  std::size_t Length = 0;  // of the word that opens it
};

const char* Unclosed(int kind) {
  switch (kind) {
    case tkIF: return "IF without ENDIF";
    case tkWHILE: return "WHILE without WEND";
    case tkFOR: return "FOR without ENDFOR";
    default: return "REPEAT without UNTIL";
  }
}

// The routine's blocks, opened and closed in text order. While every block
// so far closed where it opened, the loops a statement runs in are the ones
// open around it, so a loop's end word with no loop of its kind innermost,
// or a CONTINUE with none open, fails whenever it runs. Once blocks cross,
// the run may take other ways than the text's nesting, and only the
// warnings go on.
void CheckBlocks(Checker& checker, const Routine& routine) {
  std::vector<OpenBlock> open;
  bool nested = true;
  const auto warn = [&checker](const OpenBlock& block) {
    checker.AddWarning("unclosed-block", block.Start, block.Length, Unclosed(block.Kind));
  };
  // The index of the innermost open block of these kinds, or -1.
  const auto innermost = [&open](bool (*of)(int kind)) {
    for (std::size_t i = open.size(); i-- > 0;)
      if (of(open[i].Kind)) return static_cast<int>(i);
    return -1;
  };
  const auto isIf = [](int kind) { return kind == tkIF; };
  const auto isLoop = [](int kind) { return kind != tkIF; };
  // Closes the block at `index` and, with warnings, those opened inside it.
  const auto closeAt = [&](int index) {
    for (std::size_t j = open.size(); j-- > static_cast<std::size_t>(index) + 1;) {
      warn(open[j]);
      nested = false;
    }
    open.resize(static_cast<std::size_t>(index));
  };
  const auto closeLoop = [&](const Statement& statement, int kind, const char* message) {
    const int loop = innermost(isLoop);
    const bool matches = loop >= 0 && open[static_cast<std::size_t>(loop)].Kind == kind;
    if (nested && !matches && !statement.Unreached)
      checker.AddErrorAt(message, statement.FirstEnd, statement);
    if (matches)
      closeAt(loop);
    else
      nested = false;
  };
  for (const Statement& statement : routine.Statements) {
    switch (statement.Kind) {
      case tkIF:
      case tkWHILE:
      case tkFOR:
      case tkREPEAT:
        open.push_back({statement.Kind, statement.Start, statement.FirstEnd.Column - statement.Start.Column});
        break;
      case tkELSE:
        if (!open.empty() && open.back().Kind != tkIF) nested = false;
        break;
      case tkENDIF: {
        const int index = innermost(isIf);
        if (index >= 0) closeAt(index);  // an ENDIF with no IF open is passed over
        break;
      }
      case tkWEND: closeLoop(statement, tkWHILE, msg::kLastWasNotWhile); break;
      case tkENDFOR: closeLoop(statement, tkFOR, msg::kLastWasNotFor); break;
      case tkUNTIL: closeLoop(statement, tkREPEAT, msg::kLastWasNotRepeat); break;
      case tkCONTINUE:
        if (nested && innermost(isLoop) < 0 && !statement.Unreached)
          checker.AddErrorAt(msg::kContinueWithoutLoop, statement.FirstEnd, statement);
        break;
      default: break;
    }
    // After it, what the blocks look like is not known for certain.
    if (statement.ResumedAfter) return;
  }
  for (const OpenBlock& block : open) warn(block);
  if (!routine.EndWord) {
    const Place at = FirstWordOf(checker, routine.FirstLine);
    checker.AddWarning(
        "unclosed-block", at, routine.Function ? 8 : 9,
        (routine.Function ? "FUNCTION " : "PROCEDURE ") + routine.Name + " without an end word");
  }
}

bool EndsBlock(int kind) {
  return kind == tkELSE || kind == tkENDIF || kind == tkWEND || kind == tkENDFOR || kind == tkUNTIL ||
         kind == tkENDPROC;
}

// After RETURN or CONTINUE, the rest of the block up to the word that ends
// it never runs: one warning, at its first statement.
void CheckReachability(Checker& checker, const Routine& routine) {
  const Statement* leaving = nullptr;
  for (const Statement& statement : routine.Statements) {
    if (leaving != nullptr && !EndsBlock(statement.Kind) && statement.Kind != tkSemicolon) {
      checker.AddWarning("unreachable-code", statement.Start, 1,
                         std::string("statement can never run: it follows ") +
                             (leaving->Kind == tkRETURN ? "RETURN" : "CONTINUE") + " on line " +
                             std::to_string(leaving->Start.Line));
      leaving = nullptr;
    }
    if (EndsBlock(statement.Kind)) leaving = nullptr;
    if (statement.Read && (statement.Kind == tkRETURN || statement.Kind == tkCONTINUE)) leaving = &statement;
  }
}

void CheckForBounds(Checker& checker, const Routine& routine) {
  for (const Statement& statement : routine.Statements) {
    if (!statement.For) continue;
    const ForBounds& b = *statement.For;
    if (NeverRuns(b))
      checker.AddWarning("empty-for", statement.Start, 3,
                         b.Step > 0 ? "FOR never runs its body: its start is above its limit"
                                    : "FOR never runs its body: its start is below its limit");
  }
}

struct Uses {
  int Reads = 0;
  int Writes = 0;
};

void WarnUse(Checker& checker, const std::string& name, Place at, std::size_t length, const Uses& uses) {
  if (uses.Reads + uses.Writes == 0)
    checker.AddWarning("unused-variable", at, length, "variable " + name + " is declared but never used");
  else if (uses.Reads == 0)
    checker.AddWarning("unread-variable", at, length, "variable " + name + " is assigned but never read");
}

Place StartOf(Place end, const std::string& name) {
  return Place{end.Line,
               end.Column - static_cast<std::uint32_t>(std::min<std::size_t>(name.size(), end.Column))};
}

// Every use of a variable's name in a routine's words, by the name: the
// words that declare it are no use, the words only stored into are writes.
void CountUses(const Routine& routine, int kind, std::map<std::string, Uses>& uses) {
  std::set<std::uint64_t> declaring;
  for (const Declaration& declaration : routine.Declarations) declaring.insert(PlaceKey(declaration.End));
  for (const Word& word : routine.Occurrences) {
    if (word.Kind != kind || declaring.count(PlaceKey(word.End)) != 0) continue;
    Uses& use = uses[word.Name];
    if (routine.Writes.count(PlaceKey(word.End)) != 0)
      ++use.Writes;
    else
      ++use.Reads;
  }
}

// Locals are used in their routine's words, globals in every routine's.
void CheckVariables(Checker& checker) {
  std::map<std::string, Place> globals;  // each global name at its first declaration
  std::map<std::string, Uses> globalUses;
  for (const Routine& routine : checker.Routines) {
    std::map<std::string, Place> locals;
    for (const Declaration& declaration : routine.Declarations) {
      std::map<std::string, Place>& into = declaration.Global ? globals : locals;
      into.emplace(declaration.Name, declaration.End);
    }
    for (const Variable& parameter : routine.Parameters) locals.erase(parameter.Name);
    std::map<std::string, Uses> uses;
    CountUses(routine, tkLocalVar, uses);
    for (const auto& [name, end] : locals)
      WarnUse(checker, name, StartOf(end, name), name.size(), uses[name]);
    CountUses(routine, tkGlobalVar, globalUses);
  }
  for (const auto& [name, end] : globals)
    WarnUse(checker, name, StartOf(end, name), name.size(), globalUses[name]);
}

// A routine is called when another routine's body names it.
void CheckCalls(Checker& checker) {
  std::map<std::string, std::set<const Routine*>> callers;
  for (const Routine& routine : checker.Routines)
    for (const Word& word : routine.Occurrences)
      if (!word.InHeader && word.Kind == tkRoutineName) callers[word.Name].insert(&routine);
  for (const Routine& routine : checker.Routines) {
    if (!routine.Live || routine.Name == "MAIN") continue;
    const auto named = callers.find(routine.Name);
    if (named != callers.end() && (named->second.size() > 1 || named->second.count(&routine) == 0)) continue;
    Place at = FirstWordOf(checker, routine.FirstLine);
    for (const Word& word : routine.Occurrences)
      if (word.InHeader && word.Name == routine.Name) {
        at = word.Start;
        break;
      }
    checker.AddWarning("unused-routine", at, routine.Name.size(),
                       "routine " + routine.Name + " is never called");
  }
}

// Words of more than 30 characters that agree in their first 30.
void CheckNameLengths(Checker& checker) {
  std::map<std::string, std::string> first;  // by the 30 characters that count: the spelling seen first
  std::map<std::string, bool> warned;
  for (const Routine& routine : checker.Routines) {
    for (const Word& word : routine.Occurrences) {
      if (word.Spelling.size() <= 30) continue;
      const auto [seen, added] = first.emplace(word.Name, word.Spelling);
      if (added || seen->second == word.Spelling || warned[word.Spelling]) continue;
      warned[word.Spelling] = true;
      checker.AddWarning("name-length", word.Start, word.Spelling.size(),
                         word.Spelling + " and " + seen->second +
                             " are one name: only the first 30 characters of a name count");
    }
  }
}

void CheckLineLengths(Checker& checker) {
  const std::vector<std::string> lines = UncutScriptLines(checker.Text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].size() <= kMaxLineLength) continue;
    checker.AddWarning("long-line", Place{static_cast<std::uint32_t>(i + 1), kMaxLineLength + 1},
                       lines[i].size() - kMaxLineLength,
                       "line is longer than 255 characters: the interpreter ignores the rest");
  }
}

}  // namespace

void GiveWarnings(Checker& checker) {
  for (const Routine& routine : checker.Routines) {
    if (!routine.Live || routine.Unfinished) continue;
    CheckBlocks(checker, routine);
    if (routine.Resynchronised) continue;
    CheckReachability(checker, routine);
    CheckForBounds(checker, routine);
  }
  CheckVariables(checker);
  CheckCalls(checker);
  CheckNameLengths(checker);
  CheckLineLengths(checker);
}

std::vector<WarningInfo> Warnings() {
  std::vector<WarningInfo> all;
  for (const WarningKind& kind : kWarnings) all.push_back({kind.Name, kind.Summary});
  return all;
}

}  // namespace orlamek::check
