// The compiled statements of a run, found by the scan position where their
// text begins: by line, then column. Every form made is kept until the run
// ends. Beside each position: whether its statement ran from its text
// already, and how many compilations there were abandoned or replaced; and
// for a line, the compiled condition of a WHILE loop whose head is there,
// which its WEND runs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "compile/compiled_statement.h"

namespace orlamek::compiled {

class StatementCache {
 public:
  struct Slot {
    std::uint16_t Column = 0;
    CompiledStatement* Code = nullptr;
    int Attempts = 0;   // compilations that were abandoned or replaced a form
    int Pending = 0;    // compiled forms waiting for their statement's text to end
    bool Seen = false;  // the statement has run from its text
  };

  explicit StatementCache(Interpreter& interpreter) : In(interpreter) {}

  Slot& SlotAt(std::uint32_t line, std::uint16_t column);
  // The form at a position: the one that followed the last statement there
  // (Previous), else the slot's; the follow link is brought up to date.
  CompiledStatement* Find(std::uint32_t line, std::uint16_t column) {
    if (Previous != nullptr) {
      const RunCache& cache = Previous->Cache;
      if (cache.Follow != nullptr && cache.FollowPos.Line == line && cache.FollowPos.Column == column)
        return cache.Follow;
    }
    return FindInSlot(line, column);
  }
  // The slot's form at a position, without changing anything.
  CompiledStatement* FormAt(Pos at) const;
  // Keeps a form until the run ends; a WHILE statement's is its loop's
  // condition too.
  CompiledStatement* Keep(std::unique_ptr<CompiledStatement> statement);
  // Keeps a form as a position's own; one that replaces a form that did not
  // hold counts as an attempt.
  CompiledStatement* KeepAt(Slot& slot, std::unique_ptr<CompiledStatement> statement) {
    if (slot.Code != nullptr) ++slot.Attempts;
    return slot.Code = Keep(std::move(statement));
  }
  // How many forms are kept.
  std::size_t Forms() const { return All.size(); }
  // The compiled condition of the WHILE loop whose head is at `head`.
  CompiledStatement* WhileCondition(Pos head) const;

  // The statement that ran last, compiled: the next one is looked for where
  // it leads first. None after a statement that ran from its text.
  CompiledStatement* Previous = nullptr;

 private:
  struct LineEntry {
    std::vector<Slot> Slots;
    CompiledStatement* Condition = nullptr;  // a WHILE condition starting on this line
    std::uint16_t ConditionColumn = 0;
  };
  CompiledStatement* FindInSlot(std::uint32_t line, std::uint16_t column);
  const LineEntry* Entry(std::uint32_t line) const {
    return line < Lines.size() ? Lines[line].get() : nullptr;
  }
  LineEntry& EntryFor(std::uint32_t line);

  Interpreter& In;
  // Index: line number; a line's entry is made when something is kept for it.
  std::vector<std::unique_ptr<LineEntry>> Lines;
  std::vector<std::unique_ptr<CompiledStatement>> All;
};

}  // namespace orlamek::compiled
