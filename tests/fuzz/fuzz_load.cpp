// libFuzzer target for the scanner and the loader alone: any byte sequence is
// loaded as a script, every routine header it holds is read the way a first
// call reads it, and its whole text is scanned token by token from the first
// line to the end. A load may end in a report or a stop; nothing may crash,
// hang or trip a sanitizer. Nothing runs, so this target is fast and reaches
// the corners of the scanner that running scripts rarely do. The checker
// then reads the same text whole, as an editor's server would while the
// script is typed: it must answer, with its findings in order and on lines
// of the text.
#include <cstddef>
#include <cstdint>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/interpreter.h"
#include "orlamek/check.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

using orlamek::Interpreter;

// A stop or a report from inside the scanner or the loader ends that step
// only: the next step goes on with the same interpreter, as a host would.
template <class Step>
bool Survives(Interpreter& interpreter, Step step) {
  try {
    step();
    return true;
  } catch (const orlamek::RunEnd&) {
  } catch (const std::bad_alloc&) {
  }
  interpreter.ErrorFlag = false;
  return false;
}

void ReadEveryHeader(Interpreter& interpreter) {
  std::vector<std::string> names;
  const auto& routines = interpreter.Routines.Index();
  for (int i = 0; i < routines.Count(); ++i)
    if (routines.At(i).RoutineKind == orlamek::kScriptRoutine) names.emplace_back(routines.At(i).Name.View());
  for (const std::string& name : names) {
    Survives(interpreter, [&] {
      if (!interpreter.Routines.FindRoutine(name)) return;
      interpreter.JumpTo(interpreter.Routines.Rec->LineNo, interpreter.Routines.Rec->Column);
      interpreter.ParseHeader();
    });
  }
}

// Every token from line 1 on. Each token moves the scan position forward, so
// a scan that takes more tokens than the text has characters is a hang.
void ScanEveryToken(Interpreter& interpreter, std::size_t size) {
  interpreter.JumpTo(1, 1);
  std::size_t tokens = 0;
  Survives(interpreter, [&] {
    do {
      interpreter.NextToken();
      if (++tokens > size + 1)
        orlamek_fuzz::Fail("the scanner did not reach the end; tokens", static_cast<long long>(tokens));
    } while (interpreter.Token != orlamek::tkEnd && interpreter.Token != orlamek::tkError);
  });
}

void CheckWhole(std::string_view text, std::uint32_t lines) {
  orlamek::check::Report report;
  try {
    report = orlamek::check::Check(text);
  } catch (const std::bad_alloc&) {
    return;  // past the input's heap bound
  }
  int line = 0;
  int column = 0;
  for (const orlamek::check::Finding& finding : report.Findings) {
    if (finding.Line < line || (finding.Line == line && finding.Column < column))
      orlamek_fuzz::Fail("the checker's findings are out of order at line", finding.Line);
    if (finding.Line < 0 || static_cast<std::uint32_t>(finding.Line) > lines + 1 || finding.Column < 0 ||
        finding.EndColumn < finding.StartColumn || finding.Message.empty())
      orlamek_fuzz::Fail("the checker gave a finding outside the text, line", finding.Line);
    line = finding.Line;
    column = finding.Column;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orlamek_fuzz;
  static const ScratchDirectory scratch;
  const std::string script = scratch.WriteScript(data, size);
  DigestBuffer sink;
  std::ostream out(&sink);
  std::istringstream in;
  const HeapBound bound;
  Interpreter interpreter(out, in);
  if (!Survives(interpreter, [&] {
        interpreter.Init();
        interpreter.LoadFile(script);
      }))
    return 0;
  ReadEveryHeader(interpreter);
  ScanEveryToken(interpreter, size);
  CheckWhole(std::string_view(reinterpret_cast<const char*>(data), size), interpreter.LineCount);
  return 0;
}
