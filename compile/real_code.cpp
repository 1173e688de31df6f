// The programs on Reals held as doubles: an expression tree flattened into
// pushes and operators, the right operand folded into the operator where it
// is a literal or a variable.
#include "compile/real_code.h"

#include <vector>

#include "values/type_codes.h"

namespace orlamek::compiled {
namespace {

bool IsOperation(Op kind) {
  return kind == Op::kNeg || kind == Op::kAdd || kind == Op::kSub || kind == Op::kMul || kind == Op::kDiv ||
         kind == Op::kRem || kind == Op::kPow;
}

RealOp Folded(Op kind, bool constant) {
  switch (kind) {
    case Op::kAdd: return constant ? RealOp::kAddConst : RealOp::kAddVar;
    case Op::kSub: return constant ? RealOp::kSubConst : RealOp::kSubVar;
    case Op::kMul: return constant ? RealOp::kMulConst : RealOp::kMulVar;
    default: return constant ? RealOp::kDivConst : RealOp::kDivVar;
  }
}

RealOp Plain(Op kind) {
  switch (kind) {
    case Op::kAdd: return RealOp::kAdd;
    case Op::kSub: return RealOp::kSub;
    case Op::kMul: return RealOp::kMul;
    case Op::kDiv: return RealOp::kDiv;
    case Op::kPow: return RealOp::kPow;
    default: return RealOp::kRem;
  }
}

// Appends the program of node `index`, noting every node it covers; false
// when a node has no instruction or the stack would grow too deep.
bool Emit(Fragment& f, std::int32_t index, int height, std::vector<std::int32_t>& covered) {
  const Node& node = f.Nodes[static_cast<std::size_t>(index)];
  if (height + 1 > kRealStack) return false;
  covered.push_back(index);
  RealInstruction instruction{RealOp::kEnd};
  switch (node.Kind) {
    case Op::kNumConst:
      instruction.Kind = RealOp::kConst;
      instruction.Value = node.Constant;
      f.RealCode.push_back(instruction);
      return true;
    case Op::kNumVar:
      instruction.Kind = node.Type == vtReal ? RealOp::kVar : RealOp::kIntVar;
      instruction.Type = node.Type;
      instruction.Ref = node.A;
      f.RealCode.push_back(instruction);
      return true;
    case Op::kNumCall:
      instruction.Kind = RealOp::kCall;
      instruction.Ref = node.A;
      f.RealCode.push_back(instruction);
      return true;
    case Op::kNeg:
      if (!Emit(f, node.A, height, covered)) return false;
      f.RealCode.push_back(RealInstruction{RealOp::kNeg});
      return true;
    default:
      if (!IsOperation(node.Kind)) return false;
      break;
  }
  if (!Emit(f, node.A, height, covered)) return false;
  instruction.At = node.At;
  const Node& right = f.Nodes[static_cast<std::size_t>(node.B)];
  if (node.Kind != Op::kRem && node.Kind != Op::kPow &&
      (right.Kind == Op::kNumConst || right.Kind == Op::kNumVar)) {
    covered.push_back(node.B);
    instruction.Kind = Folded(node.Kind, right.Kind == Op::kNumConst);
    instruction.Value = right.Constant;
    instruction.Ref = right.A;
    f.RealCode.push_back(instruction);
    return true;
  }
  if (!Emit(f, node.B, height + 1, covered)) return false;
  instruction.Kind = Plain(node.Kind);
  f.RealCode.push_back(instruction);
  return true;
}

}  // namespace

// Operands come before the operations that use them, so from the last node
// down every operation is met before the ones inside it.
void AddRealPrograms(Fragment& f) {
  std::vector<bool> inside(f.Nodes.size(), false);
  std::vector<std::int32_t> covered;
  for (std::size_t i = f.Nodes.size(); i-- > 0;) {
    if (inside[i] || !IsOperation(f.Nodes[i].Kind)) continue;
    const std::size_t start = f.RealCode.size();
    covered.clear();
    if (!Emit(f, static_cast<std::int32_t>(i), 0, covered)) {
      f.RealCode.resize(start);
      continue;
    }
    f.RealCode.push_back(RealInstruction{RealOp::kEnd});
    f.Nodes[i].RealCode = static_cast<std::int32_t>(start);
    for (const std::int32_t node : covered) inside[static_cast<std::size_t>(node)] = true;
  }
}

}  // namespace orlamek::compiled
