// The checker: a script's errors found without running it, the warnings of
// the checker's own, and what an editor needs to know of the script's names
// (its routines and variables, where each is declared and used).
//
//   orlamek::check::Report report = orlamek::check::Check(text);
//   for (const orlamek::check::Finding& f : report.Findings) ...
//
// An error is one the interpreter would report if that statement ran,
// whatever the values: the very message, line and offset of its report. A
// statement that runs without error in some run of the script never draws
// one. Warnings name what is likely wrong and can be switched off by name.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "orlamek/orlamek.h"

namespace orlamek::check {

enum class Severity { Error, Warning };

// Lines and columns count from 1; columns count bytes of the line.
struct Finding {
  Severity Level = Severity::Error;
  int Line = 0;  // 0 only for a script that could not be read
  // An error's column is the interpreter's report offset (just past what was
  // being examined); a warning's is the first column of what it is about.
  int Column = 0;
  // The columns an editor marks: [StartColumn, EndColumn).
  int StartColumn = 0;
  int EndColumn = 0;
  std::string Message;
  std::string Check;  // a warning's name, such as "unclosed-block"; empty for an error
};

enum class SymbolKind { Procedure, Function, Global, Local, Parameter };

// A routine of the script, or a variable declaration in it (a GLOBAL or
// LOCAL entry, or a parameter). A name declared in several places has one
// symbol per place.
struct Symbol {
  SymbolKind Kind = SymbolKind::Procedure;
  std::string Name;  // upper-cased, as the interpreter knows it
  int Line = 0;      // where the name stands in its declaration or header
  int StartColumn = 0;
  int EndColumn = 0;
  std::string Type;     // a variable's type or a function's result type, "INTEGER"; empty for a procedure
  std::string Detail;   // a routine's header as written; a variable's "NAME: TYPE"
  std::string Routine;  // the routine a local or parameter belongs to; empty otherwise
  // A routine: the lines from its header to its end word (or the last line).
  int FirstLine = 0;
  int LastLine = 0;
  std::vector<std::string> Parameters;  // a routine's, as "NAME: TYPE"
};

// A word of the script that names a script routine, a built-in or system
// procedure, or a variable, where the scanner would read it.
struct Occurrence {
  int Line = 0;
  int StartColumn = 0;
  int EndColumn = 0;
  std::string Name;  // upper-cased
  // The symbols the word may stand for (a variable declared in several
  // places may be any of them); empty for a built-in or system procedure.
  std::vector<int> Symbols;
  bool Declaration = false;  // the word declares the name
};

struct Report {
  std::vector<Finding> Findings;        // by position
  std::vector<Symbol> Symbols;          // by position
  std::vector<Occurrence> Occurrences;  // by position
};

struct Options {
  std::set<std::string> Disabled;  // names of warnings not to give
};

// The script's text, as the interpreter would load it from a file.
ORLAMEK_API Report Check(std::string_view text, const Options& options = {});
// A script file; one that cannot be read draws the interpreter's own error.
ORLAMEK_API Report CheckFile(const std::string& fileName, const Options& options = {});

// The names of the warnings, each with a line saying what it finds.
struct WarningInfo {
  std::string Name;
  std::string Summary;
};
ORLAMEK_API std::vector<WarningInfo> Warnings();

// The built-in functions and system procedures, from the table that
// registers them: the name as a script writes it, its signature
// ("copy(S: STRING, Index: BYTE, Count: BYTE): STRING") and a line of what
// it does.
struct BuiltinInfo {
  std::string Name;
  std::string Signature;
  std::string Summary;
  bool SystemProcedure = false;
};
ORLAMEK_API std::vector<BuiltinInfo> Builtins();
// The reserved words, upper-cased.
ORLAMEK_API std::vector<std::string> Keywords();

}  // namespace orlamek::check
