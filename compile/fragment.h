// The compiled form of one statement: a small tree of nodes, held by the scan
// position where the statement's text begins. A Fragment is code only: made
// once by the compiler and never changed while it runs (what its runs learn
// is kept beside it, in compiled_statement.h). Literals are converted once,
// names are kept as references that are resolved to their VAR records
// before each run, and every position the statement's text would report a
// stop or an error from is kept in the node that can cause it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compile/num.h"
#include "expr/builtin_catalog.h"
#include "tables/routine_table.h"
#include "values/bounded_string.h"

namespace orlamek::compiled {

// A scan position: a line and the column after the last token read.
struct Pos {
  std::uint32_t Line = 0;
  std::uint16_t Column = 0;
};

// The operations of expression nodes.
// clang-format off
#define ORLAMEK_NODE_OPS(X) \
  /* numeric */ \
  X(NumConst) X(NumVar) X(Neg) X(Add) X(Sub) X(Mul) X(Div) X(Rem) X(Pow) X(NumCall) \
  /* string */ \
  X(StrConst) X(StrVar) X(Concat) X(StrCall) \
  /* truth; Same and Differ are "=" and "<>" between truth values */ \
  X(BoolConst) X(BoolVar) X(Not) X(And) X(Or) X(Xor) X(Same) X(Differ) X(NumRel) X(StrRel) X(BoolCall) X(Eof)
// clang-format on

enum class Op : std::uint8_t {
#define ORLAMEK_OP_ENUM(name) k##name,
  ORLAMEK_NODE_OPS(ORLAMEK_OP_ENUM)
#undef ORLAMEK_OP_ENUM
};

struct Node {
  explicit Node(Op kind) : Kind(kind) {}

  Op Kind;
  std::uint8_t Relation = 0;  // the token code of a comparison's operator
  bool Truth = false;         // kBoolConst
  // Integer operands and + - * / % only, and no call: worked out in 64 bits
  // while every value is an integer below 2^40 (a quotient only where it is
  // an integer), and again as Reals if not.
  bool IntOnly = false;
  std::int16_t Type = 0;       // a variable's type
  std::int32_t Code = -1;      // an IntOnly node's first instruction in Fragment::IntCode
  std::int32_t RealCode = -1;  // a numeric operation's first instruction in Fragment::RealCode
  std::int32_t A = -1;         // first operand; the reference of a variable; the call of a call
  std::int32_t B = -1;         // second operand
  Pos At;                      // where this node's stop is reported: just after its last operand
  double Constant = 0.0;       // kNumConst: a Real, as its double
  std::string Text;            // kStrConst, up to its first zero byte
};

// The integer evaluation of an IntOnly node as a short program for a stack
// of 64-bit integers: operands are pushed, operators replace the top ones.
// The ...Const forms take the right operand from the instruction's constant
// (RemConst: a 32-bit integer other than 0), the ...LongVar forms from its
// LONGINT variable.
// clang-format off
#define ORLAMEK_INT_OPS(X) \
  X(Const) X(Var) X(LongVar) X(Neg) X(Add) X(Sub) X(Mul) X(Div) X(Rem) \
  X(AddConst) X(SubConst) X(MulConst) X(DivConst) X(RemConst) X(AddLongVar) X(SubLongVar) X(MulLongVar) X(End)
// clang-format on

enum class IntOp : std::uint8_t {
#define ORLAMEK_INT_OP_ENUM(name) k##name,
  ORLAMEK_INT_OPS(ORLAMEK_INT_OP_ENUM)
#undef ORLAMEK_INT_OP_ENUM
};

struct IntInstruction {
  IntOp Kind;
  std::int16_t Type = 0;   // kVar
  std::int32_t Ref = 0;    // kVar, kLongVar and the ...LongVar forms
  std::int64_t Value = 0;  // kConst and the ...Const forms
};

// The deepest stack an integer program may use.
inline constexpr int kIntStack = 32;

// The evaluation of a numeric operation as a short program for a stack of
// Reals held as doubles, with the Real arithmetic's results and stops:
// operands are pushed (Var: a REAL variable, IntVar: one of an integer
// type, Call: the result of the fragment's call Ref), operators replace the
// top ones. The ...Const and ...Var forms take the right operand from the
// instruction. At is where the operation's stop is reported; the scan is
// put there only when it may stop.
// clang-format off
#define ORLAMEK_REAL_OPS(X) \
  X(Const) X(Var) X(IntVar) X(Call) X(Neg) X(Add) X(Sub) X(Mul) X(Div) X(Rem) X(Pow) \
  X(AddConst) X(SubConst) X(MulConst) X(DivConst) X(AddVar) X(SubVar) X(MulVar) X(DivVar) X(End)
// clang-format on

enum class RealOp : std::uint8_t {
#define ORLAMEK_REAL_OP_ENUM(name) k##name,
  ORLAMEK_REAL_OPS(ORLAMEK_REAL_OP_ENUM)
#undef ORLAMEK_REAL_OP_ENUM
};

struct RealInstruction {
  explicit RealInstruction(RealOp kind = RealOp::kEnd) : Kind(kind) {}

  RealOp Kind;
  std::int16_t Type = 0;  // IntVar
  std::int32_t Ref = 0;   // Var, IntVar, Call and the ...Var forms
  double Value = 0.0;     // Const and the ...Const forms
  Pos At;                 // the operations
};

inline constexpr int kRealStack = 32;

// A statement's numeric assignment, result or condition as one program
// over registers: 64-bit integers (I..., the B... truth values among them)
// and Reals held as doubles (F...), D the register written, A and B the ones
// read, Ref a variable reference of the statement. Variables are read and
// stored as their types are known when compiled, and a RETURN's or a
// function's result (IResult, FResult) goes into the result slot of its
// type. A Real operation or a store that stops puts the scan at its At
// first. An integer that is not one below 2^40 gives the statement up
// before any store, and the statement is worked out again node by node,
// which has no effect to repeat: a statement that calls (FCall) has no
// integer operations, so its program never gives up. The ...K forms take
// the right operand from the instruction's constant, the ...L forms from a
// LONGINT variable, the ...R forms from a REAL one; the ...LK and ...RK
// forms take the left operand from the LONGINT or REAL variable Ref and the
// right one from the constant; the FR... forms are the FSub and FDiv ones
// with the operands the other way round (the instruction's on the left);
// IAddToL adds the constant to the LONGINT variable Ref where it is held.
// FCallArgs is the call I of a script routine whose arguments, every one
// numeric and by value, are in the registers from A on (IToF turns an
// integer one, always exact, into its Real register, and FCheck stops
// where storing one into the integer type Type stops); Call is such a call
// as a statement of its own, and ICall and ICallArgs are FCall and
// FCallArgs of an integer function into an integer register (in a value
// that is always exact). FBuiltin is the call I of a built-in function of
// one REAL (Call::Direct) on register A, whose argument calls nothing. A
// statement's program
// ends with Done or Test; a body's program (MakeBodyProgram) joins its
// statements' programs with the control operations, and runs a statement
// without a program of its own as a Step. BranchLK and LeaveUnlessLK are
// an IF's or WHILE's condition that is one comparison of the LONGINT
// variable Ref with a constant (Jump.Than), joined with its Branch or
// LeaveIfFalse. IResultL is IResult of a LONGINT result. FrameForNext is
// the ENDFOR of a FOR loop inside a body, its bounds Ref among the run's:
// back to Target while the loop goes on.
// clang-format off
#define ORLAMEK_REG_OPS(X) \
  X(ILoadK) X(ILoadL) X(ILoad) X(INeg) X(IAdd) X(ISub) X(IMul) X(IDiv) X(IRem) \
  X(IAddK) X(ISubK) X(IMulK) X(IDivK) X(IRemK) X(IAddL) X(ISubL) X(IMulL) \
  X(IAddLK) X(ISubLK) X(IMulLK) X(IDivLK) X(IRemLK) X(ICmpLK) X(IAddToL) \
  X(FLoadK) X(FLoadR) X(FLoadL) X(FLoad) X(FNeg) X(FAdd) X(FSub) X(FMul) X(FDiv) \
  X(FAddK) X(FSubK) X(FMulK) X(FDivK) X(FAddR) X(FSubR) X(FMulR) X(FDivR) \
  X(FAddRK) X(FSubRK) X(FMulRK) X(FDivRK) X(FRSubK) X(FRDivK) X(FRSubR) X(FRDivR) \
  X(BLoad) X(BNot) X(BAnd) X(BOr) X(BXor) X(BSame) X(BDiffer) X(ICmp) X(ICmpK) X(FCmp) \
  X(IToF) X(FCheck) X(FCall) X(FCallArgs) X(Call) X(ICall) X(ICallArgs) X(FBuiltin) \
  X(IStoreL) X(IStore) X(FStoreR) X(FStore) X(IResult) X(IResultL) X(FResult) X(Done) X(Test) \
  /* REAL variables a loop holds in registers of their own */ \
  X(FMove) X(FHold) X(FHeld) \
  /* control, in bodies and loops */ \
  X(Step) X(Condition) X(Branch) X(Goto) X(Pass) X(End) X(Poll) X(LeaveIfFalse) X(Loop) X(ForNext) \
  X(BranchLK) X(LeaveUnlessLK) X(FrameForNext)
// clang-format on

enum class RegOp : std::uint8_t {
#define ORLAMEK_REG_OP_ENUM(name) k##name,
  ORLAMEK_REG_OPS(ORLAMEK_REG_OP_ENUM)
#undef ORLAMEK_REG_OP_ENUM
};

struct RegInstruction {
  RegOp Kind = RegOp::kDone;
  std::uint8_t D = 0;
  std::uint8_t A = 0;
  std::uint8_t B = 0;
  std::uint8_t Holds = 0;  // the comparisons: bit 0, 1 or 2 set where less, equal or greater satisfies them
  std::int16_t Type = 0;   // the loads and stores: the variable's or the result's type
  std::int32_t Ref = 0;
  std::int32_t Step = 0;  // in a body: the step whose statement it is part of
  Pos At;                 // where its stop is reported
  struct JumpFields {
    std::int32_t
        Target;         // Branch (taken when A is false), BranchLK, Goto, Loop, the ForNexts: where to go on
    std::int32_t Than;  // BranchLK, LeaveUnlessLK: the constant compared with
  };
  union {
    std::int64_t I = 0;  // the I...K forms; the F...Call forms, FBuiltin: the statement's call
    double F;            // the F...K forms
    JumpFields Jump;
  };
};

// The registers a program may use of each kind.
inline constexpr int kRegisters = 16;

// A REAL variable that a loop's program holds in Real register Reg (from
// kRegisters on) while it runs: read from its record when the program
// starts, and stored back, where the program has changed it, before
// anything but the program itself can look at the record. FMove copies
// register A into D; FHold is the variable's store (D its register), and
// FHeld the same where the value was worked out into D itself.
struct HeldReal {
  std::int32_t Ref = 0;  // one of the program's references to it
  std::uint8_t Reg = 0;
};
inline constexpr int kHeldReals = 8;

// A variable the statement names, as it was classified when compiled: a
// local of the running call or a global, of one type. Before each run the
// reference must still classify so, or the statement runs from its text.
struct VarRef {
  BoundedString<30> Name;
  bool Local = false;
  std::int16_t Type = 0;
};

struct Argument {
  std::int16_t Type = 0;
  bool ByRef = false;
  std::int32_t Expr = -1;            // a node; for a by-reference argument, a variable reference
  BoundedString<30> Name;            // a script routine's parameter
  Pos End;                           // just after the argument's expression
  std::vector<RegInstruction> Code;  // a numeric value's register program, storing it
};

// A call of a script routine or a built-in function.
struct Call {
  RoutineRec Routine;
  std::vector<Argument> Args;
  Pos ArgsEnd;    // after the last argument (a built-in's failure is reported here)
  Pos AfterCall;  // after ")" (or the name when there is no argument list)
  int EndToken = 0;
  int Level = 0;                // the nesting guards the text holds inside this call, its own included
  RealDirect Direct = nullptr;  // a built-in function of one REAL: its double form
  // A built-in of the table with no argument by reference and none that
  // calls: nothing changes a variable between its argument's evaluation and
  // the handler's return, and the handler only reads it, so a STRING
  // variable is passed where it is held instead of as a copy.
  bool Viewed = false;
};

// What a statement that begins with a routine name is.
enum class RoutineForm : std::uint8_t {
  kCall,       // a call of a script routine or a built-in function
  kResult,     // F := value, inside function F
  kIncrement,  // inc
  kDecrement,  // dec
};

struct Fragment;

// Whether node `index` of `f` (none where negative) calls a routine.
bool CallsRoutine(const Fragment& f, std::int32_t index);

struct Fragment {
  int Kind = 0;                   // the first token's code: a row of the statement list
  Pos Start;                      // where its text begins
  Pos First;                      // just after its first token
  std::uint16_t FirstColumn = 0;  // where its first token begins
  Pos End;                        // where the scan stands after the statement (after a compound's head)
  int EndToken = 0;               // the token the scan stands on there
  int MaxLevel = 0;               // the deepest nesting of guards the text holds inside the statement
  std::vector<Node> Nodes;
  std::vector<IntInstruction> IntCode;
  std::vector<RealInstruction> RealCode;
  std::vector<RegInstruction> RegCode;  // the statement's register program, when it has one
  std::vector<VarRef> Refs;
  std::vector<Call> Calls;

  std::int32_t Target = -1;     // the variable stored into: assigned, read, stepped or FOR's control
  std::int32_t File = -1;       // WRITE and READ: the TEXT variable named first
  std::int32_t Expr = -1;       // the value, the condition, inc's amount or FOR's start
  std::int32_t Limit = -1;      // FOR
  std::int32_t Step = -1;       // FOR, optional
  std::int32_t CallIndex = -1;  // a call statement's call
  RoutineForm Form = RoutineForm::kCall;  // a statement that begins with a routine name
  Pos LoopHead;                           // WHILE: just after the keyword, where each pass tests again
  Pos StoreAt;            // where storing Target reports its stop: after the value read or stored
  bool NewLine = false;   // WRITELN, READLN
  bool Downward = false;  // FOR ... DOWNTO
  struct Item {
    std::int32_t Expr;
    bool Numeric;
  };
  std::vector<Item> Items;  // WRITE
  std::int16_t ResultType = 0;
  std::string Word;  // the routine name as written, compared with the running routine's
  // A declaration block, read only to check it: its entries in order.
  struct Declaration {
    std::string Name;  // as the scanner read it: upper-cased
    Pos At;            // just after the name
    int Type = 0;
    Pos TypeEnd;             // just after its type
    std::int32_t Expr = -1;  // its initial value's node, if it has one
    Pos ValueEnd;            // where the value's store reports its stop
    std::int32_t Ref = -1;   // compiled: the variable it declares, as a routine's frame holds it
  };
  std::vector<Declaration> Declared;

  // A statement of a plain kind (a function's result excluded): it declares
  // nothing and leaves no statement block, so a loop or routine body of such
  // statements may run inside the compiled code. Simple: one that calls no
  // script routine either.
  bool Plain = false;
  bool CallsRoutines = false;  // it calls a script routine
  bool Simple() const { return Plain && !CallsRoutines; }
};

}  // namespace orlamek::compiled
