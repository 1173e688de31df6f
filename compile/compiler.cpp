// Reads one statement's text into a Fragment. The reading follows the text
// readers token for token, with the same scanner and the same look-ahead, so
// that each node stands exactly where its operation would run, and the
// nesting guards they hold are counted. What is not compiled (declarations,
// CONTINUE, most system procedures, headers not parsed yet) abandons the
// compilation; so does anything the text readers would report.
#include "compile/compiler.h"

#include <utility>

#include "core/interpreter.h"
#include "core/statements.h"
#include "expr/relations.h"
#include "stmt/sysproc_ids.h"
#include "values/type_codes.h"

namespace orlamek::compiled {
namespace {

class FragmentCompiler {
 public:
  FragmentCompiler(Interpreter& interpreter, Fragment& fragment) : In(interpreter), F(fragment) {}

  // False, with nothing read beyond the first token, for a statement of a
  // kind that is never compiled.
  bool Statement() {
    Next();
    F.Kind = In.Token;
    bool plain = false;
    switch (In.Token) {
#define ORLAMEK_TEXT_READER(token, handler)
#define ORLAMEK_BOTH_READER(token, handler, form, isPlain) \
  case token:                                              \
    Read##form();                                          \
    plain = isPlain;                                       \
    break;
      ORLAMEK_STATEMENTS(ORLAMEK_TEXT_READER, ORLAMEK_BOTH_READER)
#undef ORLAMEK_BOTH_READER
#undef ORLAMEK_TEXT_READER
      default: return false;
    }
    Finish();
    // A function's result statement is checked against the running routine
    // before each run, which a loop's body steps are not.
    const bool result = F.Kind == tkRoutineName && F.Form == RoutineForm::kResult;
    F.Simple = plain && !result && !F.CallsRoutines;
    return true;
  }

  // A WHILE loop's condition alone, from the loop's head.
  void LoopCondition() {
    F.Kind = tkWHILE;
    ReadWhileCondition();
    Finish();
  }

 private:
  void Finish() {
    F.End = Here();
    F.EndToken = In.Token;
    for (std::size_t i = 0; i < F.Nodes.size(); ++i) Flatten(static_cast<std::int32_t>(i));
    for (const Call& call : F.Calls)
      if (call.Routine.RoutineKind == kScriptRoutine) F.CallsRoutines = true;
  }

 private:
  // One nesting guard of the text readers, held for as long as the reading
  // of its construct lasts.
  class Guard {
   public:
    explicit Guard(FragmentCompiler& c) : C(c) {
      if (++C.Level > C.F.MaxLevel) C.F.MaxLevel = C.Level;
    }
    ~Guard() { --C.Level; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    FragmentCompiler& C;
  };

  [[noreturn]] static void Abandon() { throw CompileAbandoned{}; }

  // --- the statement kinds that compile, as the statement list names them ---

  void ReadEmpty() {}
  void ReadWrite() { Write(false); }
  void ReadWriteln() {
    F.NewLine = true;
    if (Peek() == tkSemicolon)
      Next();
    else
      Write(true);
  }
  void ReadRead() { Read(false); }
  void ReadReadln() { Read(true); }
  void ReadIf() {
    F.Expr = Condition();
    if (Peek() == tkBEGIN) Next();
  }
  void ReadWhile() { ReadWhileCondition(); }
  void ReadWhileCondition() {
    F.LoopHead = Here();
    F.Expr = Condition();
  }
  void ReadWend() {}
  void ReadFor() { For(); }
  void ReadEndfor() {}
  void ReadRepeat() {}
  void ReadUntil() { F.Expr = Condition(); }
  void ReadReturn() { ResultValue(); }
  void ReadEndRoutine() {}
  void ReadAssignment() { Assignment(); }
  void ReadRoutineStatement() { RoutineStatement(); }

  // Gives an IntOnly operation its integer program, unless the program
  // would need a deeper stack than the evaluation has.
  void Flatten(std::int32_t index) {
    Node& node = F.Nodes[static_cast<std::size_t>(index)];
    if (!node.IntOnly || node.Kind == Op::kNumConst || node.Kind == Op::kNumVar) return;
    const std::size_t start = F.IntCode.size();
    if (!Emit(index, 0)) {
      F.IntCode.resize(start);
      return;
    }
    F.IntCode.push_back(IntInstruction{IntOp::kEnd});
    F.Nodes[static_cast<std::size_t>(index)].Code = static_cast<std::int32_t>(start);
  }

  bool Emit(std::int32_t index, int height) {
    const Node node = F.Nodes[static_cast<std::size_t>(index)];
    if (height + 1 > kIntStack) return false;
    switch (node.Kind) {
      case Op::kNumConst: {
        IntInstruction push{IntOp::kConst};
        push.Value = node.Constant.Bits;
        F.IntCode.push_back(push);
        return true;
      }
      case Op::kNumVar: {
        IntInstruction push{node.Type == vtLongint ? IntOp::kLongVar : IntOp::kVar};
        push.Type = node.Type;
        push.Ref = node.A;
        F.IntCode.push_back(push);
        return true;
      }
      case Op::kNeg:
        if (!Emit(node.A, height)) return false;
        F.IntCode.push_back(IntInstruction{IntOp::kNeg});
        return true;
      default: break;
    }
    if (!Emit(node.A, height)) return false;
    const Node& right = F.Nodes[static_cast<std::size_t>(node.B)];
    const bool constant =
        right.Kind == Op::kNumConst &&
        (node.Kind != Op::kRem ||
         (right.Constant.Bits != 0 && right.Constant.Bits >= INT32_MIN && right.Constant.Bits <= INT32_MAX));
    const IntOp op = node.Kind == Op::kAdd   ? (constant ? IntOp::kAddConst : IntOp::kAdd)
                     : node.Kind == Op::kSub ? (constant ? IntOp::kSubConst : IntOp::kSub)
                     : node.Kind == Op::kMul ? (constant ? IntOp::kMulConst : IntOp::kMul)
                                             : (constant ? IntOp::kRemConst : IntOp::kRem);
    if (constant) {
      IntInstruction apply{op};
      apply.Value = right.Constant.Bits;
      F.IntCode.push_back(apply);
      return true;
    }
    if (right.Kind == Op::kNumVar && right.Type == vtLongint && node.Kind != Op::kRem) {
      IntInstruction apply{node.Kind == Op::kAdd   ? IntOp::kAddLongVar
                           : node.Kind == Op::kSub ? IntOp::kSubLongVar
                                                   : IntOp::kMulLongVar};
      apply.Ref = right.A;
      F.IntCode.push_back(apply);
      return true;
    }
    if (!Emit(node.B, height + 1)) return false;
    F.IntCode.push_back(IntInstruction{op});
    return true;
  }
  Pos Here() const { return Pos{In.LineNo, In.Column}; }
  TokenCode Peek() { return In.PeekToken(); }
  void Next() { In.NextToken(); }
  void Expect(TokenCode code) {
    Next();
    if (In.Token != code) Abandon();
  }

  std::int32_t Add(Node node) {
    F.Nodes.push_back(std::move(node));
    return static_cast<std::int32_t>(F.Nodes.size() - 1);
  }
  std::int32_t Binary(Op kind, std::int32_t a, std::int32_t b) {
    Node node{kind};
    node.A = a;
    node.B = b;
    node.At = Here();
    node.IntOnly = (kind == Op::kAdd || kind == Op::kSub || kind == Op::kMul || kind == Op::kRem) &&
                   IntOnly(a) && IntOnly(b);
    return Add(std::move(node));
  }
  bool IntOnly(std::int32_t node) const { return F.Nodes[static_cast<std::size_t>(node)].IntOnly; }

  // The variable the scanner has just classified (Vars.Rec holds it).
  std::int32_t Ref() {
    VarRef ref;
    ref.Name = In.Vars->Rec->Name;
    ref.Local = In.Token == tkLocalVar;
    ref.Type = In.Vars->Rec->VarType;
    for (std::size_t i = 0; i < F.Refs.size(); ++i) {
      const VarRef& known = F.Refs[i];
      if (known.Local == ref.Local && known.Name == ref.Name) return static_cast<std::int32_t>(i);
    }
    F.Refs.push_back(ref);
    return static_cast<std::int32_t>(F.Refs.size() - 1);
  }

  // --- numeric expressions ---

  std::int32_t Numeric() {
    Guard guard(*this);
    std::int32_t x = Term();
    for (;;) {
      const TokenCode op = Peek();
      if (op != tkPlus && op != tkMinus) return x;
      Next();
      const std::int32_t y = Term();
      x = Binary(op == tkPlus ? Op::kAdd : Op::kSub, x, y);
    }
  }

  std::int32_t Term() {
    std::int32_t x = Power();
    for (;;) {
      const TokenCode op = Peek();
      if (op != tkStar && op != tkSlash && op != tkPercent) return x;
      Next();
      const std::int32_t y = Power();
      x = Binary(op == tkStar ? Op::kMul : op == tkSlash ? Op::kDiv : Op::kRem, x, y);
    }
  }

  std::int32_t Power() {
    const std::int32_t x = Signed();
    if (Peek() != tkPOWER) return x;
    Next();
    const std::int32_t y = Signed();
    return Binary(Op::kPow, x, y);
  }

  std::int32_t Signed() {
    const TokenCode sign = Peek();
    if (sign == tkPlus || sign == tkMinus) Next();
    const std::int32_t x = Factor();
    if (sign != tkMinus) return x;
    Node node{Op::kNeg};
    node.A = x;
    node.IntOnly = IntOnly(x);
    return Add(std::move(node));
  }

  std::int32_t Factor() {
    if (Peek() != tkLParen) return Operand();
    Next();
    const std::int32_t x = Numeric();
    Next();
    if (In.Token != tkRParen) Abandon();
    return x;
  }

  std::int32_t Operand() {
    switch (Peek()) {
      case tkLocalVar:
      case tkGlobalVar: {
        Next();
        if (!IsNumericType(In.Vars->Rec->VarType)) Abandon();
        Node node{Op::kNumVar};
        node.Type = In.Vars->Rec->VarType;
        node.IntOnly = node.Type != vtReal;
        node.A = Ref();
        return Add(std::move(node));
      }
      case tkIntegerLit:
      case tkRealLit: {
        Next();
        const Real::ParseResult literal = Real::Parse(In.TokenText);
        if (!literal.Ok) Abandon();
        Node node{Op::kNumConst};
        std::int64_t whole = 0;
        node.Constant = literal.Value.ToExactInteger(whole) ? Num::OfInt(whole) : Num::OfReal(literal.Value);
        node.IntOnly = node.Constant.IsInt;
        return Add(std::move(node));
      }
      case tkRoutineName: {
        Node node{Op::kNumCall};
        node.A = FunctionOperand(&IsNumericType);
        return Add(std::move(node));
      }
      default: Abandon();
    }
  }

  // What a routine's record says, or abandon while its header is unread:
  // reading it is an effect of the text's first run.
  const RoutineRec& KnownRoutine() {
    if (In.Routines.Rec->ParamCount == -1) Abandon();
    return *In.Routines.Rec;
  }

  bool IsNumericStart() {
    const TokenCode next = Peek();
    if (IsNumericOpening(next)) return true;
    switch (next) {
      case tkLocalVar:
      case tkGlobalVar: return IsNumericType(In.Vars->Rec->VarType);
      case tkRoutineName: return IsNumericType(KnownRoutine().ResultType);
      default: return false;
    }
  }

  bool IsStringStart() {
    switch (Peek()) {
      case tkStringLit: return true;
      case tkLocalVar:
      case tkGlobalVar: return IsStringType(In.Vars->Rec->VarType);
      case tkRoutineName: return IsStringResultType(KnownRoutine().ResultType);
      default: return false;
    }
  }

  bool IsFileVariable() {
    const TokenCode next = Peek();
    return IsVariableToken(next) && In.Vars->Rec->VarType == vtText;
  }

  // --- calls ---

  // Consumes the name of a function operand: a call of a script routine or
  // a built-in, the index in F.Calls.
  std::int32_t FunctionOperand(bool (*accepts)(int type)) {
    Next();
    const RoutineRec& routine = KnownRoutine();
    if (!accepts(routine.ResultType)) Abandon();
    return CallOf();
  }

  // The call of the routine whose name was just read.
  std::int32_t CallOf() {
    Guard guard(*this);
    Call call;
    call.Level = Level;
    call.Routine = KnownRoutine();
    const RoutineRec& routine = call.Routine;
    if (routine.RoutineKind != kScriptRoutine && routine.RoutineKind != kBuiltinFunction) Abandon();
    if (routine.ParamCount != 0) Expect(tkLParen);
    for (int position = 1; position <= routine.ParamCount; ++position) {
      if (!In.Params.FindParam(routine.Name.View(), static_cast<std::uint8_t>(position))) Abandon();
      const ParamRec param = *In.Params.Rec;
      Argument argument;
      argument.Type = param.VarType;
      argument.Name = param.Name;
      argument.ByRef = routine.RoutineKind == kBuiltinFunction && param.ByRef != 0;
      if (argument.ByRef) {
        if (!IsVariableToken(Peek())) Abandon();
        Next();
        if (In.Vars->Rec->VarType != param.VarType) Abandon();
        argument.Expr = Ref();
      } else {
        argument.Expr = ValueOf(param.VarType);
      }
      argument.End = Here();
      call.Args.push_back(argument);
      if (Peek() == tkComma) Next();
    }
    call.ArgsEnd = Here();
    if (routine.ParamCount != 0) Expect(tkRParen);
    call.AfterCall = Here();
    call.EndToken = In.Token;
    F.Calls.push_back(std::move(call));
    return static_cast<std::int32_t>(F.Calls.size() - 1);
  }

  // An argument or initial value of a storage type: numeric, a condition
  // for a BOOLEAN, else a string.
  std::int32_t ValueOf(int type) {
    if (IsNumericType(type)) return Numeric();
    if (type == vtBoolean) return Condition();
    return String();
  }

  // The running function's result: nothing for a procedure.
  void ResultValue() {
    F.ResultType = In.Frame->ResultType;
    if (IsNumericType(F.ResultType))
      F.Expr = Numeric();
    else if (IsStringType(F.ResultType))
      F.Expr = String();
    else if (IsBooleanType(F.ResultType))
      F.Expr = Condition();
  }

  // --- strings ---

  std::int32_t String() {
    Guard guard(*this);
    std::int32_t s = StringOperand();
    while (Peek() == tkPlus) {
      Next();
      const std::int32_t t = StringOperand();
      s = Binary(Op::kConcat, s, t);
    }
    return s;
  }

  std::int32_t StringOperand() {
    switch (Peek()) {
      case tkLocalVar:
      case tkGlobalVar: {
        Next();
        if (!IsStringType(In.Vars->Rec->VarType)) Abandon();
        Node node{Op::kStrVar};
        node.A = Ref();
        return Add(std::move(node));
      }
      case tkStringLit: {
        Next();
        Node node{Op::kStrConst};
        const std::size_t end = In.TokenText.find('\0');
        node.Text = In.TokenText.substr(0, end);
        return Add(std::move(node));
      }
      case tkRoutineName: {
        Node node{Op::kStrCall};
        node.A = FunctionOperand(&IsStringResultType);
        return Add(std::move(node));
      }
      default: Abandon();
    }
  }

  // --- conditions ---

  std::int32_t Condition() {
    Guard guard(*this);
    Expect(tkLParen);
    std::int32_t x = Disjunction();
    const TokenCode relation = Peek();
    if (relation == tkEqual || relation == tkNotEqual) {
      Next();
      const std::int32_t y = Disjunction();
      x = Binary(relation == tkEqual ? Op::kSame : Op::kDiffer, x, y);
    }
    Expect(tkRParen);
    return x;
  }

  // operand { op operand }, left to right
  using Reader = std::int32_t (FragmentCompiler::*)();
  std::int32_t Chain(TokenCode op, Op kind, Reader operand) {
    std::int32_t x = (this->*operand)();
    while (Peek() == op) {
      Next();
      const std::int32_t y = (this->*operand)();
      x = Binary(kind, x, y);
    }
    return x;
  }
  std::int32_t Disjunction() { return Chain(tkOR, Op::kOr, &FragmentCompiler::XorChain); }
  std::int32_t XorChain() { return Chain(tkXOR, Op::kXor, &FragmentCompiler::AndChain); }
  std::int32_t AndChain() { return Chain(tkAND, Op::kAnd, &FragmentCompiler::Negation); }

  std::int32_t Negation() {
    const bool negated = Peek() == tkNOT;
    if (negated) Next();
    const std::int32_t x = Peek() == tkLParen ? Condition() : BoolOperand();
    if (!negated) return x;
    Node node{Op::kNot};
    node.A = x;
    return Add(std::move(node));
  }

  std::int32_t Relation() {
    Next();
    if (!IsRelational(In.Token)) Abandon();
    return In.Token;
  }

  std::int32_t Comparison(bool numeric) {
    const std::int32_t left = numeric ? Numeric() : String();
    const std::int32_t relation = Relation();
    const std::int32_t right = numeric ? Numeric() : String();
    const std::int32_t node = Binary(numeric ? Op::kNumRel : Op::kStrRel, left, right);
    F.Nodes[static_cast<std::size_t>(node)].Relation = static_cast<std::uint8_t>(relation);
    return node;
  }

  std::int32_t BoolOperand() {
    if (IsNumericStart()) return Comparison(true);
    if (IsStringStart()) return Comparison(false);
    switch (Peek()) {
      case tkTRUE:
      case tkFALSE: {
        Next();
        Node node{Op::kBoolConst};
        node.Truth = In.Token == tkTRUE;
        return Add(std::move(node));
      }
      case tkLocalVar:
      case tkGlobalVar: {
        Next();
        if (!IsBooleanType(In.Vars->Rec->VarType)) Abandon();
        Node node{Op::kBoolVar};
        node.A = Ref();
        return Add(std::move(node));
      }
      case tkRoutineName: {
        Next();
        const RoutineRec& routine = KnownRoutine();
        if (!IsBooleanType(routine.ResultType)) Abandon();
        if (routine.RoutineKind == kSystemProcedure && routine.SysProcId == kEof) return Eof();
        Node node{Op::kBoolCall};
        node.A = CallOf();
        return Add(std::move(node));
      }
      default: Abandon();
    }
  }

  // eof "(" TEXT variable ")"
  std::int32_t Eof() {
    Guard guard(*this);
    Expect(tkLParen);
    if (!IsFileVariable()) Abandon();
    Next();
    Node node{Op::kEof};
    node.A = Ref();
    Expect(tkRParen);
    return Add(std::move(node));
  }

  // --- statements ---

  void Assignment() {
    F.Target = Ref();
    const int type = In.Vars->Rec->VarType;
    Expect(tkAssign);
    if (!IsNumericType(type) && !IsStringType(type) && !IsBooleanType(type)) Abandon();
    F.Expr = ValueOf(type);
    F.StoreAt = Here();
    if (Peek() == tkSemicolon) Next();
  }

  void Write(bool newLine) {
    F.NewLine = newLine;
    Expect(tkLParen);
    if (IsFileVariable()) {
      Next();
      F.File = Ref();
    }
    do {
      if (IsNumericStart()) {
        F.Items.push_back({Numeric(), true});
      } else if (IsStringStart()) {
        F.Items.push_back({String(), false});
      } else {
        const TokenCode next = Peek();
        if (IsVariableToken(next) || next == tkRoutineName) Abandon();
      }
      if (Peek() == tkComma) Next();
    } while (IsWriteItemToken(Peek()));
    Expect(tkRParen);
    if (Peek() == tkSemicolon) Next();
  }

  void Read(bool newLine) {
    F.NewLine = newLine;
    Expect(tkLParen);
    if (IsFileVariable()) {
      Next();
      F.File = Ref();
      if (Peek() == tkComma) Next();
    }
    Next();
    if (!IsVariableToken(In.Token)) Abandon();
    const int type = In.Vars->Rec->VarType;
    if (!IsNumericType(type) && !IsStringType(type)) Abandon();
    F.Target = Ref();
    F.StoreAt = Here();
    Expect(tkRParen);
    if (Peek() == tkSemicolon) Next();
  }

  void For() {
    if (!IsVariableToken(Peek())) Abandon();
    if (!IsNumericType(In.Vars->Rec->VarType)) Abandon();
    Next();
    F.Target = Ref();
    Expect(tkAssign);
    F.Expr = Numeric();
    F.StoreAt = Here();
    Next();
    if (In.Token != tkTO && In.Token != tkDOWNTO) Abandon();
    F.Downward = In.Token == tkDOWNTO;
    F.Limit = Numeric();
    if (Peek() == tkSTEP) {
      Next();
      F.Step = Numeric();
    }
  }

  // Inside function F, "F :=" assigns its result. The text reader looks
  // for ":=" only when the name is the running routine's, but what follows
  // the name is fixed text: a call is a call in every routine, and only the
  // result statement depends on which routine runs.
  void RoutineStatement() {
    F.Word = In.TokenText;
    const RoutineRec named = *In.Routines.Rec;
    const TokenCode next = Peek();
    *In.Routines.Rec = named;
    if (next == tkAssign) {
      if (In.TokenText != In.Frame->Name.View()) Abandon();
      Next();
      F.Form = RoutineForm::kResult;
      ResultValue();
      return;
    }
    const RoutineRec& routine = KnownRoutine();
    if (routine.RoutineKind == kSystemProcedure) {
      if (routine.SysProcId != kInc && routine.SysProcId != kDec) Abandon();
      IncOrDec(routine.SysProcId == kInc);
      return;
    }
    F.CallIndex = CallOf();
  }

  // inc|dec "(" variable [ [ "," ] numeric ] ")"
  void IncOrDec(bool increment) {
    Guard guard(*this);
    F.Form = increment ? RoutineForm::kIncrement : RoutineForm::kDecrement;
    Expect(tkLParen);
    Next();
    if (!IsVariableToken(In.Token) || !IsNumericType(In.Vars->Rec->VarType)) Abandon();
    F.Target = Ref();
    if (Peek() == tkComma) Next();
    if (IsNumericStart()) F.Expr = Numeric();
    F.StoreAt = Here();
    Expect(tkRParen);
  }

  Interpreter& In;
  Fragment& F;
  int Level = 0;
};

// Reading the text to compile it: everything the reading changes is put
// back afterwards, and an error met on the way abandons the compilation.
class CompileScope {
 public:
  CompileScope(Interpreter& in, bool& compiling) : In(in), Compiling(compiling), State(in.SaveScanState()) {
    Compiling = true;
  }
  ~CompileScope() {
    Compiling = false;
    In.RestoreScanState(State);
  }
  CompileScope(const CompileScope&) = delete;
  CompileScope& operator=(const CompileScope&) = delete;

 private:
  Interpreter& In;
  bool& Compiling;
  ScanState State;
};

}  // namespace

std::unique_ptr<CompiledStatement> Compiler::Statement() { return Compile(false); }
std::unique_ptr<CompiledStatement> Compiler::WhileCondition() { return Compile(true); }

std::unique_ptr<CompiledStatement> Compiler::Compile(bool conditionOnly) {
  Fragment fragment;
  fragment.Start = Pos{In.LineNo, In.Column};
  try {
    const CompileScope scope(In, Compiling);
    FragmentCompiler compiler(In, fragment);
    if (conditionOnly)
      compiler.LoopCondition();
    else if (!compiler.Statement())
      return nullptr;
  } catch (const CompileAbandoned&) {
    return nullptr;
  }
  return std::make_unique<CompiledStatement>(std::move(fragment));
}

}  // namespace orlamek::compiled
