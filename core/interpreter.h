// Interpreter: the one object of a run. It holds the scan position and the
// current token, the call and loop bookkeeping, and the seven tables that
// hold everything known about the script. Every statement and expression
// operation is a member; each is defined in the folder of the subsystem that
// owns it. A run ends early only by throwing RunEnd, caught in RunProgram.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/io_witness.h"
#include "core/run_conventions.h"
#include "core/source_line.h"
#include "core/statement_runner.h"
#include "core/tokens.h"
#include "tables/code_table.h"
#include "tables/keyword_table.h"
#include "tables/label_table.h"
#include "tables/local_table.h"
#include "tables/loop_table.h"
#include "tables/param_table.h"
#include "tables/routine_table.h"
#include "tables/var_table.h"
#include "values/fresh_string.h"
#include "values/real48.h"
#include "values/result_slots.h"
#include "values/text_file.h"
#include "values/var_storage.h"

namespace orlamek {

// Where the scan stands: the position and the current token, and the call
// depth they belong to. The position stack holds these. The line text is not
// saved: it is fetched again from CODE when a position is restored.
struct SavedPosition {
  std::uint32_t LineNo = 0;
  int Token = 0;
  std::string TokenText;
  int Depth = 0;
  std::uint16_t Column = 0;
};

// Everything reading text changes, for a reader that only looks at it and
// then puts it all back: the scan position, the position stack's top, and
// the records the classification of words left current in VAR, PRC, CMD and
// PRM (both the public records and the ones entering or leaving the index).
struct ScanState {
  SavedPosition Position;
  std::size_t PosTop = 0;
  VarRec Var{}, VarWork{};
  RoutineRec Routine{}, RoutineWork{};
  KeywordRec Keyword{}, KeywordWork{};
  ParamRec Param{}, ParamWork{};
};

// The bookkeeping of one running routine call.
struct CallFrame {
  std::unique_ptr<LocalTable> Locals;  // names of the call's parameters and local variables
  std::unique_ptr<CallFrame> Link;     // the caller's frame
  std::int16_t ResultType = 0;
  BoundedString<32> Name;
  // Where the call began: its loops are those above LoopBase, and its body
  // runs in the statement block at BlockLevel; an end of the routine removes
  // the one and ends every block above the other.
  int LoopBase = 0;
  int BlockLevel = 0;
  // The VAR records of the call's locals and parameters, in the order they
  // were stored; each stays where it is until the call ends.
  std::vector<VarRec*> Records;
};

// A script routine's parameter between the evaluation of its argument and
// the creation of its variable.
struct BoundArgument {
  BoundedString<30> Name;
  OwnedStorage Storage;
};

// The argument area of one call in progress: entry n - 1 points at the
// storage of argument n. Only built-in functions read it.
struct ArgArea {
  static constexpr int kEntries = 10;
  std::array<void*, kEntries> Args{};
};

class Interpreter {
 public:
  Interpreter(std::ostream& out, std::istream& in);
  virtual ~Interpreter();  // Done: releases the tables and everything the run allocated
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // The end-of-run point: initialises, loads the script, runs the routine and
  // turns every way the run can end into its exit code, with the standard
  // output written out. Nothing else ends a run. Statements run by the runner
  // installed before (InstallRunner), or from their text when there is none:
  // a host that makes its own interpreter installs compiled execution itself
  // (host/program.h).
  int RunProgram(const std::string& fileName, std::string_view routine);

  // Creates the tables' contents: keywords, built-ins and system procedures.
  // Separate from the constructor so that a derived interpreter's
  // RegisterSysProcs takes part (a constructor cannot dispatch to it).
  void Init();
  void LoadFile(const std::string& fileName);

  // The one error operation: writes the two-line report and ends the run
  // with exit code 100. Only the first error of a run is reported.
  [[noreturn]] void ReportError(std::string_view message);
  // A host routine ends the run: its message is reported as a script error is.
  [[noreturn]] void ReportHostEnd(std::string_view message);
  void WriteStop(int code);  // the stop line of run-time stop `code`, in the run's form
  // What the end of the run reported, for a host that wants more than the
  // exit code: the position of the report or the stop line, and the first
  // report's message.
  struct EndReport {
    std::uint32_t Line = 0;
    std::uint32_t Column = 0;
    std::string Message;
    bool ByHost = false;  // the report was a host routine's end
  };
  EndReport Reported;

  // How the host wants the run to report, end lines and be told to stop.
  RunConventions Conventions;
  std::string_view LineEnd = "\r\n";  // of the script's output; LF alone in the Unix form
  bool StopSignalled() const {
    return (Conventions.StopSignal->load(std::memory_order_relaxed) |
            Conventions.StopRequest->load(std::memory_order_relaxed)) != 0;
  }
  void PollStopSignal() {
    if (StopSignalled()) EndOnStopSignal();
  }
  [[noreturn]] void EndOnStopSignal();
  void WriteUnixReport(std::string_view kind, std::string_view message);
  // Told to Diagnostics when the run would otherwise end with 0; answers the exit code.
  int CheckUnseenFailures(int code);
  std::optional<IoWitness::Failure> WriteOutFiles();  // closes every open file; the first that failed
  IoWitness Witness;  // what the pending I/O code concerns, and codes the script dropped
  void PendIoCode(int code, std::string_view subject);  // a failure becomes the pending code
  void HandPendingCode();                               // the result of reset, rewrite, append and close
  void NoteDroppedResult();  // after a call statement: a file operation's code nobody reads

  // The system procedures: a derived interpreter may add its own by
  // registering further numbers and handling them before handing the rest on.
  virtual void RegisterSysProcs();
  virtual bool ExecSysProc();  // runs the one whose SysProcId is in Routines.Rec
  // A host's routine, called as a built-in is (a RoutineKind 1 record with
  // a HostRoutine number): a derived interpreter runs it on the argument
  // area and sets BuiltinOk.
  virtual void RunHostRoutine(const RoutineRec& routine);

  // --- built-in functions ---
  void RegisterBuiltins();
  // A new built-in without parameters; AddBuiltinParam adds them in order.
  // `hostRoutine` (with no handler): the number of a host's routine.
  void DefineBuiltin(std::string_view name, int resultType, BuiltinHandler handler,
                     std::uint16_t hostRoutine = 0);
  void AddBuiltinParam(std::string_view routine, int type, bool byRef);

  // --- scanner ---
  void RegisterKeywords();
  void NextToken();
  TokenCode
  PeekToken();  // position, Token and TokenText as before; table records as the look-ahead left them
  bool Expect(TokenCode code, std::string_view text);
  TokenCode ClassifyWord(std::string_view word);

  // --- loader ---
  void CheckLabel(std::string_view line);
  void CheckRoutineLine(std::string_view line);
  void ParseHeader();

  // --- statement executor and position stack ---
  void RunRoutine(std::string_view name);
  void ExecuteBlock(const TokenSet& terminators);
  // One statement from the scan position: by the installed runner where
  // there is one, else from its text. Answers the token code of its first token.
  int RunStatement();
  int LiteralStatement();  // reads and runs one statement from its text
  void EndRoutine();
  void PushPos();
  void PopPos();
  void SavePosition(SavedPosition& into) const {
    into.LineNo = LineNo;
    into.Token = Token;
    into.TokenText.assign(TokenText);
    into.Depth = Depth;
    into.Column = Column;
  }
  void RestorePosition(SavedPosition& from) {  // takes the saved token text over
    Token = from.Token;
    TokenText.swap(from.TokenText);
    Depth = from.Depth;
    JumpTo(from.LineNo, from.Column);
  }
  ScanState SaveScanState() const;
  void RestoreScanState(ScanState& from);  // takes the saved token text over: once per state
  // Sets LineNo, Column and LineText. Lines holds line n at index n - 1,
  // exactly as CODE holds its records, so a line is found by a direct index
  // instead of a search of CODE.
  void JumpTo(std::uint32_t lineNo, std::uint16_t column) {
    LineNo = lineNo;
    Column = column;
    LineText = TextOfLine(lineNo);
  }
  // The loaded text of a line; empty outside the script.
  std::string_view TextOfLine(std::uint32_t lineNo) const {
    return lineNo >= 1 && lineNo <= Lines.size() ? std::string_view(Lines[lineNo - 1]->Text)
                                                 : std::string_view{};
  }
  // Passes over text without running it, up to a token of `stop` outside
  // any construct opened by `open` and closed by `close`, or the end.
  void SkipBlock(const TokenSet& stop, const TokenSet& open, const TokenSet& close);
  // CONTINUE and the end of a routine leave statement blocks early: every
  // block above `level` ends before its next statement, and every IF
  // statement running in them ends without looking for its ENDIF.
  void UnwindTo(int level) { UnwindLevel = level; }
  bool Unwinding() const { return UnwindLevel != kNoUnwind; }

  // --- expressions: each reads from the next token and leaves the scanner on
  // the last token it took; a failure is reported and ends the run ---
  Real EvalNumeric();
  Real EvalTerm();
  Real EvalPower();
  Real EvalSigned();
  Real EvalFactor();
  Real EvalOperand();
  static Real RealSign(Real x);
  static Real Power(Real x, Real y);  // x POWER y; the result carries the sign of x
  // The remainder of the signed 32-bit division, with the sign of the
  // dividend; stop 200 for a zero divisor.
  static std::int32_t IntegerRemainder(std::int32_t dividend, std::int32_t divisor);
  bool IsNumericStart();
  bool IsStringStart();
  FreshString EvalString();
  FreshString EvalStringOperand();
  // Conditions: each answers the truth value it read.
  bool EvalCondition();
  bool EvalDisjunction();
  bool EvalXorChain();
  bool EvalAndChain();
  bool EvalNegation();
  bool EvalBoolFactor();
  bool EvalBoolOperand();
  int ReadRelation();  // the relational operator of a comparison
  // A script routine's header is parsed the first time it is needed; this
  // parses it for the routine in Routines.Rec without moving the scan.
  void MakeHeaderKnown();
  // A function operand: consumes the name, checks its result type with
  // `accepts` ("Function Type Mismatch" otherwise), calls it and answers the
  // result type, whose slot holds the result.
  int CallFunctionOperand(bool (*accepts)(int type));

  // --- text files and system procedures ---
  void DefineSysProc(std::string_view name, int resultType, std::uint16_t number);
  void SysAssign();
  void SysReset();
  void SysRewrite();
  void SysAppend();
  void SysEof();
  void SysClose();
  void SysInc();
  void SysDec();
  void AddToVariable(const VarRec& var, Real amount);
  bool AtEndOf(TextFile* file);  // eof: true while a code is pending or the input has ended
  // One value from the file (or the console) into the variable in Vars.Rec;
  // with newLine, the rest of the line is passed over.
  void ReadValue(TextFile* file, bool newLine);
  // Where a read takes its characters: the console (output flushed first, as
  // the program may now wait) or the file, which must be open for reading
  // (else 104 is pending). None while an I/O code is pending.
  InputSource* ReadSource(TextFile* file);

  // --- output ---
  bool IsWriteItemStart();
  bool IsFileVariable();
  // The script's own output: to the console or a text file, and nothing at
  // all while an I/O error is pending.
  void WriteText(TextFile* target, std::string_view text);

  // Statement handlers, each defined by the subsystem that owns it.
  void GlobalBlock();
  void LocalBlock();
  void DeclareVariables(std::int16_t level);
  // One declared variable into VAR at `level` (may stop with 214: the
  // storage stays pending until stored), and into the running routine's
  // locals unless global.
  void StoreDeclared(VarRec entry, OwnedStorage& storage, std::int16_t level);
  void Assignment();
  void StorePChar(FreshString value);  // into the PCHAR variable in Vars.Rec, releasing its old string
  // ";", and ELSE and ENDIF, which end a block only as its terminators
  void PassOver() {}
  void WriteStatement();
  void WritelnStatement();
  void WriteItems(bool newLine);  // WRITE's list, and WRITELN's with newLine
  void IfStatement();
  void RunIfParts(bool condition);  // the head has been read; runs the part it chose
  void WhileStatement();
  void WendStatement();
  void ForStatement();
  void EndforStatement();
  void RepeatStatement();
  void UntilStatement();
  void ContinueStatement();
  void ReadStatement();
  void ReadlnStatement();
  void ReadItems(bool newLine);  // READ's list, and READLN's with newLine
  void RoutineStatement();
  void ReturnStatement();
  // Called right after a routine name has been read, with the routine's
  // record current in Routines: reads the arguments, performs the call and
  // leaves the result in its slot and the routine's record current again.
  void CallRoutine();
  void StoreResult();  // reads an expression of the running function's result type into its slot
  // The running function's result, of its result type, into its slot.
  void StoreNumberResult(Real value);
  void StoreStringResult(int type, FreshString value);  // STRING or PCHAR
  void StoreBoolResult(bool value);
  // Evaluates an expression of the storage's type into it: the initial
  // value of a declaration and a value argument of a call.
  void EvalInto(OwnedStorage& storage);
  [[noreturn]] void IllegalStatement();

  // --- loops: the record of the innermost loop of the running call ---
  bool FindActiveLoop();           // false when the running call has no active loop
  void EnterLoop(TokenCode kind);  // a new record for a loop whose head was just read
  // A loop takes its number as its head begins, before any value of the
  // head is read.
  void NumberLoop() { ++LoopLevel; }
  // The head of a WHILE or REPEAT loop, read up to the scan position: the
  // loop's number and record. The condition comes after.
  void OpenLoop(TokenCode kind);
  // The head of a FOR loop once its values are known (NumberLoop came
  // before the start value, which is stored): its record, then the test.
  void OpenForLoop(std::int16_t level, const BoundedString<30>& name, Real limit, Real step);
  // Its record alone, for a caller that tests the control variable itself.
  void StoreForLoop(std::int16_t level, const BoundedString<30>& name, Real limit, Real step);
  void LeaveLoop();
  void RecordLoopExit();
  void ExitLoop(TokenCode open, TokenCode end, const char* missingEnd);
  void WhileTest();
  void WhileOutcome(bool holds);  // after the condition: the body goes on or the loop is left
  void UntilOutcome(bool holds);  // after UNTIL's condition: the loop is left or begins again
  void ForTest();
  void ForStep();
  // `order`: the control variable's value against the limit (negative, zero
  // or positive). The body runs again while the value has not passed it.
  static bool ForGoesOn(int order, Real step);
  void ForOutcome(bool goesOn);  // after the test: the body runs again or the loop is left
  VarRec& ControlVariable();     // the innermost FOR loop's, its record current in Loops

  // --- scan position and current token ---
  std::string_view LineText;      // the current line's text, owned by Lines
  std::uint16_t Column = 0;       // 1-based; 256 is one past a 255-character line
  std::uint16_t TokenColumn = 0;  // where the token NextToken read last begins, on line LineNo
  std::string DefRoutine;         // while loading: the routine whose body is read
  std::uint32_t LineNo = 0;       // LineCount + 1 once the scanner has passed the last line
  int Token = 0;
  std::string TokenText;
  int Depth = 0;
  std::uint32_t LineCount = 0;
  int LoopLevel = 0;
  // The argument areas of the calls in progress: entries [0, ArgTop) are in
  // use, the innermost last (kept allocated, as PosStack is).
  std::vector<ArgArea> ArgStack;
  std::size_t ArgTop = 0;
  int BlockLevel = 0;  // the number of statement blocks running
  static constexpr int kNoUnwind = -1;
  int UnwindLevel = kNoUnwind;  // while not kNoUnwind: the block that goes on
  // A host may bound the statements a run executes (0: no bound); past the
  // bound the run ends with kStopStepBudget.
  std::uint64_t StepBudget = 0;
  std::uint64_t Steps = 0;
  // The nesting guard's bound: kMaxNesting for a run on a stack of the full
  // size, lower in proportion for a run that got a smaller one.
  int MaxNesting = kMaxNesting;
  // The position stack: entries [0, PosTop) are in use, the top is the last.
  // Entries above stay allocated, so a push in steady state allocates nothing.
  std::vector<SavedPosition> PosStack;
  std::size_t PosTop = 0;
  std::unique_ptr<CallFrame> Frame;  // the current call's frame, linked to its callers'
  bool ErrorFlag = false;
  ResultSlots Slots;
  std::uint32_t RandomState = 0;  // the built-in random's generator; the same sequence every run
  int IoResult = 0;               // the pending I/O result; while not 0, text I/O does nothing
  bool ZeroInStrings = false;     // a STRING read from input held a zero byte

  // --- tables ---
  CodeTable Code{"CODE"};
  std::unique_ptr<LabelTable> Labels;
  RoutineTable Routines{"PRC"};
  std::unique_ptr<VarTable> Vars;
  KeywordTable Keywords{"CMD"};
  ParamTable Params{"PRM"};
  LoopTable Loops{"LOOP"};

  // Another way to run statements, owned by the interpreter; none runs every
  // statement from its text. Installed before the run starts.
  void InstallRunner(std::unique_ptr<StatementRunner> runner);

  // --- what a runner uses to make a call as the text's call makes it: it
  // evaluates the arguments itself, in an argument area of its own ---
  void PushArgArea() {
    if (ArgTop == ArgStack.size()) [[unlikely]]
      ArgStack.emplace_back();
    ArgArea& area = ArgStack[ArgTop++];
    area = ArgArea{};
    Slots.BuiltinArgs = area.Args.data();
  }
  void PopArgArea() {
    --ArgTop;
    Slots.BuiltinArgs = ArgTop != 0 ? ArgStack[ArgTop - 1].Args.data() : nullptr;
  }
  // Runs a script routine whose arguments are evaluated, from the scan
  // position just after the call, and comes back there.
  void EnterScriptRoutine(const RoutineRec& routine, std::vector<BoundArgument>& arguments);
  // Calls a built-in's handler on the argument area `area`: whether it
  // succeeded. A host's routine may take long: a stop asked for meanwhile
  // ends the run as soon as it returns.
  bool RunBuiltinHandler(const RoutineRec& routine, std::size_t area);
  // The argument area's entry for a variable passed by reference: its
  // storage, or for a PCHAR (whose storage is its string) the stored
  // record's Value, so that a host routine can replace the string.
  static void* ByReferenceEntry(VarRec& stored) {
    return stored.VarType == vtPChar ? static_cast<void*>(&stored.Value) : stored.Value;
  }
  // The nesting guards held now. A runner that stands in for text holding
  // more guards than it does sets the level the text would hold, and puts
  // the old one back after.
  int NestingLevel() const { return Nesting; }
  void SetNestingLevel(int level) { Nesting = level; }

  std::ostream& Out;        // standard output: reports, stop lines and the script's output
  std::istream& In;         // standard input
  StreamInput Console{In};  // the console's input: READ, READLN and a TEXT bound to ''

 private:
  std::unique_ptr<StatementRunner> InstalledRunner;
  PassageMemory* Passages = nullptr;  // the runner's, if it keeps one

  // Every recursive entry (a statement block, an expression level) holds one
  // of these; past MaxNesting the run ends with stop 202 instead of
  // overflowing the native stack.
  class NestingGuard {
   public:
    explicit NestingGuard(Interpreter& interpreter);
    ~NestingGuard() { --Owner.Nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    Interpreter& Owner;
  };
#ifndef ORLAMEK_MAX_NESTING
#define ORLAMEK_MAX_NESTING 100000
#endif

 public:
  static constexpr int kMaxNesting = ORLAMEK_MAX_NESTING;
  static constexpr int kMaxCallDepth = INT16_MAX;  // levels of variables are 16-bit

 private:
  // Counts the statement blocks running (BlockLevel) for as long as one runs.
  class BlockScope {
   public:
    explicit BlockScope(Interpreter& interpreter) : Owner(interpreter) { ++Owner.BlockLevel; }
    ~BlockScope() { --Owner.BlockLevel; }
    BlockScope(const BlockScope&) = delete;
    BlockScope& operator=(const BlockScope&) = delete;

   private:
    Interpreter& Owner;
  };
  int Nesting = 0;

  std::unique_ptr<CallFrame> NewFrame();
  std::vector<std::unique_ptr<CallFrame>> SpareFrames;  // frames of ended calls, to be used again
  void CallScriptRoutine(const RoutineRec& routine);
  void CallBuiltin(const RoutineRec& routine);
  void BindParameter(std::int16_t level, const BoundedString<30>& name, OwnedStorage& storage);
  void OpenTextFile(bool forReading, bool append);  // reset, rewrite and append
  void IncOrDec(bool increment);
  void ReleaseVariable(const VarRec& var);  // the storage of one variable, by its type
  void ReleaseAllVariables();
  bool AdvanceLine();  // to the next line at column 1; false past the last one
  void SkipRemark();
  void ScanString();
  void ScanNumber();
  void ScanOperator();

  std::vector<std::unique_ptr<SourceLine>> Lines;  // the loaded script, line 1 at index 0
  bool Initialised = false;
};

}  // namespace orlamek
