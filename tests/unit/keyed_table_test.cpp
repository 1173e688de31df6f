// The keyed table's contract: key order, overwrite on an equal key, Tag -1 on
// every record that passes Find, Store or Delete, the scan protocol with its
// look-ahead, index growth and its limit, and the stops of bad positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/run_end.h"
#include "tables/code_table.h"
#include "tables/keyword_table.h"
#include "tables/local_table.h"
#include "tables/loop_table.h"
#include "tables/param_table.h"
#include "tables/routine_table.h"
#include "tables/var_table.h"

namespace orlamek {
namespace {

// A name with a number: prefix then decimal digits. (Built by appending: g++ 12
// at -O3 warns falsely on a literal + std::string.)
std::string Numbered(std::string_view prefix, int number) {
  std::string name(prefix);
  name += std::to_string(number);
  return name;
}

// Runs a statement that must end the run and answers the RunEnd it threw.
template <class Action>
RunEnd EndOf(Action action) {
  try {
    action();
  } catch (const RunEnd& end) {
    return end;
  }
  ADD_FAILURE() << "the run did not end";
  // ADD_FAILURE does not leave the function, so a value is still needed; exit code 0 also makes
  // the caller's comparison with a stop code fail.
  return {0, false};
}

// Reads the index directly, so neither the scan position nor Rec is disturbed. Only names are
// answered; records of different levels can show the same name.
template <class Table>
std::vector<std::string> StoredNames(const Table& table) {
  std::vector<std::string> names;
  for (int i = 0; i < table.Index().Count(); ++i) names.emplace_back(table.Index().At(i).Name.View());
  return names;
}

// Sets just these three fields. Whatever else the caller left in Rec, such as IsArray or Value, is
// stored with them, and several tests below rely on that.
void StoreVar(VarTable& vars, std::int16_t level, std::string_view name, std::int16_t type = 0) {
  vars.Rec->Level = level;
  vars.Rec->Name = name;
  vars.Rec->VarType = type;
  vars.Store();
}

TEST(BoundedString, KeepsTheFirstCharactersAndZeroesTheRest) {
  BoundedString<5> text("ABCDEFG");
  EXPECT_EQ(text.View(), "ABCDE");
  text = "XY";
  EXPECT_EQ(text.Length, 2);
  EXPECT_EQ(text.View(), "XY");
  // The shorter text must not leave "CDE" behind from the earlier value.
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(text.Chars[i], 0) << i;
}

TEST(KeyOrder, ComparesTagThenEveryKeyComponent) {
  struct Case {
    std::int16_t LevelA;
    const char* NameA;
    std::int16_t LevelB;
    const char* NameB;
    int Order;
  };
  // The rows cover a prefix sorting first, upper case before lower case, Level deciding before
  // Name ("ZZZ" at -1 precedes "A" at 0), signed levels (300 after -300) and characters compared
  // as unsigned bytes ("\xE9" after "Z").
  const Case cases[] = {
      {-1, "AB", -1, "ABC", -1}, {-1, "ABC", -1, "B", -1},  {-1, "ABC", -1, "abc", -1},
      {-1, "ABC", -1, "ABC", 0}, {-1, "ZZZ", 0, "A", -1},   {1, "A", 0, "Z", 1},
      {-1, "", -1, "A", -1},     {-1, "Z", -1, "\xE9", -1}, {300, "A", -300, "A", 1},
  };
  for (const Case& c : cases) {
    VarRec a{};
    VarRec b{};
    a.Level = c.LevelA;
    a.Name = c.NameA;
    b.Level = c.LevelB;
    b.Name = c.NameB;
    EXPECT_EQ(VarRec::Compare(a, b), c.Order)
        << c.LevelA << " " << c.NameA << " / " << c.LevelB << " " << c.NameB;
    EXPECT_EQ(VarRec::Compare(b, a), -c.Order);
    // Only rows where a is not already the greater can show that Tag decides: with Tag 7 against
    // -1 the answer must turn to 1.
    if (c.Order <= 0) {
      a.Tag = 7;
      b.Tag = -1;
      EXPECT_EQ(VarRec::Compare(a, b), 1) << "Tag decides before " << c.NameA;
    }
  }
  ParamRec first{};
  ParamRec second{};
  // Read as a signed byte, 200 would be -56 and would sort before 127.
  first.Position = 127;
  second.Position = 200;
  EXPECT_EQ(ParamRec::Compare(first, second), -1) << "8-bit components are unsigned";
}

TEST(RecordIndex, SearchAnswersTheEqualRecordOrTheInsertionPosition) {
  RecordIndex<LocalRec> index;
  auto key = [](std::string_view name) {
    LocalRec record{};
    record.Name = name;
    return record;
  };
  EXPECT_FALSE(index.Search(key("A")).Found);
  EXPECT_EQ(index.Search(key("A")).Position, 0);
  // Inserted out of order on purpose; InsertOrReplace answers false for a new key and true when it
  // replaced an equal one, as the second "D" does.
  for (const char* name : {"F", "B", "D"})
    EXPECT_FALSE(index.InsertOrReplace(std::make_unique<LocalRec>(key(name))));
  EXPECT_TRUE(index.InsertOrReplace(std::make_unique<LocalRec>(key("D"))));
  struct Case {
    const char* Name;
    bool Found;
    int Position;
  };
  // A missing key answers the number of records that sort before it: "C" falls between "B" and "D"
  // and gets 1, "G" comes after all three and gets 3.
  const Case cases[] = {{"A", false, 0}, {"B", true, 0}, {"C", false, 1}, {"D", true, 1},
                        {"E", false, 2}, {"F", true, 2}, {"G", false, 3}};
  for (const Case& c : cases) {
    const auto place = index.Search(key(c.Name));
    EXPECT_EQ(place.Found, c.Found) << c.Name;
    EXPECT_EQ(place.Position, c.Position) << c.Name;
  }
  EXPECT_EQ(index.Count(), 3);
}

TEST(KeyedTable, KeepsRecordsInKeyOrderWithGlobalsFirst) {
  VarTable vars("VAR");
  StoreVar(vars, 2, "A");
  for (const char* name : {"B", "abc", "ABC", "AB"}) StoreVar(vars, -1, name);
  StoreVar(vars, 0, "Z");
  // Level -1 comes first with its four names in byte order, then "Z" at level 0, then "A" at level
  // 2.
  EXPECT_EQ(StoredNames(vars), (std::vector<std::string>{"AB", "ABC", "B", "abc", "Z", "A"}));
  EXPECT_TRUE(vars.FindVar(-1, "abc"));
  EXPECT_TRUE(vars.FindVar(-1, "ABC"));
  EXPECT_FALSE(vars.FindVar(-1, "Abc"));
  EXPECT_FALSE(vars.FindVar(0, "A")) << "a name is found only at its own level";
  EXPECT_TRUE(vars.FindVar(2, "A"));
}

TEST(KeyedTable, StoreOfAnEqualKeyOverwritesTheWholeRecord) {
  VarTable vars("VAR");
  StoreVar(vars, -1, "X", 5);
  // Set after the first Store, so a 1 in the index can only have come from the second one.
  vars.Rec->IsArray = 1;
  StoreVar(vars, -1, "X", 2);
  ASSERT_EQ(vars.Index().Count(), 1);
  *vars.Rec = VarRec{};
  // Rec has just been emptied, so the values checked below must come from the index.
  ASSERT_TRUE(vars.FindVar(-1, "X"));
  EXPECT_EQ(vars.Rec->VarType, 2);
  EXPECT_EQ(vars.Rec->IsArray, 1);
}

TEST(KeyedTable, StoreAndFailedFindSetTagMinusOneAndKeepTheCallersValues) {
  VarTable vars("VAR");
  int storage = 0;
  vars.Rec->Tag = 7;
  vars.Rec->Value = &storage;
  StoreVar(vars, -1, "X", 5);
  EXPECT_EQ(vars.Rec->Tag, -1);
  EXPECT_EQ(vars.Index().At(0).Tag, -1);
  EXPECT_EQ(vars.Index().At(0).Value, &storage);

  // Marks the fields that are not part of the key. The failed lookup puts the wanted Level and
  // Name into Rec and leaves these marks, so Rec must not be read as a found record without
  // checking the answer.
  vars.Rec->Tag = 7;
  vars.Rec->VarType = 9;
  vars.Rec->IsArray = 1;
  EXPECT_FALSE(vars.FindVar(3, "MISSING"));
  EXPECT_EQ(vars.Rec->Tag, -1);
  EXPECT_EQ(vars.Rec->Level, 3);
  EXPECT_EQ(vars.Rec->Name, "MISSING");
  EXPECT_EQ(vars.Rec->VarType, 9);
  EXPECT_EQ(vars.Rec->IsArray, 1);
  EXPECT_EQ(vars.Rec->Value, &storage);
}

TEST(KeyedTable, LookupsCutNamesToTheirWidth) {
  const std::string name35(35, 'N');
  RoutineTable routines("PRC");
  // Cut to 30 characters, the stored name loses "OTHER" and becomes 30 times N; the 35-character
  // lookup is cut the same way, so both keys are equal.
  routines.Rec->Name = name35.substr(0, 30) + "OTHER";
  routines.Rec->ParamCount = 2;
  routines.Store();
  ASSERT_TRUE(routines.FindRoutine(name35));
  EXPECT_EQ(routines.Rec->Name.View(), name35.substr(0, 30));
  EXPECT_EQ(routines.Rec->ParamCount, 2);

  KeywordTable keywords("CMD");
  keywords.Rec->TokenCode = 42;
  keywords.StoreKeyword(std::string(20, 'K') + "IGNORED");
  ASSERT_TRUE(keywords.FindKeyword(std::string(25, 'K')));
  EXPECT_EQ(keywords.Rec->TokenCode, 42);
  // One character short of the width is a different key; cutting does not turn a lookup into a
  // prefix match.
  EXPECT_FALSE(keywords.FindKeyword(std::string(19, 'K')));
}

TEST(KeyedTable, EachTableFindsByItsOwnKey) {
  CodeTable code("CODE");
  for (std::int32_t line = 1; line <= 20; ++line) code.StoreLine(line);
  EXPECT_TRUE(code.FindLine(20));
  EXPECT_FALSE(code.FindLine(0));
  EXPECT_FALSE(code.FindLine(21));

  ParamTable params("PRM");
  for (std::uint8_t position = 1; position <= 2; ++position) {
    params.Rec->Name = position == 1 ? "A" : "B";
    params.Rec->Routine = "MAX";
    params.Rec->Position = position;
    params.Store();
  }
  ASSERT_TRUE(params.FindParam("MAX", 2));
  EXPECT_EQ(params.Rec->Name, "B");
  EXPECT_FALSE(params.FindParam("MAX", 3));
  EXPECT_FALSE(params.FindParam("MIN", 1));

  LoopTable loops("LOOP");
  loops.Rec->LoopId = 1;
  loops.Rec->Kind = 26;
  loops.Store();
  ASSERT_TRUE(loops.FindLoop(1));
  EXPECT_EQ(loops.Rec->Kind, 26);
  EXPECT_TRUE(loops.DeleteLoop(1));
  EXPECT_FALSE(loops.FindLoop(1));
}

TEST(KeyedTable, DeleteRemovesOnlyTheRecordOfTheKey) {
  VarTable vars("VAR");
  for (const char* name : {"A", "B", "C"}) StoreVar(vars, 1, name);
  StoreVar(vars, -1, "B");
  EXPECT_TRUE(vars.DeleteVar(1, "B"));
  // The remaining "B" is the one at level -1, which sorts ahead of level 1.
  EXPECT_EQ(StoredNames(vars), (std::vector<std::string>{"B", "A", "C"}));
  // A mark to show that a Delete without a match changes Tag in Rec but loads nothing into it.
  vars.Rec->VarType = 11;
  EXPECT_FALSE(vars.DeleteVar(1, "B"));
  EXPECT_EQ(vars.Rec->Tag, -1);
  EXPECT_EQ(vars.Rec->VarType, 11) << "Delete does not overwrite Rec";
  EXPECT_TRUE(vars.FindVar(-1, "B"));
}

// Each record ForEachRecord presents, with the PrevRec beside it.
struct Presented {
  std::vector<std::string> Names;
  std::vector<std::string> Previous;
};

// Copies the names into strings at each step, because the scan reuses its record slots and a kept
// pointer would soon show another record. The callback's record is Rec itself, not a copy.
Presented Scan(LocalTable& table) {
  Presented seen;
  table.ForEachRecord([&](const LocalRec& record) {
    EXPECT_EQ(&record, table.Rec);
    seen.Names.emplace_back(record.Name.View());
    seen.Previous.emplace_back(table.PrevRec->Name.View());
  });
  return seen;
}

TEST(KeyedTable, ScanPresentsEveryRecordOnceInKeyOrder) {
  const std::vector<std::vector<std::string>> contents = {{}, {"ONLY"}, {"E", "B", "D", "A", "C"}};
  for (const auto& names : contents) {
    LocalTable locals("LCL");
    for (const std::string& name : names) locals.StoreLocal(name);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());

    locals.ClearNext();  // the first record's PrevRec is the slot that was the look-ahead
    const Presented seen = Scan(locals);
    EXPECT_EQ(seen.Names, sorted);
    for (std::size_t i = 0; i < seen.Names.size(); ++i) {
      EXPECT_EQ(seen.Previous[i], i == 0 ? "" : sorted[i - 1]) << i;
    }
    // No RefreshCount is called here, so ForEachRecord itself must have set Count, to 0 for the
    // empty table too.
    EXPECT_EQ(locals.Count, static_cast<std::int32_t>(names.size()));
    EXPECT_TRUE(locals.AtEnd());
  }
}

TEST(KeyedTable, ResetStartsAFreshScanAndCountIsASnapshot) {
  LocalTable locals("LCL");
  locals.StoreLocal("A");
  locals.RefreshCount();
  locals.StoreLocal("B");
  // Count still holds the value taken before "B" was stored; code that needs the present number
  // must call RefreshCount or ask the index.
  EXPECT_EQ(locals.Count, 1);
  locals.Reset();
  EXPECT_FALSE(locals.AtEnd());
  EXPECT_EQ(locals.RecordNumber(), -1);
  locals.Next();
  locals.Next();
  // RecordNumber is the zero-based number of the record read last: -1 after Reset, 1 after two
  // calls of Next. Reading the last record also sets EndSeen.
  EXPECT_EQ(locals.RecordNumber(), 1);
  EXPECT_TRUE(locals.EndSeen);
  EXPECT_TRUE(locals.AtEnd());
  locals.Reset();
  EXPECT_FALSE(locals.EndSeen);
  EXPECT_EQ(locals.RecNo, 0);
}

TEST(KeyedTable, LookupsLeaveTheScanAlone) {
  LocalTable locals("LCL");
  for (const char* name : {"A", "B", "C"}) locals.StoreLocal(name);
  locals.Reset();
  locals.Next();
  locals.Next();
  // The slots are compared by address, which shows that Find does not rotate them; the name check
  // below shows that the look-ahead's content is kept too. After two calls of Next, AheadRec holds
  // "B" and RecNo is 2.
  const LocalRec* const previous = locals.PrevRec;
  const LocalRec* const ahead = locals.AheadRec;
  locals.Rec->Name = "C";
  EXPECT_TRUE(locals.Find());
  EXPECT_EQ(locals.RecNo, 2);
  EXPECT_EQ(locals.PrevRec, previous);
  EXPECT_EQ(locals.AheadRec, ahead);
  EXPECT_EQ(locals.AheadRec->Name, "B");
}

TEST(KeyedTable, IndexGrowsByTenUpToItsLimitThenStops214) {
  CodeTable code("CODE");
  EXPECT_EQ(code.Index().Capacity(), 50);
  for (std::int32_t line = 1; line <= 50; ++line) code.StoreLine(line);
  EXPECT_EQ(code.Index().Capacity(), 50);
  code.StoreLine(51);
  EXPECT_EQ(code.Index().Capacity(), 60);
  for (std::int32_t line = 52; line <= 61; ++line) code.StoreLine(line);
  EXPECT_EQ(code.Index().Capacity(), 70);
  // Steps of ten from 50 meet the limit exactly: 50 + 1633 * 10 = 16380.
  for (std::int32_t line = 62; line <= 16380; ++line) code.StoreLine(line);
  EXPECT_EQ(code.Index().Capacity(), 16380);

  code.StoreLine(100);  // an equal key replaces: no room needed
  const RunEnd end = EndOf([&] { code.StoreLine(16381); });
  EXPECT_EQ(end.ExitCode, kStopTableFull);
  EXPECT_TRUE(end.WritesStopLine);
  // The refused record leaves the index as it was, and the earlier records can still be found.
  EXPECT_EQ(code.Index().Count(), 16380);
  EXPECT_EQ(EndOf([&] { code.Append(); }).ExitCode, kStopTableFull);
  EXPECT_TRUE(code.FindLine(16380));
}

TEST(KeyedTable, PositionsOutsideTheIndexStop213) {
  struct Case {
    const char* What;
    int Records;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*Act)(LocalTable&);
  };
  // Next reads the record at RecNo, and Update writes the one before it, at RecNo - 1. So Update
  // right after Reset aims at -1, and after Next and Clear it aims at 0 in an empty index.
  const Case cases[] = {
      {"Next on an empty table", 0,
       [](LocalTable& t) {
         t.Reset();
         t.Next();
       }},
      {"Next when AtEnd", 2,
       [](LocalTable& t) {
         t.Reset();
         t.Next();
         t.Next();
         t.Next();
       }},
      {"Update with RecNo 0", 2,
       [](LocalTable& t) {
         t.Reset();
         t.Update();
       }},
      {"Update past the last record", 1,
       [](LocalTable& t) {
         t.Reset();
         t.Next();
         t.Clear();
         t.Update();
       }},
  };
  for (const Case& c : cases) {
    LocalTable locals("LCL");
    for (int i = 0; i < c.Records; ++i) locals.StoreLocal(std::string(1, static_cast<char>('A' + i)));
    const RunEnd end = EndOf([&] { c.Act(locals); });
    EXPECT_EQ(end.ExitCode, kStopBadPosition) << c.What;
    EXPECT_TRUE(end.WritesStopLine) << c.What;
  }
}

TEST(KeyedTable, TakingTheLastRecordTwiceEndsSilentlyWithCode8) {
  LocalTable locals("LCL");
  locals.StoreLocal("A");
  locals.StoreLocal("B");
  locals.Reset();
  locals.Next();
  locals.Next();
  ASSERT_TRUE(locals.AtEnd());
  // Without this new record the next call would stop for a bad position, as in the test above.
  // With it, position 2 exists and is again the last, although the end was already seen, and that
  // gives the other stop.
  locals.StoreLocal("C");  // the new last record is taken by the next Next
  const RunEnd end = EndOf([&] { locals.Next(); });
  EXPECT_EQ(end.ExitCode, kStopScanTwice);
  EXPECT_FALSE(end.WritesStopLine);
}

TEST(KeyedTable, UpdateKeepsThePositionEvenWhenTheKeyChanged) {
  LocalTable locals("LCL");
  for (const char* name : {"A", "B", "C"}) locals.StoreLocal(name);
  locals.Reset();
  locals.Next();
  // Next has read "A" into the look-ahead; Shift brings it into Rec without reading on, so Update
  // writes back to position 0.
  locals.Shift();  // Rec holds record 0, RecNo is 1
  ASSERT_EQ(locals.Rec->Name, "A");
  locals.Rec->Name = "Z";
  locals.Rec->Tag = 5;
  locals.Update();
  EXPECT_EQ(StoredNames(locals), (std::vector<std::string>{"Z", "B", "C"}));
  EXPECT_EQ(locals.Index().At(0).Tag, 5) << "Update stores Tag as it is";
  locals.Rec->Name = "Z";
  // The search relies on key order and looks for "Z" behind "C", while Update left it at position
  // 0. Changing a key field before Update therefore makes the record unreachable by Find.
  EXPECT_FALSE(locals.Find()) << "the moved key is out of order";
  locals.Rec->Name = "B";
  EXPECT_TRUE(locals.Find());
}

TEST(KeyedTable, AppendIgnoresKeyOrderAndClearKeepsCapacityAndCursor) {
  LocalTable locals("LCL");
  // Starting at 100 keeps all numbers at three digits, so text order equals numeric order. The 55
  // records also push the capacity from 50 to 60.
  for (int i = 0; i < 55; ++i) locals.StoreLocal(Numbered("N", 100 + i));
  // Append takes its record from WorkRec, not from Rec as Store does, and puts it last although
  // "A" sorts before every "N" name.
  locals.WorkRec.Name = "A";
  locals.Append();
  EXPECT_EQ(locals.Index().At(55).Name, "A");
  locals.RefreshCount();
  locals.Reset();
  locals.Next();
  locals.Clear();
  EXPECT_EQ(locals.Index().Count(), 0);
  EXPECT_EQ(locals.Index().Capacity(), 60);
  // Count is 55 stored records plus the appended one; Clear empties the index but leaves this
  // number and RecNo standing, so a new scan needs Reset.
  EXPECT_EQ(locals.Count, 56);
  EXPECT_EQ(locals.RecNo, 1);
  locals.StoreLocal("AGAIN");
  EXPECT_TRUE(locals.Find());
}

TEST(KeyedTable, ClearNextZeroesTheLookAheadOnly) {
  VarTable vars("VAR");
  int storage = 0;
  vars.AheadRec->Name = "X";
  // Value points to a local variable, so ClearNext may only forget the pointer and must not
  // release what it points to.
  vars.AheadRec->Value = &storage;
  vars.Rec->Name = "KEEP";
  vars.ClearNext();
  EXPECT_EQ(vars.AheadRec->Name.Length, 0);
  EXPECT_EQ(vars.AheadRec->Value, nullptr);
  EXPECT_EQ(vars.Rec->Name, "KEEP");
}

}  // namespace
}  // namespace orlamek
