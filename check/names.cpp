// The index of the script's names an editor asks for: a symbol for every
// routine definition and every declaration (parameters, LOCAL and GLOBAL
// entries), and every word that names a routine or a variable with the
// symbols it may stand for.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "check/checker.h"
#include "core/keywords.h"
#include "core/scanner.h"
#include "core/type_keywords.h"

namespace orlamek::check {
namespace {

// A type code's keyword.
std::string TypeName(int type) {
  // The first keyword in the table with this code wins. vtNone and a code without a keyword give
  // an empty string.
  for (const KeywordEntry& keyword : kReservedWords)
    if (TypeKeywordCode(keyword.Code) == type && type != vtNone) return keyword.Word;
  return {};
}

bool SamePlace(Place a, Place b) { return a.Line == b.Line && a.Column == b.Column; }

// The header as written: from its keyword to where the body begins on the
// same line, or the whole line.
std::string HeaderText(const Checker& checker, const Routine& routine) {
  std::string_view text = checker.In.TextOfLine(routine.FirstLine);
  if (routine.Body.Line == routine.FirstLine && routine.Body.Column >= 1)
    text = text.substr(0, std::min<std::size_t>(routine.Body.Column - 1, text.size()));
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Where the routine's name stands on its header line.
void PlaceName(const Checker& checker, const Routine& routine, Symbol& symbol) {
  const std::string_view text = checker.In.TextOfLine(routine.FirstLine);
  std::uint16_t position = 1;
  // Passes over the routine's keyword; the second GetWord then passes over the name, which leaves
  // position just past it.
  GetWord(text, position, true, kBlanks);
  SkipBlanks(text, position);
  const std::uint16_t start = position;
  GetWord(text, position, true, kHeaderDelims);
  symbol.Line = static_cast<int>(routine.FirstLine);
  symbol.StartColumn = start;
  // At least one column wide, so that an editor has something to mark even when no name was read.
  symbol.EndColumn = std::max<int>(position, start + 1);
}

// Gathers the symbols first, sorts them for the report, and only then resolves words, because an
// occurrence refers to symbols by their index in the sorted list. It keeps pointers into the
// checker's Routines, which must not change meanwhile.
class Indexer {
 public:
  Indexer(const Checker& checker, Report& report) : C(checker), R(report) {}

  void Run() {
    for (const Routine& routine : C.Routines) AddRoutine(routine);
    // Positions are sorted, not Symbols itself, since RoutineSymbol holds positions in it. Symbols
    // that begin at the same place keep the order they were gathered in.
    std::vector<std::size_t> order(Symbols.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
      const Symbol& x = Symbols[a].Entry;
      const Symbol& y = Symbols[b].Entry;
      return x.Line != y.Line ? x.Line < y.Line : x.StartColumn < y.StartColumn;
    });
    std::vector<int> index(Symbols.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      index[order[i]] = static_cast<int>(i);
      R.Symbols.push_back(Symbols[order[i]].Entry);
    }
    for (std::size_t i = 0; i < Symbols.size(); ++i) {
      const Pending& pending = Symbols[i];
      const bool own = pending.Entry.Kind == SymbolKind::Local || pending.Entry.Kind == SymbolKind::Parameter;
      // Locals and parameters are filed under their routine, so equal names in two routines stay
      // apart. Routines and globals share the null key, and Stands tells them apart by kind.
      ByName[{own ? pending.Owner : nullptr, pending.Entry.Name}].push_back(i);
    }
    // A definition that a later one replaces keeps its symbol, but its words are not indexed.
    for (const Routine& routine : C.Routines)
      if (routine.Live) AddWords(routine, index);
    // The routines are in text order, and so are the words of each.
  }

 private:
  // A symbol with what the report doesn't carry: the routine it was found in, and the end of its
  // name, by which AddWords knows the declaring word.
  struct Pending {
    Symbol Entry;
    const Routine* Owner = nullptr;
    Place End;  // just past the declared name
  };

  void AddRoutine(const Routine& routine) {
    Pending pending;
    Symbol& symbol = pending.Entry;
    symbol.Kind = routine.Function ? SymbolKind::Function : SymbolKind::Procedure;
    symbol.Name = routine.Name;
    PlaceName(C, routine, symbol);
    symbol.Type = routine.Function ? TypeName(routine.ResultType) : std::string();
    symbol.Detail = HeaderText(C, routine);
    symbol.FirstLine = static_cast<int>(routine.FirstLine);
    symbol.LastLine = static_cast<int>(routine.LastLine);
    for (const Variable& parameter : routine.Parameters)
      symbol.Parameters.push_back(parameter.Name + ": " + TypeName(parameter.Type));
    pending.Owner = &routine;
    // Built from the columns PlaceName has set, so it has to come after that call.
    pending.End =
        Place{static_cast<std::uint32_t>(symbol.Line), static_cast<std::uint32_t>(symbol.EndColumn)};
    // Taken before the push, when the size is still the position the new symbol will get.
    if (routine.Live) RoutineSymbol[routine.Name] = Symbols.size();
    Symbols.push_back(std::move(pending));
    if (!routine.Live) return;

    // A parameter's name is the word before its ":" in the header.
    std::size_t next = 0;
    // The search goes on from where the previous parameter was found, since both lists follow the
    // header. It stops at the first word of the body; a parameter not found by then gets no
    // symbol.
    for (const Variable& parameter : routine.Parameters) {
      for (; next < routine.Occurrences.size(); ++next) {
        const Word& word = routine.Occurrences[next];
        if (!word.InHeader) break;
        // The second test passes over the routine's own name, which a parameter may share.
        if (word.Name == parameter.Name && !SamePlace(word.End, Symbols[RoutineSymbol[routine.Name]].End)) {
          AddVariable(routine, SymbolKind::Parameter, parameter.Name, parameter.Type, word);
          ++next;
          break;
        }
      }
    }
    for (const Declaration& declaration : routine.Declarations) {
      // A declaration records only where its name ends, so the word ending there supplies the
      // start. Without such a word no symbol is made.
      for (const Word& word : routine.Occurrences) {
        if (!SamePlace(word.End, declaration.End)) continue;
        AddVariable(routine, declaration.Global ? SymbolKind::Global : SymbolKind::Local, declaration.Name,
                    declaration.Type, word);
        break;
      }
    }
  }

  void AddVariable(const Routine& routine, SymbolKind kind, const std::string& name, int type,
                   const Word& word) {
    Pending pending;
    Symbol& symbol = pending.Entry;
    symbol.Kind = kind;
    symbol.Name = name;
    symbol.Line = static_cast<int>(word.Start.Line);
    symbol.StartColumn = static_cast<int>(word.Start.Column);
    symbol.EndColumn = static_cast<int>(word.End.Column);
    symbol.Type = TypeName(type);
    symbol.Detail = name + ": " + symbol.Type;
    // Left empty for a global, which belongs to no single routine. The owner below is set all the
    // same, so that the word declaring the global can be recognised.
    if (kind != SymbolKind::Global) symbol.Routine = routine.Name;
    pending.Owner = &routine;
    pending.End = word.End;
    Symbols.push_back(std::move(pending));
  }

  void AddWords(const Routine& routine, const std::vector<int>& index) {
    for (const Word& word : routine.Occurrences) {
      if (word.Kind == tkIdent) continue;
      Occurrence occurrence;
      occurrence.Line = static_cast<int>(word.Start.Line);
      occurrence.StartColumn = static_cast<int>(word.Start.Column);
      occurrence.EndColumn = static_cast<int>(word.End.Column);
      occurrence.Name = word.Name;
      const auto named = ByName.find({word.Kind == tkLocalVar ? &routine : nullptr, word.Name});
      // The word was classified as a routine or variable, but no symbol has its name: it is still
      // reported, with an empty symbol list.
      if (named == ByName.end()) {
        R.Occurrences.push_back(std::move(occurrence));
        continue;
      }
      // Several symbols can fit one word, for instance a global declared in more than one routine,
      // and all of them are listed.
      for (const std::size_t i : named->second) {
        const Pending& pending = Symbols[i];
        if (!Stands(pending, routine, word.Kind)) continue;
        occurrence.Symbols.push_back(index[i]);
        // The owner is compared as well as the place, so only the word that made the symbol counts
        // as its declaration.
        if (pending.Owner == &routine && SamePlace(pending.End, word.End)) occurrence.Declaration = true;
      }
      // The candidates come in the order they were gathered, which needn't be the report's order.
      std::sort(occurrence.Symbols.begin(), occurrence.Symbols.end());
      R.Occurrences.push_back(std::move(occurrence));
    }
  }

  // Whether a word of `routine` classified as `kind` may stand for the symbol.
  static bool Stands(const Pending& pending, const Routine& routine, int kind) {
    switch (pending.Entry.Kind) {
      case SymbolKind::Procedure:
      // Calls run only the live definition, so replaced ones of the same name are left out.
      case SymbolKind::Function: return kind == tkRoutineName && pending.Owner->Live;
      case SymbolKind::Global: return kind == tkGlobalVar;
      case SymbolKind::Local:
      case SymbolKind::Parameter: return kind == tkLocalVar && pending.Owner == &routine;
    }
    return false;
  }

  const Checker& C;
  Report& R;
  std::vector<Pending> Symbols;
  std::map<std::string, std::size_t> RoutineSymbol;
  // Routines and globals by name, locals and parameters by their routine too.
  std::map<std::pair<const Routine*, std::string>, std::vector<std::size_t>> ByName;
};

}  // namespace

void IndexNames(const Checker& checker, Report& report) { Indexer(checker, report).Run(); }

}  // namespace orlamek::check
