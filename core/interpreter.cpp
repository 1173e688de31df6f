// The interpreter object's lifecycle, its error report and the end-of-run
// point. Every way a run can end passes through RunProgram, which writes the
// stop line where one is due, writes out standard output and returns the code.
#include "core/interpreter.h"

#include <new>
#include <ostream>

#include "base/run_end.h"
#include "values/var_storage.h"

namespace orlamek {

Interpreter::Interpreter(std::ostream& out, std::istream& in)
    : Labels(std::make_unique<LabelTable>("LBL")),
      Vars(std::make_unique<VarTable>("VAR")),
      Out(out),
      In(in) {}

Interpreter::~Interpreter() { ReleaseAllVariables(); }

void Interpreter::InstallRunner(std::unique_ptr<StatementRunner> runner) {
  InstalledRunner = std::move(runner);
  Passages = InstalledRunner != nullptr ? InstalledRunner->Passages() : nullptr;
}

void Interpreter::ReleaseVariable(const VarRec& var) { ReleaseStorage(var.VarType, var.Value); }

// Every variable still alive: the globals and the locals of unfinished calls.
void Interpreter::ReleaseAllVariables() {
  const auto& records = Vars->Index();
  for (int i = 0; i < records.Count(); ++i) ReleaseVariable(records.At(i));
  Vars->Clear();
}

void Interpreter::Init() {
  if (Initialised) return;
  Initialised = true;
  RegisterKeywords();
  RegisterBuiltins();
  RegisterSysProcs();
}

void Interpreter::ReportError(std::string_view message) {
  if (InstalledRunner != nullptr) InstalledRunner->BeforeErrorReport(message);
  if (!ErrorFlag) {
    ErrorFlag = true;
    Reported.Line = LineNo;
    Reported.Column = Column;
    Reported.Message.assign(message);
    if (Conventions.UnixForm)
      WriteUnixReport("error", message);
    else
      Out << "Interpreter Error on line " << LineNo << " offset " << Column << "\r\n"
          << "Error recieved : " << message << "\r\n";
  }
  SilentEnd(kStopScriptError);
}

void Interpreter::ReportHostEnd(std::string_view message) {
  if (!ErrorFlag) Reported.ByHost = true;
  ReportError(message);
}

int Interpreter::RunProgram(const std::string& fileName, std::string_view routine) {
  int code = 0;
  try {
    Init();
    LoadFile(fileName);
    RunRoutine(routine);
  } catch (const RunEnd& end) {
    if (end.WritesStopLine) WriteStop(end.ExitCode);
    code = end.ExitCode;
  } catch (const std::bad_alloc&) {
    WriteStop(kStopOutOfMemory);
    code = kStopOutOfMemory;
  }
  Out.flush();
  return code;
}

}  // namespace orlamek
