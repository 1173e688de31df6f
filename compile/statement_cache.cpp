// The compiled statements by position, and the follow links that find the
// next statement's form without a search.
#include "compile/statement_cache.h"

#include <algorithm>

namespace orlamek::compiled {

StatementCache::LineEntry& StatementCache::EntryFor(std::uint32_t line) {
  if (line >= Lines.size()) Lines.resize(std::max<std::size_t>(line + 1, In.LineCount + 2u));
  std::unique_ptr<LineEntry>& entry = Lines[line];
  if (entry == nullptr) entry = std::make_unique<LineEntry>();
  return *entry;
}

StatementCache::Slot& StatementCache::SlotAt(std::uint32_t line, std::uint16_t column) {
  std::vector<Slot>& slots = EntryFor(line).Slots;
  for (Slot& slot : slots)
    if (slot.Column == column) return slot;
  slots.push_back(Slot{column});
  return slots.back();
}

// The slot's form, which from now on follows Previous there.
CompiledStatement* StatementCache::FindInSlot(std::uint32_t line, std::uint16_t column) {
  CompiledStatement* const previous = Previous;
  CompiledStatement* const code = SlotAt(line, column).Code;
  if (previous != nullptr) {
    previous->Cache.FollowPos = Pos{line, column};
    previous->Cache.Follow = code;
  }
  return code;
}

CompiledStatement* StatementCache::FormAt(Pos at) const {
  const LineEntry* const entry = Entry(at.Line);
  if (entry == nullptr) return nullptr;
  for (const Slot& slot : entry->Slots)
    if (slot.Column == at.Column) return slot.Code;
  return nullptr;
}

// WEND finds a WHILE loop's condition by the loop's head.
CompiledStatement* StatementCache::Keep(std::unique_ptr<CompiledStatement> statement) {
  CompiledStatement* const kept = statement.get();
  if (kept->Code.Kind == tkWHILE) {
    LineEntry& entry = EntryFor(kept->Code.LoopHead.Line);
    entry.Condition = kept;
    entry.ConditionColumn = kept->Code.LoopHead.Column;
  }
  All.push_back(std::move(statement));
  return kept;
}

CompiledStatement* StatementCache::WhileCondition(Pos head) const {
  const LineEntry* const entry = Entry(head.Line);
  if (entry == nullptr || entry->Condition == nullptr || entry->ConditionColumn != head.Column)
    return nullptr;
  return entry->Condition;
}

}  // namespace orlamek::compiled
