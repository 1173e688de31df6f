// The integer programs of a fragment: each IntOnly operation gets a short
// program for a stack of 64-bit integers, run while every value is an
// integer below 2^40, unless the program would need a deeper stack than the
// evaluation has.
#include "compile/int_code.h"

#include "values/type_codes.h"

namespace orlamek::compiled {
namespace {

bool Emit(Fragment& f, std::int32_t index, int height) {
  const Node node = f.Nodes[static_cast<std::size_t>(index)];
  if (height + 1 > kIntStack) return false;
  switch (node.Kind) {
    case Op::kNumConst: {
      IntInstruction push{IntOp::kConst};
      push.Value = static_cast<std::int64_t>(node.Constant);
      f.IntCode.push_back(push);
      return true;
    }
    case Op::kNumVar: {
      IntInstruction push{node.Type == vtLongint ? IntOp::kLongVar : IntOp::kVar};
      push.Type = node.Type;
      push.Ref = node.A;
      f.IntCode.push_back(push);
      return true;
    }
    case Op::kNeg:
      if (!Emit(f, node.A, height)) return false;
      f.IntCode.push_back(IntInstruction{IntOp::kNeg});
      return true;
    default: break;
  }
  if (!Emit(f, node.A, height)) return false;
  const Node& right = f.Nodes[static_cast<std::size_t>(node.B)];
  const auto whole = static_cast<std::int64_t>(right.Constant);
  const bool constant = right.Kind == Op::kNumConst &&
                        (node.Kind != Op::kRem || (whole != 0 && Fits32(whole))) &&
                        (node.Kind != Op::kDiv || whole != 0);
  const IntOp op = node.Kind == Op::kAdd   ? (constant ? IntOp::kAddConst : IntOp::kAdd)
                   : node.Kind == Op::kSub ? (constant ? IntOp::kSubConst : IntOp::kSub)
                   : node.Kind == Op::kMul ? (constant ? IntOp::kMulConst : IntOp::kMul)
                   : node.Kind == Op::kDiv ? (constant ? IntOp::kDivConst : IntOp::kDiv)
                                           : (constant ? IntOp::kRemConst : IntOp::kRem);
  if (constant) {
    IntInstruction apply{op};
    apply.Value = whole;
    f.IntCode.push_back(apply);
    return true;
  }
  if (right.Kind == Op::kNumVar && right.Type == vtLongint && node.Kind != Op::kRem &&
      node.Kind != Op::kDiv) {
    IntInstruction apply{node.Kind == Op::kAdd   ? IntOp::kAddLongVar
                         : node.Kind == Op::kSub ? IntOp::kSubLongVar
                                                 : IntOp::kMulLongVar};
    apply.Ref = right.A;
    f.IntCode.push_back(apply);
    return true;
  }
  if (!Emit(f, node.B, height + 1)) return false;
  f.IntCode.push_back(IntInstruction{op});
  return true;
}

// Gives an IntOnly operation its integer program, unless the program
// would need a deeper stack than the evaluation has.
void Flatten(Fragment& f, std::int32_t index) {
  Node& node = f.Nodes[static_cast<std::size_t>(index)];
  if (!node.IntOnly || node.Kind == Op::kNumConst || node.Kind == Op::kNumVar) return;
  const std::size_t start = f.IntCode.size();
  if (!Emit(f, index, 0)) {
    f.IntCode.resize(start);
    return;
  }
  f.IntCode.push_back(IntInstruction{IntOp::kEnd});
  f.Nodes[static_cast<std::size_t>(index)].Code = static_cast<std::int32_t>(start);
}

}  // namespace

void AddIntPrograms(Fragment& f) {
  for (std::size_t i = 0; i < f.Nodes.size(); ++i) Flatten(f, static_cast<std::int32_t>(i));
}

}  // namespace orlamek::compiled
