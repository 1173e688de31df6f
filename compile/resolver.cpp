// Name resolution for compiled statements: the records a statement's
// references stand for in this run, or none when one no longer classifies
// as it did when the statement was compiled.
#include "compile/resolver.h"

#include "values/type_codes.h"

namespace orlamek::compiled {

// The frame lists the call's locals; a long list is searched in VAR instead.
VarRec* Resolver::LocalOfThisCall(const BoundedString<30>& name) {
  const std::vector<VarRec*>& records = In.Frame->Records;
  constexpr std::size_t kListed = 32;
  if (records.size() > kListed) {
    VarRec key{};
    key.Level = static_cast<std::int16_t>(In.Depth);
    key.Name = name;
    return In.Vars->Lookup(key);
  }
  for (VarRec* record : records)
    if (record->Name == name) return record;
  return nullptr;
}

VarRec* Resolver::Global(CompiledStatement& s, std::size_t ref) {
  VarRec*& global = s.Cache.Globals[ref];
  if (global == nullptr) {
    VarRec key{};
    key.Level = -1;
    key.Name = s.Code.Refs[ref].Name;
    global = In.Vars->Lookup(key);
  }
  return global;
}

VarRec* const* Resolver::Resolve(CompiledStatement& s, VarRec** scratch) {
  RunCache& cache = s.Cache;
  const std::size_t count = s.Code.Refs.size();
  if (count == 0) return &NoVars;  // never none: none means a name no longer holds
  if (scratch == nullptr) scratch = cache.Resolved.data();
  const bool cached = Current(cache);
  if (cache.Active == 0) {
    if (cached) return cache.Resolved.data();
    cache.ResolvedChanges = ~std::uint64_t{0};
    scratch = cache.Resolved.data();
  } else if (cached) {
    for (std::size_t i = 0; i < count; ++i) scratch[i] = cache.Resolved[i];
    return scratch;
  }
  for (std::size_t i = 0; i < count; ++i) {
    VarRec* const found = Find(s, i);
    if (found == nullptr) return nullptr;
    scratch[i] = found;
  }
  if (cache.Active == 0) {
    cache.ResolvedChanges = In.Vars->Index().Changes();
    cache.ResolvedDepth = In.Depth;
  }
  return scratch;
}

VarRec* Resolver::Find(CompiledStatement& s, std::size_t ref) {
  const VarRef& named = s.Code.Refs[ref];
  VarRec* found = LocalOfThisCall(named.Name);
  if (!named.Local) {
    if (found != nullptr) return nullptr;  // a local of that name now hides the global
    found = Global(s, ref);
  }
  return found != nullptr && found->VarType == named.Type ? found : nullptr;
}

VarRec* Resolver::ControlVariable(CompiledStatement& s) {
  const LoopRec& loop = *In.Loops.Rec;
  VarRec* control = nullptr;
  if (loop.VarLevel == In.Depth) {
    control = LocalOfThisCall(loop.VarName);
  } else {
    VarRec key{};
    key.Level = loop.VarLevel;
    key.Name = loop.VarName;
    if (loop.VarLevel != -1) {
      control = In.Vars->Lookup(key);
    } else {
      // A global never moves once it exists: it is looked up until found.
      VarRec*& known = s.Cache.Control;
      if (known == nullptr || !(known->Name == loop.VarName)) known = In.Vars->Lookup(key);
      control = known;
    }
  }
  if (control != nullptr && !IsNumericType(control->VarType)) return nullptr;
  return control;
}

}  // namespace orlamek::compiled
