// Making the steps of a loop or routine body: the pieces both kinds of body
// are made of.
#pragma once

#include <algorithm>

#include "compile/compiled_statement.h"
#include "core/tokens.h"
#include "values/type_codes.h"

namespace orlamek::compiled {

inline bool Same(Pos a, Pos b) { return a.Line == b.Line && a.Column == b.Column; }

inline BodyStep Step(BodyStep::StepKind kind, CompiledStatement* statement, int depth) {
  BodyStep step;
  step.Kind = kind;
  step.S = statement;
  step.Depth = depth;
  return step;
}

// The numeric types, STRING and BOOLEAN: every store writes their storage
// in place and no record of them is ever stored again, so a call's frame
// holds them, and an initial value is stored into them by the compiled
// code.
inline bool StoredInPlace(int type) { return IsNumericType(type) || type == vtString || type == vtBoolean; }

// A routine body's step that declares its locals, which its frame holds.
inline bool IsDeclaration(const BodyStep& step) { return step.S != nullptr && step.S->Code.Kind == tkLOCAL; }
inline bool HasInitialValues(const Fragment& declarations) {
  return std::any_of(declarations.Declared.begin(), declarations.Declared.end(),
                     [](const Fragment::Declaration& entry) { return entry.Expr >= 0; });
}

// The sets IF passes over text with.
inline const TokenSet kIfOpens{tkIF};
inline const TokenSet kEndIfOnly{tkENDIF};
inline const TokenSet kElseOrEndIf{tkELSE, tkENDIF};

}  // namespace orlamek::compiled
