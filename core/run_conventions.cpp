// The parts of a run that follow its host's conventions: the stop line in
// the standard or the Unix form, the Unix form of a report with the source
// line and a caret, the end a host's stop signal asks for, and the failures
// of the script's I/O that it never saw, told once the run is over. The
// stop line allocates nothing, for the stop of exhausted memory uses it.
#include <charconv>
#include <iterator>
#include <ostream>
#include <string>

#include "base/run_end.h"
#include "core/interpreter.h"
#include "values/type_codes.h"

namespace orlamek {
namespace {

// The short text of each run-time stop, as the Unix form of its report and
// a host's result show it.
struct StopText {
  int Code;
  const char* Text;
};
constexpr StopText kStopTexts[] = {
    {kStopScanTwice, "table scan past its end"},  // a silent end: only a host's result shows it
    {kStopDivisionByZero, "division by zero"},
    {kStopTooDeep, "nesting too deep"},
    {kStopOutOfMemory, "out of memory"},
    {kStopRangeOverflow, "number out of range"},
    {kStopInvalidOperation, "invalid operation"},
    {kStopBadPosition, "position outside a table"},
    {kStopTableFull, "table full"},
    {kStopStepBudget, "statement budget spent"},
    {kStopDeadline, "deadline passed"},
    {kStopCancelled, "cancelled"},
};

}  // namespace

const char* TextOfStop(int code) {
  for (const StopText& stop : kStopTexts)
    if (stop.Code == code) return stop.Text;
  return "stopped";
}

void Interpreter::WriteStop(int code) {
  Reported.Line = LineNo;
  Reported.Column = Column;
  if (!Conventions.UnixForm) {
    WriteStopLine(Out, code, LineNo, Column);
    return;
  }
  char kind[32] = "runtime error ";
  const std::size_t prefix = std::char_traits<char>::length(kind);
  *std::to_chars(kind + prefix, std::end(kind) - 1, code).ptr = '\0';
  WriteUnixReport(kind, TextOfStop(code));
}

// FILE:LINE:COL: KIND: MESSAGE, then the line (where the position is on
// one) and a caret under the column; tabs before the column are kept so
// that the caret stands under it in any tab width.
void Interpreter::WriteUnixReport(std::string_view kind, std::string_view message) {
  std::ostream& err = Conventions.Diagnostics != nullptr ? *Conventions.Diagnostics : Out;
  const std::string& name = Conventions.ReportName;
  err.write(name.data(), static_cast<std::streamsize>(name.size()));
  err << ':';
  WriteDecimal(err, LineNo);
  err << ':';
  WriteDecimal(err, Column);
  err << ": " << kind << ": " << message << '\n';
  const bool onLine = LineNo >= 1 && (LineNo <= LineCount || (LineCount == 0 && !LineText.empty()));
  if (onLine) {
    // A loaded line is read by its number, as the scan may have been put
    // on it without fetching it (compiled code sets only the position of a
    // stop); the line being loaded is not stored yet.
    const std::string_view text = LineNo <= Lines.size() ? TextOfLine(LineNo) : LineText;
    err << text << '\n';
    if (Column >= 1) {
      for (std::size_t at = 0; at + 1 < Column; ++at)
        err << (at < text.size() && text[at] == '\t' ? '\t' : ' ');
      err << "^\n";
    }
  }
  err.flush();
}

// A signal's end comes first: the process is going away.
void Interpreter::EndOnStopSignal() {
  if (const int signal = Conventions.StopSignal->load(std::memory_order_relaxed); signal != 0)
    SilentEnd(128 + signal);
  RuntimeStop(Conventions.StopRequest->load(std::memory_order_relaxed) == kDeadlineRequest ? kStopDeadline
                                                                                           : kStopCancelled);
}

std::optional<IoWitness::Failure> Interpreter::WriteOutFiles() {
  std::optional<IoWitness::Failure> first;
  const auto& records = Vars->Index();
  for (int i = 0; i < records.Count(); ++i) {
    const VarRec& var = records.At(i);
    if (var.VarType != vtText) continue;
    TextFile& file = *static_cast<TextFile*>(var.Value);
    if (!file.IsOpen()) continue;
    const int code = file.Close();
    if (code != 0 && !first) first = IoWitness::Failure{code, std::string(file.FileName())};
  }
  return first;
}

int Interpreter::CheckUnseenFailures(int code) {
  const std::optional<IoWitness::Failure> written = WriteOutFiles();
  if (code != 0 || Conventions.Diagnostics == nullptr) return code;
  if (Witness.Dropped.Code == 0 && IoResult == 0 && !written && Out) return code;
  std::string& told = Reported.Message;
  if (Witness.Dropped.Code != 0)
    told = Witness.Dropped.Subject + ": I/O error " + std::to_string(Witness.Dropped.Code) +
           " handed to a call whose result the script dropped";
  else if (IoResult != 0)
    told = Witness.PendingSubject + ": I/O error " + std::to_string(IoResult) + " never read by the script";
  else if (written)
    told = written->Subject + ": I/O error " + std::to_string(written->Code) +
           " writing it out at the end of the run";
  else
    told = std::string(kConsoleOutputSubject) + ": write error";
  std::ostream& err = *Conventions.Diagnostics;
  err << "orlamek: " << told << '\n';
  err.flush();
  return kExitUnseenIoFailure;
}

}  // namespace orlamek
