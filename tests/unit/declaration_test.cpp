// Declarations that meet a full VAR table: the run stops with 214 and the
// storage of the variable that could not be stored is released with it (the
// sanitizer build's leak check sees any that is not).
#include <gtest/gtest.h>

#include <string>

#include "base/run_end.h"
#include "script_fixture.h"

namespace orlamek {
namespace {

class FullVarTableTest : public testing::ScriptFixture, public ::testing::WithParamInterface<int> {
 protected:
  void FillVars(int count) {
    for (int i = 0; i < count; ++i) {
      VarRec& rec = *interpreter_.Vars->Rec;
      rec = VarRec{};
      rec.Level = -1;
      rec.Name = "FILL" + std::to_string(i);
      interpreter_.Vars->Store();
    }
  }
};

TEST_P(FullVarTableTest, StopsWith214AndReleasesThePendingStorage) {
  Load("GLOBAL A : STRING = 'a' B : PCHAR = 'b' ENDVAR");
  FillVars(GetParam());
  StartScan();
  interpreter_.NextToken();
  ASSERT_EQ(interpreter_.Token, tkGLOBAL);
  try {
    interpreter_.GlobalBlock();
    FAIL() << "the 16381st variable must stop the run";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.ExitCode, kStopTableFull);
    EXPECT_TRUE(end.WritesStopLine);
  }
}

// 16380 records: A is the one refused; 16379: A fits and B is refused.
INSTANTIATE_TEST_SUITE_P(RefusedEntry, FullVarTableTest, ::testing::Values(16380, 16379));

}  // namespace
}  // namespace orlamek
