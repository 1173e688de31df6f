// The checker's reading of one script: what it learns of every routine (its
// words, statements and declarations) while it looks for errors, which the
// warnings and the index of names are then made from.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "compile/compiler.h"
#include "core/interpreter.h"
#include "orlamek/check.h"

namespace orlamek::check {

// A position as the interpreter counts it: line and column from 1.
struct Place {
  std::uint32_t Line = 0;
  std::uint32_t Column = 0;
};
inline std::uint64_t PlaceKey(Place at) { return (static_cast<std::uint64_t>(at.Line) << 32) | at.Column; }

struct Variable {
  std::string Name;
  int Type = 0;
};

// A word as the scanner classified it in its routine's scope.
struct Word {
  int Kind = 0;          // tkRoutineName, tkLocalVar, tkGlobalVar or tkIdent
  std::string Name;      // as tables know it: upper-cased, 30 characters at most
  std::string Spelling;  // upper-cased, whole
  Place Start;
  Place End;  // just past it
  bool InHeader = false;
};

// A FOR whose start, limit and step are the same in every run.
struct ForBounds {
  double Start = 0;
  double Limit = 0;
  double Step = 0;
};
// A positive step runs the body while the variable is at most the limit, any
// other while it is at least the limit.
inline bool NeverRuns(const ForBounds& b) { return b.Step > 0 ? b.Start > b.Limit : b.Start < b.Limit; }

struct Statement {
  int Kind = 0;               // its first token
  Place Start;                // where its first token begins
  Place FirstEnd;             // just past its first token
  Place End;                  // where its reading ended
  bool Read = false;          // read to its end without an error
  bool Unreached = false;     // it follows RETURN, CONTINUE or an end word in its block
  int Error = -1;             // the index of its error among the findings
  bool ResumedAfter = false;  // the first whose error made the reading go on at the next line
  compiled::RoutineForm Form = compiled::RoutineForm::kCall;
  std::optional<ForBounds> For;
};

// One entry of a GLOBAL or LOCAL block.
struct Declaration {
  std::string Name;
  int Type = 0;
  bool Global = false;
  Place End;  // just past the name
};

struct Routine {
  std::string Name;
  std::uint32_t FirstLine = 0;  // its header's line
  std::uint32_t LastLine = 0;   // its end word's line, or the text's last
  bool EndWord = false;
  bool Function = false;
  bool Live = false;  // the definition calls run: no later one replaces it
  std::optional<compiled::CompileAbandoned> HeaderError;
  Place Body;  // where the body begins, once the header is read
  int ResultType = 0;
  std::vector<Variable> Parameters;
  std::vector<Word> Occurrences;
  std::vector<Statement> Statements;
  std::vector<Declaration> Declarations;
  std::set<std::uint64_t> Writes;  // the ends of words that are only stored into
  std::set<std::string> Calls;     // the routines named by its statements that can run
  bool Unfinished = false;         // its statements were not all read
  // After an error the reading went on at the next line: what its blocks
  // look like is not known for certain.
  bool Resynchronised = false;
};

// What declarations some run may have made, and with which types.
struct Declared {
  std::map<std::string, std::set<int>> Globals;
  std::map<std::string, std::map<std::string, std::set<int>>> Locals;  // by routine
  void Add(bool global, const std::string& routine, const std::string& name, int type) {
    (global ? Globals[name] : Locals[routine][name]).insert(type);
  }
};

class Checker {
 public:
  Checker(std::string_view text, const Options& options);
  ~Checker();
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  Report Run();

  // What the warnings and the index read.
  std::string Text;
  Options Chosen;
  std::vector<Routine> Routines;
  std::ostringstream Discarded;
  std::istringstream NoInput;
  Interpreter In;
  void AddWarning(std::string check, Place at, std::size_t length, std::string message);
  void AddErrorAt(std::string message, Place at);
  // An error the statement meets before it reads anything more: it takes
  // the place of the statement's own error, if it has one.
  void AddErrorAt(std::string message, Place at, const Statement& statement);

 private:
  static constexpr std::int16_t kBodyLevel = 1;  // the level a routine's locals are read at

  bool Load();
  void FindRoutines();
  void ParseHeaders();
  void ReadBodies();
  bool IsNamedElsewhere(const Routine& routine) const;
  void UseScopeOf(const Routine& routine);
  void Retype(std::int16_t level, const std::string& name, int type);
  void ScanWords(Routine& routine, Declared* blocks);
  void ReadStatements(Routine& routine, Declared& found);
  void ReadBlock(const Routine& routine, Place start, Declared& found);
  void ClassifyVariables(Routine& routine);
  // The word that ended a passage over a part no run runs, or 0.
  // `truth`: an IF's or WHILE's condition where it is the same in every run.
  int PassOverDeadParts(Routine& routine, std::optional<bool> truth, bool elseNeverRuns);
  int PassOver(Routine& routine, const TokenSet& stop, const TokenSet& open, const TokenSet& close,
               const char* missing);
  void Resynchronise(int kind, std::uint32_t errorLine);
  bool FailsInEveryTyping(const Routine& routine, Place start, Place from,
                          const compiled::CompileAbandoned& report,
                          const compiled::DeclaredForCertain& declared);
  void Note(Routine& routine, Statement& statement, const compiled::Fragment& fragment, Declared& found);
  std::optional<ForBounds> ConstantFor(const compiled::Fragment& f) const;
  void AddError(const compiled::CompileAbandoned& report, Place at);
  void MarkToken(Finding& finding) const;
  Report Finish();

  Declared Scope;
  bool MainCalled = false;
  // The names whose type this routine's runs may differ in, with the types.
  std::map<std::string, std::set<int>> Ambiguous;
  std::vector<Finding> Findings;
};

// The warnings, from what the reading learnt.
void GiveWarnings(Checker& checker);
// The report's symbols and occurrences.
void IndexNames(const Checker& checker, Report& report);

}  // namespace orlamek::check
