// The table of system procedures, open for reading: registration enters each
// into PRC, and the checker's catalog describes the same entries to editors.
// A system procedure reads its own arguments, so registration records none;
// the parameters here are only what a signature shows.
#pragma once

#include <span>
#include <string_view>

#include "stmt/sysproc_ids.h"
#include "values/type_codes.h"

namespace orlamek {

struct SysProc {
  std::string_view Name;
  VarType ResultType;
  SysProcId Id;
  std::string_view Parameters;  // as a signature shows them: "F: TEXT, Name: STRING"
  std::string_view Summary;     // one line of what the procedure does
};

// Every system procedure, in the order registration enters them.
std::span<const SysProc> SysProcTable();

}  // namespace orlamek
