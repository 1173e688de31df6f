// The readable dump of a Fragment. Operation names come from the lists that
// define the operations, so a new operation is named here without a change.
#include "compile/dump.h"

#include <sstream>

#include "core/tokens.h"

namespace orlamek::compiled {
namespace {

std::string At(Pos p) { return std::to_string(p.Line) + ":" + std::to_string(p.Column); }

const char* FormName(RoutineForm form) {
  switch (form) {
    case RoutineForm::kCall: return "call";
    case RoutineForm::kResult: return "result";
    case RoutineForm::kIncrement: return "inc";
    case RoutineForm::kDecrement: return "dec";
  }
  return "?";
}

// Writes an index only when it is zero or more, since a negative one means the part is absent: 0
// prints as target=0, while -1 leaves no trace.
void Field(std::ostringstream& out, const char* name, std::int32_t value) {
  if (value >= 0) out << ' ' << name << '=' << value;
}

// Declared ahead because DumpHead calls it before its definition.
void DumpFields(std::ostringstream& out, const Fragment& f);

void DumpHead(std::ostringstream& out, const Fragment& f) {
  out << TokenName(f.Kind);
  if (f.Kind == tkRoutineName) out << ' ' << FormName(f.Form) << " \"" << f.Word << '"';
  out << " at " << At(f.Start) << " ends " << At(f.End) << " on " << TokenName(f.EndToken) << " level "
      << f.MaxLevel;
  if (f.Simple()) out << " simple";
  if (f.CallsRoutines) out << " calls-routines";
  out << '\n';
  // The fields are gathered apart first, so a statement with none gets no blank line. Each field
  // brings its own leading space, which with the one added here indents the line by two.
  std::ostringstream fields;
  DumpFields(fields, f);
  if (!fields.str().empty()) out << ' ' << fields.str() << '\n';
}

void DumpFields(std::ostringstream& out, const Fragment& f) {
  Field(out, "target", f.Target);
  Field(out, "file", f.File);
  Field(out, "expr", f.Expr);
  Field(out, "limit", f.Limit);
  Field(out, "step", f.Step);
  Field(out, "call", f.CallIndex);
  if (f.NewLine) out << " newline";
  if (f.Downward) out << " downto";
  // A position whose line is 0 counts as not set and is left out.
  if (f.LoopHead.Line != 0) out << " loop-head=" << At(f.LoopHead);
  if (f.StoreAt.Line != 0) out << " store-at=" << At(f.StoreAt);
  if (f.ResultType != 0) out << " result-type=" << f.ResultType;
  for (const Fragment::Item& item : f.Items) out << (item.Numeric ? " number=" : " text=") << item.Expr;
}

void DumpNode(std::ostringstream& out, std::size_t index, const Node& n) {
  out << "  #" << index << ' ' << OpName(n.Kind);
  switch (n.Kind) {
    case Op::kNumConst:
      // An integer constant is cast so that 5 prints plainly as 5; for any other constant the dump
      // says real and omits the value.
      if (n.IntOnly)
        out << ' ' << static_cast<std::int64_t>(n.Constant);
      else
        out << " real";
      break;
    case Op::kStrConst: out << " '" << n.Text << '\''; break;
    case Op::kBoolConst: out << (n.Truth ? " TRUE" : " FALSE"); break;
    // For these kinds A is an index into Refs, not a node, so "ref 2" points to the line "ref 2"
    // above the nodes.
    case Op::kNumVar:
    case Op::kStrVar:
    case Op::kBoolVar:
    case Op::kEof: out << " ref " << n.A; break;
    case Op::kNumCall:
    case Op::kStrCall:
    case Op::kBoolCall: out << " call " << n.A; break;
    // Here A and B are operand nodes: an addition of nodes 0 and 1 prints "Add #0 #1". A negative
    // B is skipped, as for an operator with one operand.
    default:
      out << " #" << n.A;
      if (n.B >= 0) out << " #" << n.B;
      break;
  }
  if (n.Kind == Op::kNumRel || n.Kind == Op::kStrRel) out << ' ' << TokenName(n.Relation);
  if (n.At.Line != 0) out << " at " << At(n.At);
  if (n.IntOnly) out << " int";
  // Code is where the node's integer program starts in IntCode, matching the numbers of the
  // instruction lines at the end of the dump.
  if (n.Code >= 0) out << " code " << n.Code;
  out << '\n';
}

}  // namespace

const char* OpName(Op op) {
  switch (op) {
// Each listed name becomes one case, and # turns it into text without the k: Op::kNumVar gives
// "NumVar".
#define ORLAMEK_OP_NAME(name) \
  case Op::k##name: return #name;
    ORLAMEK_NODE_OPS(ORLAMEK_OP_NAME)
#undef ORLAMEK_OP_NAME
  }
  return "?";
}

const char* IntOpName(IntOp op) {
  switch (op) {
#define ORLAMEK_INT_OP_NAME(name) \
  case IntOp::k##name: return #name;
    ORLAMEK_INT_OPS(ORLAMEK_INT_OP_NAME)
#undef ORLAMEK_INT_OP_NAME
  }
  return "?";
}

std::string Dump(const Fragment& f) {
  std::ostringstream out;
  DumpHead(out, f);
  for (std::size_t i = 0; i < f.Refs.size(); ++i)
    out << "  ref " << i << ' ' << f.Refs[i].Name.View() << (f.Refs[i].Local ? " local" : " global")
        << " type " << f.Refs[i].Type << '\n';
  for (std::size_t i = 0; i < f.Calls.size(); ++i) {
    const Call& call = f.Calls[i];
    out << "  call " << i << ' ' << call.Routine.Name.View() << " args";
    // An argument by reference holds an index into Refs, a value argument the node of its
    // expression, hence "ref 2" against "#2".
    for (const Argument& argument : call.Args) out << ' ' << (argument.ByRef ? "ref " : "#") << argument.Expr;
    out << " level " << call.Level << '\n';
  }
  for (std::size_t i = 0; i < f.Nodes.size(); ++i) DumpNode(out, i, f.Nodes[i]);
  // All the integer programs share this one list; each runs from its node's code number to the
  // next End.
  for (std::size_t i = 0; i < f.IntCode.size(); ++i) {
    const IntInstruction& op = f.IntCode[i];
    out << "  " << i << ' ' << IntOpName(op.Kind);
    switch (op.Kind) {
      case IntOp::kConst:
      case IntOp::kAddConst:
      case IntOp::kSubConst:
      case IntOp::kMulConst:
      case IntOp::kRemConst: out << ' ' << op.Value; break;
      case IntOp::kVar:
      case IntOp::kLongVar:
      case IntOp::kAddLongVar:
      case IntOp::kSubLongVar:
      case IntOp::kMulLongVar: out << " ref " << op.Ref; break;
      default: break;
    }
    out << '\n';
  }
  return out.str();
}

}  // namespace orlamek::compiled
