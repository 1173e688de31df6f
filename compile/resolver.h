// Name resolution: before a compiled statement runs, each variable it names
// is found again and must still classify as when it was compiled (a local
// of the running call or a global, of the same type); else the statement
// runs from its text. A resolution is used again while VAR has not changed
// and the depth is the same, so an unchanged VAR costs nothing.
#pragma once

#include <cstddef>
#include <memory>

#include "compile/compiled_statement.h"

namespace orlamek::compiled {

class Resolver {
 public:
  explicit Resolver(Interpreter& interpreter) : In(interpreter) {}

  // The statement's records, in its cache or in `scratch` (room for all of
  // them; none: the cache's) while it is already running; none when one no
  // longer classifies as compiled.
  VarRec* const* Resolve(CompiledStatement& s, VarRec** scratch);

  // Resolves the statement's variables and runs `body` on an activation of
  // them; false, with nothing done, when a name no longer classifies as
  // compiled. A statement already running (a routine it called runs it
  // again) gets a resolution of its own for each run.
  template <class Body>
  bool WithVars(CompiledStatement& s, Body body) {
    RunCache& cache = s.Cache;
    VarRec* const* vars = cache.Resolved.data();
    constexpr std::size_t kLocal = 16;
    VarRec* local[kLocal];
    std::unique_ptr<VarRec*[]> large;
    if (cache.Active != 0 || !Current(cache)) {
      VarRec** scratch = local;
      if (s.Code.Refs.size() > kLocal && cache.Active != 0) {
        large = std::make_unique<VarRec*[]>(s.Code.Refs.size());
        scratch = large.get();
      }
      vars = Resolve(s, scratch);
      if (vars == nullptr) return false;
    }
    ++cache.Active;
    body(Activation{s, vars, In.NestingLevel()});
    --cache.Active;
    return true;
  }

  // The record reference `ref` of the statement names, if it still
  // classifies as compiled.
  VarRec* Find(CompiledStatement& s, std::size_t ref);
  // The global that reference `ref` of the statement names, if it exists:
  // a global never moves once it exists, so it is looked up until found.
  VarRec* Global(CompiledStatement& s, std::size_t ref);
  // The running call's local or parameter of that name.
  VarRec* LocalOfThisCall(const BoundedString<30>& name);
  // The control variable of the innermost FOR loop (its record current in
  // LOOP), for the ENDFOR `s`; none when it is not there or not numeric.
  VarRec* ControlVariable(CompiledStatement& s);

 private:
  bool Current(const RunCache& cache) const {
    return cache.ResolvedChanges == In.Vars->Index().Changes() && cache.ResolvedDepth == In.Depth;
  }

  Interpreter& In;
  VarRec* NoVars = nullptr;  // what a statement without variables resolves to
};

}  // namespace orlamek::compiled
