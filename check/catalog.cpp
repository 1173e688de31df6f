// The built-in functions, system procedures and reserved words as editors
// show them, read from the very tables the interpreter registers them from:
// a signature and summary can only describe what a script can call.
#include <string>
#include <string_view>

#include "core/keywords.h"
#include "core/type_keywords.h"
#include "expr/builtin_catalog.h"
#include "orlamek/check.h"
#include "stmt/sysproc_catalog.h"
#include "values/type_codes.h"

namespace orlamek::check {
namespace {

// A type as a script writes it: its keyword, or CHAR for the one-character
// text a built-in takes or answers, which has no keyword of its own.
std::string TypeName(VarType type) {
  if (type == vtChar) return "CHAR";
  for (const KeywordEntry& entry : kReservedWords)
    if (TypeKeywordCode(entry.Code) == type) return entry.Word;
  return "?";
}

std::string WithResult(std::string signature, VarType result) {
  if (result != vtNone) signature += ": " + TypeName(result);
  return signature;
}

// "copy(S: STRING, Index: BYTE, Count: BYTE): STRING"; a function without
// parameters is called without parentheses ("pi: REAL").
std::string Signature(const Builtin& builtin) {
  std::string text(builtin.Name);
  std::string params;
  for (const BuiltinParam& param : builtin.Params) {
    if (param.Type == vtNone) break;
    if (!params.empty()) params += ", ";
    if (param.ByRef) params += "var ";
    params.append(param.Name).append(": ").append(TypeName(param.Type));
  }
  if (!params.empty()) text += "(" + params + ")";
  return WithResult(text, builtin.ResultType);
}

std::string Signature(const SysProc& proc) {
  return WithResult(std::string(proc.Name) + "(" + std::string(proc.Parameters) + ")", proc.ResultType);
}

}  // namespace

std::vector<BuiltinInfo> Builtins() {
  std::vector<BuiltinInfo> infos;
  for (const Builtin& builtin : BuiltinTable())
    infos.push_back({std::string(builtin.Name), Signature(builtin), std::string(builtin.Summary), false});
  for (const SysProc& proc : SysProcTable())
    infos.push_back({std::string(proc.Name), Signature(proc), std::string(proc.Summary), true});
  return infos;
}

std::vector<std::string> Keywords() {
  std::vector<std::string> words;
  for (const KeywordEntry& entry : kReservedWords) words.emplace_back(entry.Word);
  return words;
}

}  // namespace orlamek::check
