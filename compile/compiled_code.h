// Compiled execution. The statement loop asks here before it reads a
// statement from its text; a statement that has a compiled form whose
// assumptions hold runs from that form, and any other runs from its text.
// The second time a statement runs from its text it is compiled just before,
// and keeps the form once its text ran to the end without an error or a
// stop. The text stays the reference: both ways call the same operations for
// everything a statement does, and only the reading of the text differs.
//
// What a compiled statement assumes, and when it is checked (before each run,
// before the statement has any effect; a failed check runs the text instead):
// - every name it reads classifies as when it was compiled: a local of the
//   running call or a global, of the same type (checked against VAR, by the
//   table's change count and the depth, so an unchanged VAR costs nothing);
// - the nesting guards and the step budget the text would pass stay within
//   their bounds;
// - a loop end finds the kind of loop it closes; RETURN and a function
//   result find the running routine of the result type they were read for.
// A loop whose body changes no table (no declaration, no call of a script
// routine) runs its passes here; its body's names are checked once on entry,
// as nothing inside can change what they classify as.
// Keywords, routines and the text itself never change during a run. Where
// the text would stop or report an error, the node holds its position, and
// the scan is put there first. A token's text is not kept after a compiled
// statement: only the scanner that just set it reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compile/fragment.h"
#include "core/statement_runner.h"
#include "core/tokens.h"

namespace orlamek {

class Interpreter;
class OwnedStorage;
struct BoundArgument;

// Thrown where the text is read only to compile it and does not read as the
// statement it began as; the statement then runs from its text.
struct CompileAbandoned {};

class CompiledCode final : public StatementRunner, public PassageMemory {
 public:
  explicit CompiledCode(Interpreter& interpreter);
  ~CompiledCode() override;
  CompiledCode(const CompiledCode&) = delete;
  CompiledCode& operator=(const CompiledCode&) = delete;

  // Runs the statement at the scan position, compiled where it can be;
  // answers the token code of its first token, as the text's dispatch does.
  int RunStatement() override;
  // While the text is read only to compile it, an error there abandons that
  // compilation instead of being reported.
  void BeforeErrorReport() override {
    if (Compiling) throw CompileAbandoned{};
  }
  PassageMemory* Passages() override { return this; }
  bool Compiling = false;

  // A passage over text not to run, from the scan position with the given
  // sets: when it was made before, the scan goes straight to its end.
  bool SkipRemembered(const TokenSet& stop, const TokenSet& open, const TokenSet& close) override;
  void RememberSkip(std::uint32_t line, std::uint16_t column, const TokenSet& stop, const TokenSet& open,
                    const TokenSet& close) override;

  // Counts for the benchmarks and tests: statements run compiled and from text.
  std::uint64_t CompiledRuns = 0;
  std::uint64_t TextRuns = 0;

 private:
  using Fragment = compiled::Fragment;
  using Pos = compiled::Pos;
  using Num = compiled::Num;

  // Where the compiled forms are found: by line, then column.
  struct Slot {
    std::uint16_t Column = 0;
    Fragment* Code = nullptr;
    int Attempts = 0;   // compilations that were abandoned or replaced a form
    int Pending = 0;    // compiled forms waiting for their statement's text to end
    bool Seen = false;  // the statement has run from its text
  };
  struct Skip {
    std::uint16_t Column;
    TokenSet Stop, Open, Close;
    Pos End;
    int EndToken;
  };
  struct LineEntry {
    std::vector<Slot> Slots;
    std::vector<Skip> Skips;
    Fragment* Condition = nullptr;  // a WHILE condition starting on this line
    std::uint16_t ConditionColumn = 0;
  };

  // One run of a fragment: its resolved variables, and the nesting the text
  // holds at its start.
  struct Activation {
    Fragment& F;
    VarRec* const* Vars;
    int Nesting;
  };

  Slot& SlotAt(std::uint32_t line, std::uint16_t column);
  std::unique_ptr<Fragment> Compile(bool conditionOnly = false);
  void KeepCondition(Fragment* condition);
  void Run(const Activation& a, bool settle = true);
  Fragment* FindCode(std::uint32_t line, std::uint16_t column);
  Fragment* WhileCondition(Pos head) const;
  bool TryWhileCondition(Pos head);

  // Resolves a fragment's variables: the records, in f.Resolved or in
  // `scratch` (room for all of them) while f is already running; none when
  // one no longer classifies as compiled.
  VarRec* const* Resolve(Fragment& f, VarRec** scratch);
  VarRec* LocalOfThisCall(const BoundedString<30>& name);
  template <class Body>
  bool WithVars(Fragment& f, Body body);
  bool StatementHolds(const Fragment& f);
  bool RunFragment(Fragment& f);
  bool StepAndTest(const Fragment& f, VarRec& control, Pos head);
  Fragment* FormAt(Pos at) const;
  const Skip* SkipAt(Pos at, const TokenSet& stop, const TokenSet& open, const TokenSet& close) const;
  bool BodySteps(Pos& at, const Fragment* end, int depth, std::vector<compiled::BodyStep>& steps, int& stop);
  bool KnowBody(Fragment& end, Pos from);
  bool ResolveBody(const Fragment& end, std::vector<VarRec* const*>& vars);
  void RunBody(const Fragment& end, const std::vector<VarRec* const*>& vars);
  void CountStep(const Fragment& statement);
  bool RunWhileLoop(Fragment& end, Pos head);
  void RunForLoop(Fragment& end, VarRec& control, Pos head);
  void RunRepeatLoop(const Activation& a);
  VarRec* ControlVariable(Fragment& f);

  Num Numeric(const Activation& a, std::int32_t node);
  std::int64_t RunIntCode(const Activation& a, std::int32_t start);
  void Text(const Activation& a, std::int32_t node, std::string& out);
  bool Condition(const Activation& a, std::int32_t node);
  void RunCall(const Activation& a, compiled::Call& call);
  void RunBuiltin(const Activation& a, compiled::Call& call,
                  std::vector<std::unique_ptr<OwnedStorage>>& values);
  void EvalInto(const Activation& a, const compiled::Argument& argument, OwnedStorage& storage);
  void StoreNum(int type, void* value, const Num& number, Pos at);
  static VarRec& Var(const Activation& a, std::int32_t ref) { return *a.Vars[ref]; }
  static std::int64_t LongOf(const Activation& a, std::int32_t ref) {
    return *static_cast<const std::int32_t*>(Var(a, ref).Value);
  }
  std::int64_t IntOperand(const Activation& a, std::int32_t node);
  void SetPos(Pos at);
  std::string_view UpToZero(std::string_view text) const;
  void Jump(Pos at);

  // A string buffer for one expression; buffers nest as evaluations do.
  class Buffer {
   public:
    explicit Buffer(CompiledCode& code);
    ~Buffer() { --Owner.BufferTop; }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    std::string& Get() { return Text; }

   private:
    CompiledCode& Owner;
    std::string& Text;
  };

  Interpreter& In;
  // Index: line number; a line's entry is made when something is kept for it.
  std::vector<std::unique_ptr<LineEntry>> Lines;
  const LineEntry* Entry(std::uint32_t line) const {
    return line < Lines.size() ? Lines[line].get() : nullptr;
  }
  LineEntry& EntryFor(std::uint32_t line);
  std::vector<std::unique_ptr<Fragment>> All;  // every form made, kept until the run ends
  // The fragment that ran last and the position it left the scan at: the
  // next statement's form is looked for there first.
  Fragment* Previous = nullptr;
  std::vector<std::unique_ptr<std::string>> Buffers;
  std::size_t BufferTop = 0;
  std::vector<std::unique_ptr<std::vector<BoundArgument>>> ArgumentLists;
  std::size_t ArgumentTop = 0;

  VarRec* NoVars = nullptr;  // what a fragment without variables resolves to
  static constexpr std::size_t kMaxBody = 256;
  static constexpr int kMaxIfDepth = 8;
  static constexpr int kMaxAttempts = 8;
  static constexpr int kMaxPending = 64;
};

}  // namespace orlamek
