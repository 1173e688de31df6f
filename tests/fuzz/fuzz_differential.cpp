// libFuzzer target: each input runs twice as a script's MAIN, once with
// every statement read from its text and once with compiled statements, and
// the two runs must end alike: the same exit code, the same output byte for
// byte and the same files with the same contents. Compiled forms take memory
// of their own, so a run that ends in the heap bound (203) is compared with
// nothing. The text's run has the statement budget. Where neither the
// budget nor the heap bound ended it, the compiled run has no budget: it
// then takes what a budget turns off (whole loops as one program, calls in
// frames of their own), and must still end exactly as the text ended.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orlamek_fuzz;
  static const ScratchDirectory scratch;
  const Outcome text = RunScript(scratch, data, size, true);
  if (text.Code == orlamek::kStopOutOfMemory) return 0;
  const Outcome compiled =
      RunScript(scratch, data, size, false, text.Code == orlamek::kStopStepBudget ? kStepBudget : 0);
  if (compiled.Code == orlamek::kStopOutOfMemory) return 0;
  if (compiled.Code != text.Code) Fail("exit codes differ; the compiled run's was", compiled.Code);
  if (compiled.OutputBytes != text.OutputBytes)
    Fail("output lengths differ; the compiled run's was", static_cast<long long>(compiled.OutputBytes));
  if (compiled.Output != text.Output)
    Fail("outputs of the same length differ; length", static_cast<long long>(text.OutputBytes));
  if (compiled.Files != text.Files) Fail("the files left behind differ; exit code", text.Code);
  return 0;
}
