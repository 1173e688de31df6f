// The interpreter of an Engine's run: the host's routines registered as
// built-ins after the interpreter's own, and run through HostCall on the
// argument area when a script calls them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/interpreter.h"
#include "orlamek/orlamek.h"

namespace orlamek {

// One host routine as the engine keeps it; the interpreter knows it by its
// number, its index + 1.
struct HostDefinition {
  std::string Name;
  std::vector<Parameter> Parameters;
  Type Result = Type::None;
  HostRoutine Routine;
};

// The type code of a public type (vtNone for Type::None).
int TypeCodeOf(Type type);

class HostedInterpreter final : public Interpreter {
 public:
  HostedInterpreter(std::ostream& out, std::istream& in, const std::vector<HostDefinition>& hosts)
      : Interpreter(out, in), Hosts(hosts) {}

  void RegisterSysProcs() override;
  void RunHostRoutine(const RoutineRec& routine) override;

 private:
  const std::vector<HostDefinition>& Hosts;
};

// What one call of a host routine sees and asks for: the routine, its
// argument area, and the ends it asks for, acted on once it returns.
struct HostCall::State {
  State(HostedInterpreter& in, const HostDefinition& host, void* const* args)
      : In(in), Host(host), Args(args) {}

  HostedInterpreter& In;
  const HostDefinition& Host;
  void* const* Args;
  bool Failed = false;
  std::optional<std::string> EndMessage;
  int StopCode = 0;  // a value that could not be stored: the stop the language gives it
  bool OutOfMemory = false;
};

}  // namespace orlamek
