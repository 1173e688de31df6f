// Reads expressions into a Fragment's nodes: numeric, string and truth
// values, calls and variable references. The reading follows the text
// readers token for token, with the same scanner and look-ahead, so that each
// node stands exactly where its operation would run and the nesting guards
// the text would hold are counted; what the text readers would report, or a
// form not compiled, abandons the compilation (CompileAbandoned), with the
// text's message where the text would report. A checking reader reads the
// forms that are never compiled too, so that the whole text is read.
#pragma once

#include <cstdint>

#include "compile/compiler.h"
#include "compile/fragment.h"
#include "core/tokens.h"

namespace orlamek {
class Interpreter;
}

namespace orlamek::compiled {

class ExpressionReader {
 public:
  ExpressionReader(Interpreter& interpreter, Fragment& fragment, bool checking = false)
      : In(interpreter), F(fragment), Checking(checking) {}

  // Each reads from the next token and answers its node (or call) index.
  std::int32_t Numeric();
  std::int32_t String();
  std::int32_t Condition();  // "(" ... ")"
  // A value of a storage type: numeric, a condition for a BOOLEAN, else a string.
  std::int32_t ValueOf(int type);
  // The call of the routine whose name was just read: its index in F.Calls.
  std::int32_t CallOf();
  // The running function's result value into F.Expr: nothing for a procedure.
  void ResultValue();
  // The variable the scanner has just classified (Vars.Rec holds it): its reference.
  std::int32_t Ref();
  // What a routine's record says, or abandon while its header is unread:
  // reading it is an effect of the text's first run.
  const RoutineRec& KnownRoutine();
  bool IsNumericStart();
  bool IsStringStart();
  bool IsFileVariable();

 protected:
  // One nesting guard of the text readers, held for as long as the reading
  // of its construct lasts.
  class Guard {
   public:
    explicit Guard(ExpressionReader& reader) : R(reader) {
      if (++R.Level > R.F.MaxLevel) R.F.MaxLevel = R.Level;
      // A checking reader runs on its caller's stack: it leaves deeper
      // nesting unread.
      if (R.Checking && R.Level > kCheckedNesting) Abandon();
    }
    ~Guard() { --R.Level; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    ExpressionReader& R;
  };

  static constexpr int kCheckedNesting = 2000;
  // A form that is not compiled.
  [[noreturn]] static void Abandon() { throw CompileAbandoned{}; }
  // What the text reports at the scan position.
  [[noreturn]] void Refuse(std::string message) const;
  Pos Here() const;
  TokenCode Peek();
  void Next();
  void Expect(TokenCode code, const char* text);

  Interpreter& In;
  Fragment& F;
  const bool Checking;
  int Level = 0;

 private:
  std::int32_t Add(Node node);
  std::int32_t Binary(Op kind, std::int32_t a, std::int32_t b);
  bool IntOnly(std::int32_t node) const;
  Node VariableNode(bool (*accepts)(int type), Op kind, const char* mismatch);
  std::int32_t Term();
  std::int32_t Power();
  std::int32_t Signed();
  std::int32_t Factor();
  std::int32_t Operand();
  std::int32_t FunctionOperand(bool (*accepts)(int type));
  std::int32_t StringOperand();
  using Reader = std::int32_t (ExpressionReader::*)();
  std::int32_t Chain(TokenCode op, Op kind, Reader operand);
  std::int32_t Disjunction();
  std::int32_t XorChain();
  std::int32_t AndChain();
  std::int32_t Negation();
  std::int32_t Relation();
  std::int32_t Comparison(bool numeric);
  std::int32_t BoolOperand();
  std::int32_t Eof();
  void SystemProcedureArguments(std::uint16_t procedure);
  void OpenArguments();
};

}  // namespace orlamek::compiled
