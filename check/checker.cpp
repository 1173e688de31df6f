// The checker. The script is loaded by the interpreter itself, every live
// routine's header is parsed by the interpreter's own header reader, and
// every statement of every routine body, run or not, in every branch, is
// read by the compiler's statement reader in its checking form, with the
// words classified against a scope made from the script's declarations.
// What the text would report there is an error, with the report's very
// message and position; the shape of the blocks and the uses of the names
// give the warnings.
//
// Declarations take effect when they run, so the scope is what some run
// could have declared: every GLOBAL entry anywhere, and a routine's own
// parameters and LOCAL entries. A statement that names a variable declared
// with different types is read with each of them, and its error stands only
// where every reading fails alike.
#include "check/checker.h"

#include <algorithm>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>
#include <utility>

#include "base/file_bytes.h"
#include "base/run_end.h"
#include "compile/compiler.h"
#include "core/interpreter.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "core/statement_runner.h"
#include "expr/relations.h"
#include "values/type_codes.h"
#include "values/var_storage.h"

namespace orlamek::check {
namespace {

using compiled::CompileAbandoned;
using compiled::Fragment;

// The checker's runner: nothing runs, and a script error the interpreter
// reports anywhere (the loader, a header, the scanner) becomes the error of
// what is being read.
class ReadingOnly final : public StatementRunner {
 public:
  explicit ReadingOnly(Interpreter& interpreter) : In(interpreter) {}
  int RunStatement() override { return In.LiteralStatement(); }
  void BeforeErrorReport(std::string_view message) override {
    throw CompileAbandoned{std::string(message), In.LineNo, In.Column};
  }

 private:
  Interpreter& In;
};

bool Before(const Place& a, const Place& b) {
  return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
}

bool IsScannerError(std::string_view message) {
  return message == msg::kStringNotTerminated || message == msg::kImproperPoint ||
         message == msg::kMultipleE || message == msg::kRemarkNotClosed;
}

// Which statements a run can reach, by the blocks: after RETURN, CONTINUE
// or an end word, nothing more of the block runs, up to its ELSE or the word
// that closes it; at the body's own level, nothing more at all. An IF whose
// condition is the same in every run, left in the part that always runs, is
// left whenever it runs.
class Reach {
 public:
  // Whether a statement of this kind, next in the text, can run.
  bool Reaches(int kind) {
    switch (kind) {
      case tkENDIF:
      case tkWEND:
      case tkENDFOR:
      case tkUNTIL: Close(); break;
      case tkELSE:
        if (!Open.empty() && Open.back().If) {
          Open.back().InElse = true;
          if (Depth() == LeftAt) LeftAt = kReached;
        }
        break;
      default: break;
    }
    const bool reached = LeftAt == kReached;
    if (kind == tkIF || kind == tkWHILE || kind == tkFOR || kind == tkREPEAT)
      Open.push_back(Block{kind == tkIF});
    return reached;
  }
  // The IF just read holds or fails in every run.
  void Constant(bool holds) {
    if (!Open.empty() && Open.back().If) Open.back().Runs = holds ? Part::kThen : Part::kElse;
  }
  // Inside an IF whose ELSE part no run runs.
  bool ElseNeverRuns() const { return !Open.empty() && Open.back().If && Open.back().Runs == Part::kThen; }
  // At the body's own level, reached: a statement here runs whenever the
  // routine runs on to it.
  bool AtTop() const { return Open.empty() && LeftAt == kReached; }
  void After(int kind) {
    if ((kind != tkRETURN && kind != tkCONTINUE && kind != tkENDPROC) || LeftAt != kReached) return;
    LeftAt = Depth();
    if (!Open.empty() && Open.back().If &&
        Open.back().Runs == (Open.back().InElse ? Part::kElse : Part::kThen))
      Open.back().Leaves = true;
  }

 private:
  enum class Part { kEither, kThen, kElse };
  struct Block {
    bool If = false;
    bool InElse = false;
    Part Runs = Part::kEither;  // an IF's part that every run runs
    bool Leaves = false;        // that part is left
  };
  static constexpr int kReached = -1;
  int Depth() const { return static_cast<int>(Open.size()); }
  void Close() {
    if (Open.empty()) return;
    const bool leaves = Open.back().Leaves;
    Open.pop_back();
    if (Depth() < LeftAt) LeftAt = kReached;
    if (leaves && LeftAt == kReached) LeftAt = Depth();
  }
  std::vector<Block> Open;
  int LeftAt = kReached;  // the depth of the block left, while its rest is passed
};

// A number the node gives whatever runs: a literal, signed or not.
std::optional<double> ConstantOf(const Fragment& f, std::int32_t index) {
  if (index < 0) return std::nullopt;
  const compiled::Node& node = f.Nodes[static_cast<std::size_t>(index)];
  if (node.Kind == compiled::Op::kNumConst) return node.Constant;
  if (node.Kind == compiled::Op::kNeg) {
    const std::optional<double> inner = ConstantOf(f, node.A);
    if (inner) return -*inner;
  }
  return std::nullopt;
}

// What storing a number into a variable of the type leaves there (an
// integer type keeps it truncated, in its width); none where the store stops
// the run.
std::optional<double> StoredNumber(int type, double value) {
  const OwnedStorage storage(type);
  try {
    StoreNumber(type, storage.Get(), Real::OfDouble(value));
  } catch (const RunEnd&) {
    return std::nullopt;
  }
  return ReadNumber(type, storage.Get()).ToDouble();
}

// A condition's truth whatever runs: TRUE, FALSE, comparisons of numbers
// written out, and what NOT, AND, OR, XOR, "=" and "<>" make of those.
std::optional<bool> TruthOf(const Fragment& f, std::int32_t index) {
  if (index < 0) return std::nullopt;
  const compiled::Node& node = f.Nodes[static_cast<std::size_t>(index)];
  using compiled::Op;
  switch (node.Kind) {
    case Op::kBoolConst: return node.Truth;
    case Op::kNot: {
      const std::optional<bool> inner = TruthOf(f, node.A);
      return inner ? std::optional<bool>(!*inner) : std::nullopt;
    }
    case Op::kAnd:
    case Op::kOr:
    case Op::kXor:
    case Op::kSame:
    case Op::kDiffer: {
      const std::optional<bool> a = TruthOf(f, node.A);
      const std::optional<bool> b = TruthOf(f, node.B);
      if (!a || !b) return std::nullopt;
      switch (node.Kind) {
        case Op::kAnd: return *a && *b;
        case Op::kOr: return *a || *b;
        case Op::kSame: return *a == *b;
        default: return *a != *b;
      }
    }
    case Op::kNumRel: {
      const std::optional<double> a = ConstantOf(f, node.A);
      const std::optional<double> b = ConstantOf(f, node.B);
      if (!a || !b) return std::nullopt;
      return Holds(node.Relation, *a < *b ? -1 : *b < *a ? 1 : 0);
    }
    case Op::kStrRel: {
      const compiled::Node& a = f.Nodes[static_cast<std::size_t>(node.A)];
      const compiled::Node& b = f.Nodes[static_cast<std::size_t>(node.B)];
      if (a.Kind != Op::kStrConst || b.Kind != Op::kStrConst) return std::nullopt;
      const int order = std::string_view(a.Text).compare(b.Text);
      return Holds(node.Relation, order < 0 ? -1 : order > 0 ? 1 : 0);
    }
    default: return std::nullopt;
  }
}

}  // namespace

Checker::Checker(std::string_view text, const Options& options)
    : Text(text), Chosen(options), In(Discarded, NoInput) {
  In.Conventions.ScriptText = &Text;
  In.InstallRunner(std::make_unique<ReadingOnly>(In));
  In.Init();
}

Checker::~Checker() = default;

// A run-time stop while reading (a table filled up by the script's lines or
// names) ends the checking with what was found so far: the interpreter
// stops there too.
Report Checker::Run() {
  try {
    if (!Load()) return Finish();
    FindRoutines();
    ParseHeaders();
    ReadBodies();
    GiveWarnings(*this);
    // Without MAIN nothing runs: that is the one error.
    if (!In.Routines.FindRoutine("MAIN") || In.Routines.Rec->RoutineKind != kScriptRoutine) {
      std::erase_if(Findings, [](const Finding& f) { return f.Level == Severity::Error; });
      const std::string message = std::string(msg::kProcedurePrefix) + "MAIN" + msg::kNotDefinedSuffix;
      AddErrorAt(message, Place{In.LineCount, 0});
    }
  } catch (const RunEnd&) {
    Routines.clear();
  }
  return Finish();
}

// The interpreter's own load: its first error is the only one that can
// ever be reported, since nothing runs after it.
bool Checker::Load() {
  try {
    In.LoadFile("");
  } catch (const CompileAbandoned& report) {
    AddError(report, Place{report.Line, report.Column});
    return false;
  }
  return true;
}

// Every routine the loader would see, from the first words of the lines; a
// name defined again replaces its earlier definition, which then never runs.
void Checker::FindRoutines() {
  for (std::uint32_t line = 1; line <= In.LineCount; ++line) {
    In.JumpTo(line, 1);
    const std::string_view text = In.LineText;
    std::uint16_t position = 1;
    const std::string word = GetWord(text, position, true, kBlanks);
    if (IsRoutineEnd(word)) {
      if (!Routines.empty() && Routines.back().LastLine == 0) Routines.back().LastLine = line;
    } else if (IsRoutineStart(word)) {
      Routine routine;
      routine.Name = GetWord(text, position, true, kHeaderDelims).substr(0, 30);
      routine.FirstLine = line;
      routine.Function = word == "FUNCTION";
      Routines.push_back(std::move(routine));
    }
  }
  for (Routine& routine : Routines) {
    routine.EndWord = routine.LastLine != 0;
    if (!routine.EndWord) routine.LastLine = In.LineCount;
    routine.Live = In.Routines.FindRoutine(routine.Name) && In.Routines.Rec->RoutineKind == kScriptRoutine &&
                   In.Routines.Rec->LineNo == routine.FirstLine;
  }
}

// Each live routine's header, read by the interpreter as at its first call.
void Checker::ParseHeaders() {
  for (Routine& routine : Routines) {
    if (!routine.Live) continue;
    In.Routines.FindRoutine(routine.Name);
    In.JumpTo(In.Routines.Rec->LineNo, In.Routines.Rec->Column);
    try {
      In.ParseHeader();
    } catch (const CompileAbandoned& report) {
      routine.HeaderError = report;
      continue;
    }
    In.Routines.FindRoutine(routine.Name);
    const RoutineRec& record = *In.Routines.Rec;
    routine.Body = Place{record.LineNo, record.Column};
    routine.ResultType = record.ResultType;
    for (int position = 1; position <= record.ParamCount; ++position) {
      if (!In.Params.FindParam(routine.Name, static_cast<std::uint8_t>(position))) continue;
      routine.Parameters.push_back(Variable{std::string(In.Params.Rec->Name.View()), In.Params.Rec->VarType});
    }
  }
}

// The bodies, read until the declarations they make add nothing to the
// scope they were read with; the last reading's findings stand.
void Checker::ReadBodies() {
  // The run's MAIN starts without its parameters bound; only a call of
  // MAIN by name binds them. The declaration blocks are read first on their
  // own, so that the first reading of the bodies has the scope they make.
  Declared first;
  for (Routine& routine : Routines) {
    if (!routine.Live) continue;
    UseScopeOf(routine);
    ScanWords(routine, routine.HeaderError ? nullptr : &first);
  }
  Scope = first;
  constexpr int kMostReadings = 8;
  for (int reading = 0; reading < kMostReadings; ++reading) {
    Declared found;
    const std::size_t errors = Findings.size();
    for (Routine& routine : Routines) {
      if (!routine.Live) continue;
      routine.Statements.clear();
      routine.Unfinished = false;
      routine.Resynchronised = false;
      routine.Declarations.clear();
      routine.Calls.clear();
      UseScopeOf(routine);
      ClassifyVariables(routine);
      if (!routine.HeaderError) ReadStatements(routine, found);
    }
    // The scope only grows: what one reading found and another did not
    // (a block after an error) stays.
    Declared grown = Scope;
    for (const auto& [name, types] : found.Globals)
      for (const int type : types) grown.Add(true, {}, name, type);
    for (const auto& [routine, names] : found.Locals)
      for (const auto& [name, types] : names)
        for (const int type : types) grown.Add(false, routine, name, type);
    if (grown.Globals == Scope.Globals && grown.Locals == Scope.Locals) break;
    if (reading + 1 == kMostReadings) break;
    Scope = std::move(grown);
    Findings.resize(errors);
  }
  for (const Routine& routine : Routines) {
    if (!routine.HeaderError) continue;
    if (routine.Name == "MAIN" || IsNamedElsewhere(routine)) {
      const CompileAbandoned& report = *routine.HeaderError;
      AddError(report, Place{report.Line, report.Column});
    }
  }
}

bool Checker::IsNamedElsewhere(const Routine& routine) const {
  for (const Routine& other : Routines) {
    if (&other == &routine || !other.Live || other.HeaderError) continue;
    if (other.Calls.count(routine.Name) != 0) return true;
  }
  return false;
}

// The variables a statement of this routine can find: every global, then
// its own parameters and locals one level deeper.
void Checker::UseScopeOf(const Routine& routine) {
  In.Vars->Clear();
  Ambiguous.clear();
  const auto declare = [this](std::int16_t level, const std::string& name, int type) {
    VarRec& rec = *In.Vars->Rec;
    rec = VarRec{};
    rec.Level = level;
    rec.Name = name;
    rec.VarType = static_cast<std::int16_t>(type);
    In.Vars->Store();
  };
  for (const auto& [name, types] : Scope.Globals) {
    declare(-1, name, *types.begin());
    if (types.size() > 1) Ambiguous[name] = types;
  }
  const auto locals = Scope.Locals.find(routine.Name);
  if (locals != Scope.Locals.end()) {
    for (const auto& [name, types] : locals->second) {
      declare(kBodyLevel, name, *types.begin());
      std::set<int> all = types;
      const auto global = Scope.Globals.find(name);
      if (global != Scope.Globals.end()) all.insert(global->second.begin(), global->second.end());
      if (all.size() > 1) Ambiguous[name] = std::move(all);
    }
  }
  // A parameter exists from the call's start, with its one type.
  const bool bound = routine.Name != "MAIN" || MainCalled;
  for (const Variable& parameter : bound ? routine.Parameters : std::vector<Variable>{}) {
    declare(kBodyLevel, parameter.Name, parameter.Type);
    Ambiguous.erase(parameter.Name);
  }
  In.Depth = kBodyLevel;
  auto frame = std::make_unique<CallFrame>();
  frame->Name = routine.Name;
  frame->ResultType = static_cast<std::int16_t>(routine.ResultType);
  In.Frame = std::move(frame);
}

// Every word of the routine's text, header included, as the scanner
// classifies it; a scanner error ends the line. With `blocks`, each
// declaration block of the body is read too, into `blocks`, and the scan
// goes on inside it.
void Checker::ScanWords(Routine& routine, Declared* blocks) {
  In.JumpTo(routine.FirstLine, 1);
  for (;;) {
    const Place before{In.LineNo, In.Column};
    try {
      In.NextToken();
    } catch (const CompileAbandoned&) {
      In.JumpTo(In.LineNo + 1, 1);
      continue;
    }
    if (In.Token == tkEnd || In.LineNo > routine.LastLine) break;
    const bool body = routine.Body.Line != 0 && !Before(before, routine.Body);
    if (body && In.Token == tkRoutineName && In.TokenText == "MAIN") MainCalled = true;
    if (blocks != nullptr && body && (In.Token == tkGLOBAL || In.Token == tkLOCAL)) {
      const Place after{In.LineNo, In.Column};
      ReadBlock(routine, before, *blocks);
      In.JumpTo(after.Line, static_cast<std::uint16_t>(after.Column));
      continue;
    }
    if (In.Token != tkRoutineName && In.Token != tkLocalVar && In.Token != tkGlobalVar && In.Token != tkIdent)
      continue;
    Word word;
    word.Kind = In.Token;
    word.Spelling = In.TokenText;
    word.Name = In.TokenText.substr(0, 30);
    word.End = Place{In.LineNo, In.Column};
    word.Start = Place{In.LineNo, In.TokenColumn};
    word.InHeader = routine.Body.Line == 0 || Before(word.Start, routine.Body);
    routine.Occurrences.push_back(std::move(word));
  }
}

// The statements from the body's start to the end word that closes the
// routine (or the text's end). After an error the reading goes on at the
// next line, or after the ENDVAR of a declaration block.
void Checker::ReadStatements(Routine& routine, Declared& found) {
  In.JumpTo(routine.Body.Line, static_cast<std::uint16_t>(routine.Body.Column));
  Reach reach;
  // by the blocks that ran at the body's own level, and a called routine's parameters
  compiled::DeclaredForCertain certain;
  if (routine.Name != "MAIN")
    for (const Variable& parameter : routine.Parameters) certain.Locals[parameter.Name] = parameter.Type;
  // The routines that a statement which can run names, up to `end`.
  std::size_t word = 0;  // the first of the routine's words not yet passed
  Statement statement;
  const auto NoteCalls = [&](Place end) {
    while (word < routine.Occurrences.size() && Before(routine.Occurrences[word].Start, statement.Start))
      ++word;
    for (; word < routine.Occurrences.size() && Before(routine.Occurrences[word].Start, end); ++word)
      if (!statement.Unreached && routine.Occurrences[word].Kind == tkRoutineName)
        routine.Calls.insert(routine.Occurrences[word].Name);
  };
  for (;;) {
    const Place start{In.LineNo, In.Column};
    Fragment fragment;
    statement = Statement{};
    std::optional<CompileAbandoned> failure;
    try {
      compiled::Compiler::Check(In, fragment, certain);
      statement.Read = true;
    } catch (const CompileAbandoned& report) {
      failure = report;
    }
    // The statement begins with its first token; one that could not be
    // read is a scanner error, which the scanner reports wherever it is.
    if (fragment.First.Line == 0) {
      if (!failure || failure->Line > routine.LastLine) break;
      AddError(*failure, Place{failure->Line, failure->Column});
      In.JumpTo(failure->Line + 1, 1);
      continue;
    }
    if (fragment.Kind == tkEnd || fragment.First.Line > routine.LastLine) break;
    statement.Kind = fragment.Kind;
    statement.FirstEnd = Place{fragment.First.Line, fragment.First.Column};
    statement.Start = Place{fragment.First.Line, fragment.FirstColumn};
    statement.Unreached = !reach.Reaches(statement.Kind);
    if (failure) {
      const CompileAbandoned& report = *failure;
      // Where a statement cannot be read to its end, where the next one
      // begins is unknown: the rest of the routine is left unread.
      if (report.Message.empty()) {
        // the routine whose header is unknown may have been only looked ahead at
        NoteCalls(Place{In.LineNo + 1, 0});
        routine.Unfinished = true;
        break;
      }
      const Place at{report.Line, report.Column};
      // What the scanner reports, a passage over the text reports too.
      if ((!statement.Unreached || IsScannerError(report.Message)) &&
          FailsInEveryTyping(routine, start, statement.Start, report, certain)) {
        statement.Error = static_cast<int>(Findings.size());
        AddError(report, at);
      }
      Resynchronise(statement.Kind, report.Line);
      if (!statement.Unreached && !routine.Resynchronised) {
        routine.Resynchronised = true;
        statement.ResumedAfter = true;
      }
    }
    if (statement.Read) reach.After(statement.Kind);
    // From here on such a name has its declared type; a local one hides
    // the globals.
    if (statement.Read && reach.AtTop() && !statement.Unreached)
      for (const Fragment::Declaration& entry : fragment.Declared) {
        const bool global = fragment.Kind == tkGLOBAL;
        (global ? certain.Globals : certain.Locals).emplace(entry.Name, entry.Type);
        Retype(global ? std::int16_t{-1} : kBodyLevel, entry.Name, entry.Type);
      }
    Note(routine, statement, fragment, found);
    NoteCalls(failure ? Place{failure->Line, failure->Column} : statement.End);
    const bool last =
        statement.Kind == tkENDPROC && statement.Start.Line == routine.LastLine && routine.EndWord;
    routine.Statements.push_back(statement);
    if (last) break;
    if (statement.Read) {
      const std::optional<bool> truth = statement.Kind == tkIF || statement.Kind == tkWHILE
                                            ? TruthOf(fragment, fragment.Expr)
                                            : std::nullopt;
      if (statement.Kind == tkIF && truth) reach.Constant(*truth);
      // the word that ends a passage closes its block for the reach too
      const int ended = PassOverDeadParts(routine, truth, reach.ElseNeverRuns());
      if (ended != 0 && ended != tkEnd && ended != tkError) reach.Reaches(ended);
    }
    if (routine.Unfinished) break;
  }
}

// The declaration block that begins at `start`, read on its own.
void Checker::ReadBlock(const Routine& routine, Place start, Declared& found) {
  In.JumpTo(start.Line, static_cast<std::uint16_t>(start.Column));
  Fragment fragment;
  try {
    compiled::Compiler::Check(In, fragment);
  } catch (const CompileAbandoned&) {
    // what it declared before the error stands
  }
  for (const Fragment::Declaration& entry : fragment.Declared)
    found.Add(fragment.Kind == tkGLOBAL, routine.Name, entry.Name, entry.Type);
}

// The words that may name variables, classified again in the routine's
// scope as the scanner would: a routine's name or a reserved word is that
// whatever the scope.
void Checker::ClassifyVariables(Routine& routine) {
  for (Word& word : routine.Occurrences) {
    if (word.Kind == tkRoutineName) continue;
    if (In.Vars->FindVar(kBodyLevel, word.Name))
      word.Kind = tkLocalVar;
    else if (In.Vars->FindVar(-1, word.Name))
      word.Kind = tkGlobalVar;
    else
      word.Kind = tkIdent;
  }
}

// A part that no run runs, because a condition or a FOR's bounds are the
// same in every run, is passed over as the text passes over it: only
// scanned, its words classified and its scanner errors reported, up to the
// word that ends it. The statement that ends the passage is noted, so that
// the blocks still close.
int Checker::PassOverDeadParts(Routine& routine, std::optional<bool> truth, bool elseNeverRuns) {
  const Statement& statement = routine.Statements.back();
  switch (statement.Kind) {
    case tkIF:
      if (truth && !*truth)
        return PassOver(routine, TokenSet{tkELSE, tkENDIF}, TokenSet{tkIF}, TokenSet{tkENDIF},
                        msg::kEndifExpected);
      return 0;
    case tkELSE:
      if (elseNeverRuns)
        return PassOver(routine, TokenSet{tkENDIF}, TokenSet{tkIF}, TokenSet{tkENDIF}, msg::kEndifExpected);
      return 0;
    case tkWHILE:
      if (truth && !*truth)
        return PassOver(routine, TokenSet{tkWEND}, TokenSet{tkWHILE}, TokenSet{tkWEND},
                        msg::kEndWhileExpected);
      return 0;
    case tkFOR:
      if (statement.For && NeverRuns(*statement.For))
        return PassOver(routine, TokenSet{tkENDFOR}, TokenSet{tkFOR}, TokenSet{tkENDFOR},
                        msg::kEndForExpected);
      return 0;
    default: return 0;
  }
}

// The passage goes on past the routine's end as the text's does: to the
// text's end, which fails with `missing`, or to a word beyond the routine,
// from where no reading of this routine can follow the run.
int Checker::PassOver(Routine& routine, const TokenSet& stop, const TokenSet& open, const TokenSet& close,
                      const char* missing) {
  try {
    In.SkipBlock(stop, open, close);
  } catch (const CompileAbandoned& report) {
    AddError(report, Place{report.Line, report.Column});
    routine.Unfinished = true;
    return tkError;
  }
  if (In.Token == tkEnd) {
    AddErrorAt(missing, Place{In.LineNo, In.Column});
    routine.Unfinished = true;
    return tkEnd;
  }
  Statement end;
  end.Kind = In.Token;
  end.FirstEnd = Place{In.LineNo, In.Column};
  end.Start = Place{In.LineNo, In.TokenColumn};
  end.End = end.FirstEnd;
  end.Read = true;
  routine.Statements.push_back(end);
  if (In.LineNo > routine.LastLine) routine.Unfinished = true;
  return In.Token;
}

void Checker::Resynchronise(int kind, std::uint32_t errorLine) {
  In.JumpTo(errorLine + 1, 1);
  if (kind != tkGLOBAL && kind != tkLOCAL) return;
  for (;;) {
    try {
      In.NextToken();
    } catch (const CompileAbandoned&) {
      In.JumpTo(In.LineNo + 1, 1);
      continue;
    }
    if (In.Token == tkENDVAR || In.Token == tkEnd) return;
  }
}

// The variable of the scope at `level`, if there is one, read with `type`.
void Checker::Retype(std::int16_t level, const std::string& name, int type) {
  if (!In.Vars->FindVar(level, name)) return;
  In.Vars->Rec->VarType = static_cast<std::int16_t>(type);
  In.Vars->Store();
}

// A statement that names a variable whose type depends on the run fails
// for certain only when it fails alike with every type the variable may
// have: it is read again with each (up to a bound on the combinations).
// The words that count are the statement's up to the error, and the one
// after it, which a look-ahead may have read.
bool Checker::FailsInEveryTyping(const Routine& routine, Place start, Place from,
                                 const CompileAbandoned& report,
                                 const compiled::DeclaredForCertain& declared) {
  if (Ambiguous.empty()) return true;
  const Place to{report.Line, report.Column};
  std::vector<std::string> names;
  bool next = false;
  for (const Word& word : routine.Occurrences) {
    if (Before(word.Start, from)) continue;
    const bool within = !Before(to, word.Start);
    if (!within && next) break;
    if (!within) next = true;
    if (IsVariableToken(word.Kind) && Ambiguous.count(word.Name) != 0 &&
        std::find(names.begin(), names.end(), word.Name) == names.end())
      names.push_back(word.Name);
  }
  if (names.empty()) return true;
  std::vector<std::vector<int>> types;
  std::size_t combinations = 1;
  const auto locals = Scope.Locals.find(routine.Name);
  for (const std::string& name : names) {
    // A declaration that has run for certain fixes the type from then on: a
    // local's hides every global.
    const bool mayBeLocal = locals != Scope.Locals.end() && locals->second.count(name) != 0;
    const auto fixedLocal = declared.Locals.find(name);
    const auto fixedGlobal = declared.Globals.find(name);
    if (fixedLocal != declared.Locals.end()) {
      types.push_back({fixedLocal->second});
    } else if (fixedGlobal != declared.Globals.end() && !mayBeLocal) {
      types.push_back({fixedGlobal->second});
    } else {
      const std::set<int>& all = Ambiguous.at(name);
      types.emplace_back(all.begin(), all.end());
      combinations *= all.size();
    }
  }
  constexpr std::size_t kMostCombinations = 64;
  if (combinations > kMostCombinations) return false;
  const auto retype = [this](const std::string& name, int type) {
    Retype(-1, name, type);
    Retype(kBodyLevel, name, type);
  };
  std::vector<int> original;
  for (const std::string& name : names) {
    if (!In.Vars->FindVar(kBodyLevel, name)) In.Vars->FindVar(-1, name);
    original.push_back(In.Vars->Rec->VarType);
  }
  bool alike = true;
  for (std::size_t n = 0; n < combinations && alike; ++n) {
    std::size_t rest = n;
    for (std::size_t i = 0; i < names.size(); ++i) {
      retype(names[i], types[i][rest % types[i].size()]);
      rest /= types[i].size();
    }
    In.JumpTo(start.Line, static_cast<std::uint16_t>(start.Column));
    Fragment fragment;
    try {
      compiled::Compiler::Check(In, fragment, declared);
      alike = false;
    } catch (const CompileAbandoned& other) {
      alike = other.Message == report.Message && other.Line == report.Line && other.Column == report.Column;
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) retype(names[i], original[i]);
  return alike;
}

// What a statement read tells the warnings and the scope.
void Checker::Note(Routine& routine, Statement& statement, const Fragment& fragment, Declared& found) {
  statement.End = Place{fragment.End.Line, fragment.End.Column};
  statement.Form = fragment.Form;
  if (statement.Read && (statement.Kind == tkLocalVar || statement.Kind == tkGlobalVar))
    routine.Writes.insert(PlaceKey(statement.FirstEnd));
  if (statement.Read && (statement.Kind == tkREAD || statement.Kind == tkREADLN))
    routine.Writes.insert(PlaceKey(Place{fragment.StoreAt.Line, fragment.StoreAt.Column}));
  if (statement.Kind == tkFOR && statement.Read) statement.For = ConstantFor(fragment);
  for (const Fragment::Declaration& entry : fragment.Declared) {
    Declaration declaration;
    declaration.Name = entry.Name;
    declaration.Type = entry.Type;
    declaration.Global = statement.Kind == tkGLOBAL;
    declaration.End = Place{entry.At.Line, entry.At.Column};
    routine.Declarations.push_back(declaration);
    found.Add(declaration.Global, routine.Name, entry.Name, entry.Type);
  }
}

std::optional<ForBounds> Checker::ConstantFor(const Fragment& f) const {
  const std::optional<double> start = ConstantOf(f, f.Expr);
  const std::optional<double> limit = ConstantOf(f, f.Limit);
  const std::optional<double> step =
      f.Step >= 0 ? ConstantOf(f, f.Step) : std::optional<double>(f.Downward ? -1 : 1);
  if (!start || !limit || !step) return std::nullopt;
  if (f.Target < 0) return std::nullopt;
  const std::optional<double> stored = StoredNumber(f.Refs[static_cast<std::size_t>(f.Target)].Type, *start);
  if (!stored) return std::nullopt;
  return ForBounds{*stored, *limit, *step};
}

void Checker::AddError(const CompileAbandoned& report, Place at) {
  Finding finding;
  finding.Level = Severity::Error;
  finding.Line = static_cast<int>(at.Line);
  finding.Column = static_cast<int>(at.Column);
  finding.Message = report.Message;
  MarkToken(finding);
  Findings.push_back(std::move(finding));
}

void Checker::AddErrorAt(std::string message, Place at) {
  AddError(CompileAbandoned{std::move(message), at.Line, static_cast<std::uint16_t>(at.Column)}, at);
}

void Checker::AddErrorAt(std::string message, Place at, const Statement& statement) {
  if (statement.Error < 0) {
    AddErrorAt(std::move(message), at);
    return;
  }
  Finding& finding = Findings[static_cast<std::size_t>(statement.Error)];
  finding.Line = static_cast<int>(at.Line);
  finding.Column = static_cast<int>(at.Column);
  finding.Message = std::move(message);
  MarkToken(finding);
}

void Checker::AddWarning(std::string check, Place at, std::size_t length, std::string message) {
  if (Chosen.Disabled.count(check) != 0) return;
  Finding finding;
  finding.Level = Severity::Warning;
  finding.Line = static_cast<int>(at.Line);
  finding.Column = static_cast<int>(at.Column);
  finding.StartColumn = static_cast<int>(at.Column);
  finding.EndColumn = static_cast<int>(at.Column + std::max<std::size_t>(length, 1));
  finding.Message = std::move(message);
  finding.Check = std::move(check);
  Findings.push_back(std::move(finding));
}

// An error's offset stands just past what was examined: the range an editor
// marks is the token that ends there, or the character there.
void Checker::MarkToken(Finding& finding) const {
  const std::string_view line = In.TextOfLine(static_cast<std::uint32_t>(std::max(finding.Line, 0)));
  const auto end =
      static_cast<std::size_t>(std::min<int>(std::max(finding.Column, 1), static_cast<int>(line.size()) + 1));
  std::size_t start = end;  // the token's first column
  const auto at = [&line](std::size_t column) { return line[column - 1]; };
  const auto isOperator = [](char c) { return c == ':' || c == '<' || c == '=' || c == '>'; };
  if (end > 1) {
    const char last = at(end - 1);
    if (last == '\'' || last == '"') {
      start = end - 1;
      while (start > 1 && at(start - 1) != last) --start;
      if (start > 1) --start;
    } else if (isOperator(last)) {
      start = end - 1;
      if (start > 1 && isOperator(at(start - 1))) --start;
    } else if (kWordDelims.Contains(last) ||
               std::string_view("%*+-/[]").find(last) != std::string_view::npos) {
      start = end - 1;
    } else {
      start = end - 1;
      while (start > 1 && !kWordDelims.Contains(at(start - 1))) --start;
    }
  }
  if (start == end) {
    finding.StartColumn = std::max(finding.Column, 1);
    finding.EndColumn = finding.StartColumn + 1;
  } else {
    finding.StartColumn = static_cast<int>(start);
    finding.EndColumn = static_cast<int>(end);
  }
}

Report Checker::Finish() {
  std::stable_sort(Findings.begin(), Findings.end(), [](const Finding& a, const Finding& b) {
    return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
  });
  Report report;
  report.Findings = std::move(Findings);
  IndexNames(*this, report);
  return report;
}

// --- the public entry points ---

Report Check(std::string_view text, const Options& options) { return Checker(text, options).Run(); }

Report CheckFile(const std::string& fileName, const Options& options) {
  std::string bytes;
  if (!ReadFileBytes(fileName, bytes)) {
    Report report;
    Finding finding;
    finding.Message = msg::kErrorReadingFile + fileName;
    finding.StartColumn = 1;
    finding.EndColumn = 1;
    report.Findings.push_back(std::move(finding));
    return report;
  }
  return Check(bytes, options);
}

}  // namespace orlamek::check
