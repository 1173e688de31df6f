// The compiled form of one statement: a small tree of nodes, held by the scan
// position where the statement's text begins. Literals are converted once,
// names are kept as references that are resolved to their VAR records before
// each run, and every position the statement's text would report a stop or
// an error from is kept in the node that can cause it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/tokens.h"
#include "tables/routine_table.h"
#include "tables/var_table.h"
#include "values/bounded_string.h"
#include "values/real48.h"
#include "values/var_storage.h"

namespace orlamek::compiled {

// A scan position: a line and the column after the last token read.
struct Pos {
  std::uint32_t Line = 0;
  std::uint16_t Column = 0;
};

// A number while an expression is worked out: an integer below 2^40 in
// magnitude as itself, anything else as its Real. Both forms stand for the
// same Real, so every result is the one the Real arithmetic gives.
struct Num {
  std::int64_t Bits = 0;  // the integer, or the Real's six bytes
  bool IsInt = true;

  static Num OfInt(std::int64_t value) { return Num{value, true}; }
  static Num OfReal(Real value) {
    Num number{0, false};
    const Real::Bytes bytes = value.ToBytes();
    std::memcpy(&number.Bits, bytes.data(), bytes.size());
    return number;
  }
  Real AsReal() const {
    Real::Bytes bytes;
    std::memcpy(bytes.data(), &Bits, bytes.size());
    return Real::FromBytes(bytes);
  }
  Real ToReal() const { return IsInt ? Real::FromInt(Bits) : AsReal(); }
};

// What stands for "not an integer below 2^40" in the integer evaluation.
inline constexpr std::int64_t kNotExact = INT64_MIN;

enum class Op : std::uint8_t {
  // numeric
  kNumConst,
  kNumVar,
  kNeg,
  kAdd,
  kSub,
  kMul,
  kDiv,
  kRem,
  kPow,
  kNumCall,
  // string
  kStrConst,
  kStrVar,
  kConcat,
  kStrCall,
  // truth
  kBoolConst,
  kBoolVar,
  kNot,
  kAnd,
  kOr,
  kXor,
  kSame,    // "=" between truth values
  kDiffer,  // "<>" between truth values
  kNumRel,
  kStrRel,
  kBoolCall,
  kEof,
};

struct Node {
  explicit Node(Op kind) : Kind(kind) {}

  Op Kind;
  std::uint8_t Relation = 0;  // the token code of a comparison's operator
  bool Truth = false;         // kBoolConst
  // Integer operands and + - * % only, and no call: worked out in 64 bits
  // while every value is an integer below 2^40, and again as Reals if not.
  bool IntOnly = false;
  std::int16_t Type = 0;   // a variable's type
  std::int32_t Code = -1;  // an IntOnly node's first instruction in Fragment::IntCode
  std::int32_t A = -1;     // first operand; the reference of a variable; the call of a call
  std::int32_t B = -1;     // second operand
  Pos At;                  // where this node's stop is reported: just after its last operand
  Num Constant;            // kNumConst
  std::string Text;        // kStrConst, up to its first zero byte
};

// The integer evaluation of an IntOnly node as a short program for a stack
// of 64-bit integers: operands are pushed, operators replace the top ones.
enum class IntOp : std::uint8_t {
  kConst,
  kVar,
  kLongVar,  // a LONGINT variable
  kNeg,
  kAdd,
  kSub,
  kMul,
  kRem,
  kAddConst,  // the right operand is the instruction's constant
  kSubConst,
  kMulConst,
  kRemConst,    // by a constant that is a 32-bit integer other than 0
  kAddLongVar,  // the right operand is the instruction's LONGINT variable
  kSubLongVar,
  kMulLongVar,
  kEnd,
};

struct IntInstruction {
  IntOp Kind;
  std::int16_t Type = 0;   // kVar
  std::int32_t Ref = 0;    // kVar
  std::int64_t Value = 0;  // the constants
};

// The deepest stack an integer program may use.
inline constexpr int kIntStack = 32;

// A variable the statement names, as it was classified when compiled: a
// local of the running call or a global, of one type. Before each run the
// reference must still classify so, or the statement runs from its text.
struct VarRef {
  BoundedString<30> Name;
  bool Local = false;
  std::int16_t Type = 0;
  VarRec* Global = nullptr;  // once found: globals stay where they are for the whole run
};

struct Argument {
  std::int16_t Type = 0;
  bool ByRef = false;
  std::int32_t Expr = -1;  // a node; for a by-reference argument, a variable reference
  BoundedString<30> Name;  // a script routine's parameter
  Pos End;                 // just after the argument's expression
};

// A call of a script routine or a built-in function.
struct Call {
  RoutineRec Routine;
  std::vector<Argument> Args;
  Pos ArgsEnd;    // after the last argument (a built-in's failure is reported here)
  Pos AfterCall;  // after ")" (or the name when there is no argument list)
  int EndToken = 0;
  int Level = 0;  // the nesting guards the text holds inside this call, its own included
  // A built-in's value arguments, kept from call to call while no run of the
  // call is in progress (a routine called in an argument may run it again).
  std::vector<std::unique_ptr<OwnedStorage>> Values;
  bool Busy = false;
};

struct Fragment;

// One step of a loop body run inside the compiled code: a statement, an IF
// statement's condition (false: on at Target), a jump to Target, or the end
// of a passage over a part not taken (the scan goes to To, on Token).
struct BodyStep {
  enum StepKind : std::uint8_t { kRun, kIf, kGoto, kSkip };
  StepKind Kind = kRun;
  Fragment* F = nullptr;
  std::int32_t Target = -1;
  int Depth = 0;  // the IF parts it is inside
  Pos To;
  int Token = 0;
};

// Statement kinds beyond the first-token codes.
inline constexpr int kResultStatement = 1000;  // F := value inside function F
inline constexpr int kIncDecStatement = 1001;
inline constexpr int kConditionFragment = 1002;  // a WHILE condition alone, run by WEND

struct Fragment {
  int Kind = 0;      // the first token's code, or one of the kinds above
  Pos End;           // where the scan stands after the statement (after a compound's head)
  int EndToken = 0;  // the token the scan stands on there
  int MaxLevel = 0;  // the deepest nesting of guards the text holds inside the statement
  std::vector<Node> Nodes;
  std::vector<IntInstruction> IntCode;
  std::vector<VarRef> Refs;
  std::vector<Call> Calls;

  std::int32_t Target = -1;  // the assigned, read, stepped or file variable
  std::int32_t File = -1;    // WRITE and READ: the TEXT variable named first
  std::int32_t Expr = -1;    // the value, condition or start
  std::int32_t Limit = -1;   // FOR
  std::int32_t Step = -1;    // FOR, optional
  std::int32_t CallIndex = -1;
  Pos Head;           // after the head keyword (WHILE, FOR's ":=" value, READ's variable, inc's amount)
  bool Flag = false;  // WRITELN, DOWNTO, inc, READLN
  struct Item {
    std::int32_t Expr;
    bool Numeric;
  };
  std::vector<Item> Items;  // WRITE
  std::int16_t ResultType = 0;
  std::string Word;  // the routine name as written, compared with the running routine's

  Pos Start;  // where its text begins
  // A statement that changes no table and leaves no statement block: an
  // assignment, inc or dec, WRITE, WRITELN, READ, READLN, a call of a
  // built-in or ";", calling no script routine. A loop of such statements
  // may run inside the compiled code.
  bool Simple = false;
  bool CallsRoutines = false;  // it calls a script routine
  // A loop end: its body, from the loop's head on, as steps; none while
  // that is not known.
  std::vector<struct BodyStep> Body;
  bool BodyKnown = false;
  bool BodyPlain = false;  // statements only, no IF
  // Passes of the loop end so far, and the pass of the next try to know its
  // body: the body's parts may not all have run yet, so tries go on, ever
  // more seldom.
  std::uint64_t BodyPasses = 0;
  std::uint64_t BodyNextTry = 1;

  int Active = 0;  // runs in progress (a routine it calls may run it again)
  // The statement that followed it last time, and where.
  Pos FollowPos;
  Fragment* Follow = nullptr;
  // The last resolution of Refs, good while VAR has not changed and the
  // depth is the same.
  std::uint64_t ResolvedChanges = ~std::uint64_t{0};
  int ResolvedDepth = -2;
  std::vector<VarRec*> Resolved;
  // ENDFOR: the record of a global control variable, once found.
  VarRec* Control = nullptr;
};

}  // namespace orlamek::compiled
