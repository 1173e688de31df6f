// The expression reader: one function per rule of the expression grammar,
// each leaving the scanner on the last token it took, as the text readers do.
#include "compile/expression_reader.h"

#include <utility>

#include "core/interpreter.h"
#include "core/messages.h"
#include "expr/relations.h"
#include "stmt/sysproc_ids.h"
#include "values/type_codes.h"

namespace orlamek::compiled {

// Walks the tree below a node and stops at the first call. A negative index is an absent operand
// and answers false. The variable kinds must return before the recursion, because their A indexes
// F.Refs and following it as a node would inspect an unrelated one.
bool CallsRoutine(const Fragment& f, std::int32_t index) {
  if (index < 0) return false;
  const Node& n = f.Nodes[static_cast<std::size_t>(index)];
  switch (n.Kind) {
    case Op::kNumCall:
    case Op::kStrCall:
    case Op::kBoolCall: return true;
    case Op::kNumVar:
    case Op::kStrVar:
    case Op::kBoolVar:
    case Op::kEof: return false;  // A names a variable
    default: return CallsRoutine(f, n.A) || CallsRoutine(f, n.B);
  }
}

Pos ExpressionReader::Here() const { return Pos{In.LineNo, In.Column}; }
TokenCode ExpressionReader::Peek() { return In.PeekToken(); }
void ExpressionReader::Next() { In.NextToken(); }
// The token is consumed even when it is the wrong one, so the refusal carries the position of the
// offending token.
void ExpressionReader::Expect(TokenCode code, const char* text) {
  Next();
  if (In.Token != code) Refuse(std::string(text) + msg::kExpectedSuffix);
}
// Control leaves by the exception, which is why switches ending in a call of this need no return
// after it. Nodes, references and calls already added to F stay there.
void ExpressionReader::Refuse(std::string message) const {
  throw CompileAbandoned{std::move(message), In.LineNo, In.Column};
}

// Operands are added before the node that uses them, so a child's index is lower than its
// parent's. Callers keep indexes and not references, since a later push_back may move the whole
// vector.
std::int32_t ExpressionReader::Add(Node node) {
  F.Nodes.push_back(std::move(node));
  return static_cast<std::int32_t>(F.Nodes.size() - 1);
}
std::int32_t ExpressionReader::Binary(Op kind, std::int32_t a, std::int32_t b) {
  Node node{kind};
  node.A = a;
  node.B = b;
  // Both operands have been read by now, so this is the end of the right one, the place a stop of
  // the operation is reported at.
  node.At = Here();
  // IntOnly speaks of the operands, not of the result: 7 / 2 is marked although it gives 3.5, and
  // the integer evaluation then answers kNotExact and leaves the work to the Reals. A power is
  // never marked.
  node.IntOnly =
      (kind == Op::kAdd || kind == Op::kSub || kind == Op::kMul || kind == Op::kDiv || kind == Op::kRem) &&
      IntOnly(a) && IntOnly(b);
  return Add(std::move(node));
}
bool ExpressionReader::IntOnly(std::int32_t node) const {
  return F.Nodes[static_cast<std::size_t>(node)].IntOnly;
}

// The variable the scanner has just classified (Vars.Rec holds it).
std::int32_t ExpressionReader::Ref() {
  // Reads what the last Next left in In.Token and Vars.Rec, so it has to run before another Peek
  // or Next, which may classify a different variable.
  VarRef ref;
  ref.Name = In.Vars->Rec->Name;
  ref.Local = In.Token == tkLocalVar;
  ref.Type = In.Vars->Rec->VarType;
  // One entry serves every mention of a variable in the statement: A + A makes two nodes sharing
  // one reference. A local and a global of the same name stay apart.
  for (std::size_t i = 0; i < F.Refs.size(); ++i) {
    const VarRef& known = F.Refs[i];
    if (known.Local == ref.Local && known.Name == ref.Name) return static_cast<std::int32_t>(i);
  }
  F.Refs.push_back(ref);
  return static_cast<std::int32_t>(F.Refs.size() - 1);
}

// --- numeric expressions ---

// The variable the next token names, when its type is one `accepts` takes.
Node ExpressionReader::VariableNode(bool (*accepts)(int type), Op kind, const char* mismatch) {
  Next();
  if (!accepts(In.Vars->Rec->VarType)) Refuse(mismatch);
  Node node{kind};
  node.Type = In.Vars->Rec->VarType;
  node.A = Ref();
  return node;
}

// Builds to the left: 10 - 3 - 2 becomes (10 - 3) - 2, which is 5. The operator is only peeked at
// before it is accepted, so whatever ends the expression is left for the caller.
std::int32_t ExpressionReader::Numeric() {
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

std::int32_t ExpressionReader::Term() {
  std::int32_t x = Power();
  for (;;) {
    const TokenCode op = Peek();
    if (op != tkStar && op != tkSlash && op != tkPercent) return x;
    Next();
    const std::int32_t y = Power();
    x = Binary(op == tkStar ? Op::kMul : op == tkSlash ? Op::kDiv : Op::kRem, x, y);
  }
}

// Takes at most one tkPOWER; a second one stays unread for the caller, so a chain needs
// parentheses. The sign belongs to the operand: -2 raised to 2 has -2 as its base and gives 4.
std::int32_t ExpressionReader::Power() {
  const std::int32_t x = Signed();
  if (Peek() != tkPOWER) return x;
  Next();
  const std::int32_t y = Signed();
  return Binary(Op::kPow, x, y);
}

// Accepts a single sign, since Factor takes none. A plus leaves no node behind.
std::int32_t ExpressionReader::Signed() {
  const TokenCode sign = Peek();
  if (sign == tkPlus || sign == tkMinus) Next();
  const std::int32_t x = Factor();
  if (sign != tkMinus) return x;
  Node node{Op::kNeg};
  node.A = x;
  node.IntOnly = IntOnly(x);
  return Add(std::move(node));
}

// Parentheses leave no node of their own; they show only in the shape of the tree and in the
// further Guard that the inner Numeric takes.
std::int32_t ExpressionReader::Factor() {
  if (Peek() != tkLParen) return Operand();
  Next();
  const std::int32_t x = Numeric();
  Next();
  if (In.Token != tkRParen) Refuse(msg::kExpectingRParen);
  return x;
}

std::int32_t ExpressionReader::Operand() {
  switch (Peek()) {
    case tkLocalVar:
    case tkGlobalVar: {
      Node node = VariableNode(&IsNumericType, Op::kNumVar, msg::kVariableTypeMismatch);
      node.IntOnly = node.Type != vtReal;
      return Add(std::move(node));
    }
    case tkIntegerLit:
    case tkRealLit: {
      Next();
      const Real::ParseResult literal = Real::Parse(In.TokenText);
      if (!literal.Ok) Refuse(msg::kTypeMismatch);
      Node node{Op::kNumConst};
      std::int64_t whole = 0;
      // The value decides, not the kind of token: 2.0 is as good an integer as 2, while 2.5 is
      // not. IntOperand casts the constant without a check, so the mark must stay limited to whole
      // values.
      node.IntOnly = literal.Value.ToExactInteger(whole);
      node.Constant = literal.Value.ToDouble();
      return Add(std::move(node));
    }
    case tkRoutineName: {
      Node node{Op::kNumCall};
      node.A = FunctionOperand(&IsNumericType);
      return Add(std::move(node));
    }
    default: Refuse(msg::kTypeMismatch);
  }
}

// What a routine's record says, or abandon while its header is unread:
// reading it is an effect of the text's first run.
const RoutineRec& ExpressionReader::KnownRoutine() {
  // The reference returned is to the current record, which the next routine name looked up may
  // replace. Whoever needs it past further reading must copy it, as CallOf does.
  if (In.Routines.Rec->ParamCount == -1) Abandon();
  return *In.Routines.Rec;
}

// Decides from the next token without consuming it. It can still abandon the compilation, when
// that token names a routine whose header is unread.
bool ExpressionReader::IsNumericStart() {
  const TokenCode next = Peek();
  if (IsNumericOpening(next)) return true;
  switch (next) {
    case tkLocalVar:
    case tkGlobalVar: return IsNumericType(In.Vars->Rec->VarType);
    case tkRoutineName: return IsNumericType(KnownRoutine().ResultType);
    default: return false;
  }
}

bool ExpressionReader::IsStringStart() {
  switch (Peek()) {
    case tkStringLit: return true;
    case tkLocalVar:
    case tkGlobalVar: return IsStringType(In.Vars->Rec->VarType);
    case tkRoutineName: return IsStringResultType(KnownRoutine().ResultType);
    default: return false;
  }
}

bool ExpressionReader::IsFileVariable() {
  const TokenCode next = Peek();
  // The token is tested first because Vars.Rec speaks of this token only if it names a variable.
  return IsVariableToken(next) && In.Vars->Rec->VarType == vtText;
}

// --- calls ---

// Consumes the name of a function operand: a call of a script routine or
// a built-in, the index in F.Calls.
std::int32_t ExpressionReader::FunctionOperand(bool (*accepts)(int type)) {
  Next();
  const RoutineRec& routine = KnownRoutine();
  if (!accepts(routine.ResultType)) Refuse(msg::kFunctionTypeMismatch);
  return CallOf();
}

// The call of the routine whose name was just read.
std::int32_t ExpressionReader::CallOf() {
  // The guard comes before Level is noted, so the recorded level includes the call's own, as
  // EnterCall expects.
  Guard guard(*this);
  Call call;
  call.Level = Level;
  // A copy, because a call among the arguments looks up its own routine and moves the current
  // record.
  call.Routine = KnownRoutine();
  const RoutineRec& routine = call.Routine;
  // Only script routines and built-in functions become calls. A system procedure is read through
  // when Checking and answers -1, which is no index into F.Calls; everything else abandons.
  if (routine.RoutineKind != kScriptRoutine && routine.RoutineKind != kBuiltinFunction) {
    if (!Checking || routine.RoutineKind != kSystemProcedure) Abandon();
    Expect(tkLParen, "(");
    SystemProcedureArguments(routine.SysProcId);
    Expect(tkRParen, ")");
    return -1;
  }
  if (routine.ParamCount != 0) Expect(tkLParen, "(");
  for (int position = 1; position <= routine.ParamCount; ++position) {
    if (!In.Params.FindParam(routine.Name.View(), static_cast<std::uint8_t>(position)))
      Refuse(msg::kTypeMismatch);
    // Copied for the same reason as the routine: a nested call in the argument searches for its
    // own parameters.
    const ParamRec param = *In.Params.Rec;
    Argument argument;
    argument.Type = param.VarType;
    argument.Name = param.Name;
    argument.ByRef = routine.RoutineKind == kBuiltinFunction && param.ByRef != 0;
    if (argument.ByRef) {
      if (!IsVariableToken(Peek())) Refuse(msg::kVaraibleExpected);
      Next();
      // By reference the types must be equal, where a numeric value parameter takes an expression
      // of any numeric type.
      if (In.Vars->Rec->VarType != param.VarType) Refuse(msg::kVariableTypeMismatch);
      // Here Expr is an index into F.Refs, while for a value it is one into F.Nodes; ByRef tells
      // which, and has to be looked at first.
      argument.Expr = Ref();
    } else {
      argument.Expr = ValueOf(param.VarType);
    }
    argument.End = Here();
    call.Args.push_back(argument);
    // The comma is taken if present but not demanded: f(1 2) reads two arguments, while f(3 -2)
    // reads the single argument 3 - 2.
    if (Peek() == tkComma) Next();
  }
  call.ArgsEnd = Here();
  // The double form applies to one REAL argument by value and a REAL result, the only shape
  // BuiltinDirect handles.
  if (routine.RoutineKind == kBuiltinFunction && call.Args.size() == 1 && !call.Args[0].ByRef &&
      call.Args[0].Type == vtReal && routine.ResultType == vtReal)
    call.Direct = DirectFormOf(routine.Handler);
  // Stays true only if no argument is by reference and none calls a routine. The loop tests ByRef
  // first, since CallsRoutine would take a reference index for a node.
  call.Viewed = routine.RoutineKind == kBuiltinFunction && routine.Handler != nullptr;
  for (const Argument& argument : call.Args)
    if (argument.ByRef || CallsRoutine(F, argument.Expr)) call.Viewed = false;
  if (routine.ParamCount != 0) Expect(tkRParen, ")");
  // Taken after the closing parenthesis, unlike ArgsEnd; for a routine without parameters neither
  // parenthesis is read and the two positions agree.
  call.AfterCall = Here();
  call.EndToken = In.Token;
  // Added once its arguments are complete, so inner calls come first: in f(g(1)) g gets the lower
  // index.
  F.Calls.push_back(std::move(call));
  return static_cast<std::int32_t>(F.Calls.size() - 1);
}

// An argument or initial value of a storage type: numeric, a condition
// for a BOOLEAN, else a string.
std::int32_t ExpressionReader::ValueOf(int type) {
  // Condition demands its own parentheses, so a BOOLEAN argument is written f((TRUE)).
  if (IsNumericType(type)) return Numeric();
  if (type == vtBoolean) return Condition();
  return String();
}

// The running function's result: nothing for a procedure.
void ExpressionReader::ResultValue() {
  F.ResultType = In.Frame->ResultType;
  if (IsNumericType(F.ResultType))
    F.Expr = Numeric();
  else if (IsStringType(F.ResultType))
    F.Expr = String();
  else if (IsBooleanType(F.ResultType))
    F.Expr = Condition();
}

// --- strings ---

std::int32_t ExpressionReader::String() {
  Guard guard(*this);
  std::int32_t s = StringOperand();
  // Plus is the only string operator, and StringOperand has no case for a parenthesis, so strings
  // join strictly from left to right.
  while (Peek() == tkPlus) {
    Next();
    const std::int32_t t = StringOperand();
    s = Binary(Op::kConcat, s, t);
  }
  return s;
}

std::int32_t ExpressionReader::StringOperand() {
  switch (Peek()) {
    case tkLocalVar:
    case tkGlobalVar: return Add(VariableNode(&IsStringType, Op::kStrVar, msg::kVariableTypeMismatch));
    case tkStringLit: {
      Next();
      Node node{Op::kStrConst};
      // Cut here because AsItIs hands out a literal's text without cutting it again. With no zero
      // byte, find gives npos and substr keeps the whole text.
      const std::size_t end = In.TokenText.find('\0');
      node.Text = In.TokenText.substr(0, end);
      return Add(std::move(node));
    }
    case tkRoutineName: {
      Node node{Op::kStrCall};
      node.A = FunctionOperand(&IsStringResultType);
      return Add(std::move(node));
    }
    default: Refuse(msg::kTypeMismatch);
  }
}

// --- conditions ---

std::int32_t ExpressionReader::Condition() {
  Guard guard(*this);
  Expect(tkLParen, "(");
  std::int32_t x = Disjunction();
  const TokenCode relation = Peek();
  // An equality of truth values binds loosest and occurs once per pair of parentheses: with
  // BOOLEAN variables, (P OR Q = R) compares P OR Q with R, and a second relation is refused for
  // want of a closing parenthesis.
  if (relation == tkEqual || relation == tkNotEqual) {
    Next();
    const std::int32_t y = Disjunction();
    x = Binary(relation == tkEqual ? Op::kSame : Op::kDiffer, x, y);
  }
  Expect(tkRParen, ")");
  return x;
}

// operand { op operand }, left to right
std::int32_t ExpressionReader::Chain(TokenCode op, Op kind, Reader operand) {
  std::int32_t x = (this->*operand)();
  while (Peek() == op) {
    Next();
    const std::int32_t y = (this->*operand)();
    x = Binary(kind, x, y);
  }
  return x;
}
// Each rule reads its operands by the next tighter one, so P OR Q AND R is P OR (Q AND R), with
// XOR between the two.
std::int32_t ExpressionReader::Disjunction() { return Chain(tkOR, Op::kOr, &ExpressionReader::XorChain); }
std::int32_t ExpressionReader::XorChain() { return Chain(tkXOR, Op::kXor, &ExpressionReader::AndChain); }
std::int32_t ExpressionReader::AndChain() { return Chain(tkAND, Op::kAnd, &ExpressionReader::Negation); }

std::int32_t ExpressionReader::Negation() {
  const bool negated = Peek() == tkNOT;
  if (negated) Next();
  // A parenthesis here always opens a condition, so a comparison cannot start with a parenthesised
  // number: (A + 1) > 2 is refused at the closing parenthesis, where a relation is expected. NOT
  // covers a whole comparison, but in NOT P = Q with BOOLEANs it covers P alone.
  const std::int32_t x = Peek() == tkLParen ? Condition() : BoolOperand();
  if (!negated) return x;
  Node node{Op::kNot};
  node.A = x;
  return Add(std::move(node));
}

std::int32_t ExpressionReader::Relation() {
  Next();
  if (!IsRelational(In.Token)) Refuse(msg::kOperatorExpected);
  return In.Token;
}

std::int32_t ExpressionReader::Comparison(bool numeric) {
  const std::int32_t left = numeric ? Numeric() : String();
  const std::int32_t relation = Relation();
  const std::int32_t right = numeric ? Numeric() : String();
  const std::int32_t node = Binary(numeric ? Op::kNumRel : Op::kStrRel, left, right);
  // Set through the index after Binary has added the node, as Binary takes no relation.
  F.Nodes[static_cast<std::size_t>(node)].Relation = static_cast<std::uint8_t>(relation);
  return node;
}

std::int32_t ExpressionReader::BoolOperand() {
  // The first token settles which kind of comparison follows, and both sides are then read as that
  // kind. Only what is neither numeric nor a string reaches the switch.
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
    case tkGlobalVar: return Add(VariableNode(&IsBooleanType, Op::kBoolVar, msg::kVaraibleTypeMismatch));
    case tkRoutineName: {
      Next();
      const RoutineRec& routine = KnownRoutine();
      if (!IsBooleanType(routine.ResultType)) Refuse(msg::kFunctionTypeMismatch);
      // Caught before CallOf, which would treat eof as a system procedure and make no call of it.
      if (routine.RoutineKind == kSystemProcedure && routine.SysProcId == kEof) return Eof();
      Node node{Op::kBoolCall};
      node.A = CallOf();
      return Add(std::move(node));
    }
    default: Refuse(msg::kExpectingBoolean);
  }
}

// eof "(" TEXT variable ")"
std::int32_t ExpressionReader::Eof() {
  // Takes the guard itself, since CallOf, which holds one for other calls, is bypassed.
  Guard guard(*this);
  Expect(tkLParen, "(");
  if (!IsFileVariable()) Refuse(msg::kFileVariableExpected);
  Next();
  Node node{Op::kEof};
  node.A = Ref();
  Expect(tkRParen, ")");
  return Add(std::move(node));
}

// What a system procedure reads between its parentheses, read only to check
// it: nothing of it is compiled.
void ExpressionReader::SystemProcedureArguments(std::uint16_t procedure) {
  // CallOf reads both parentheses, so each case must stop on the last token before the closing
  // one.
  switch (procedure) {
    case kAssign: {
      // assign -> variable [ "," ] string; the variable's type is looked at
      // after the file name
      Next();
      if (!IsVariableToken(In.Token)) Refuse(msg::kFileVaraibleExpected);
      // Kept now, because reading the file name may move Vars.Rec to another variable.
      const int type = In.Vars->Rec->VarType;
      if (Peek() == tkComma) Next();
      String();
      if (type != vtText) Refuse(msg::kFileVaraibleExpected);
      return;
    }
    case kReset:
    case kRewrite:
    case kAppend: OpenArguments(); return;
    case kEof:
    case kClose:
      if (!IsFileVariable()) Refuse(msg::kFileVariableExpected);
      Next();
      return;
    case kInc:
    case kDec: {
      Next();
      if (!IsVariableToken(In.Token)) Refuse(msg::kVariableExpected);
      if (!IsNumericType(In.Vars->Rec->VarType)) Refuse(msg::kTypeMismatch);
      if (Peek() == tkComma) Next();
      // The amount may be missing: in inc(N) the next token is the closing parenthesis, which
      // starts no number.
      if (IsNumericStart()) Numeric();
      return;
    }
    default: Refuse(msg::kSysProcNotImplemented);
  }
}

// reset, rewrite, append -> TEXT variable
void ExpressionReader::OpenArguments() {
  Next();
  if (!IsVariableToken(In.Token)) Refuse(msg::kFileVariableExpected);
  if (In.Vars->Rec->VarType != vtText) Refuse(msg::kFileVaraibleExpected);
}

}  // namespace orlamek::compiled
