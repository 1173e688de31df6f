// Table files: every table kind survives a save and a load, the record images
// sit at their fixed byte offsets, loading appends without ordering, and a
// file that cannot be created, opened, read or written is a visible failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "tables/code_table.h"
#include "tables/keyword_table.h"
#include "tables/label_table.h"
#include "tables/local_table.h"
#include "tables/loop_table.h"
#include "tables/param_table.h"
#include "tables/routine_table.h"
#include "tables/var_table.h"

namespace orlamek {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A name with a number: prefix then decimal digits. (Built by appending: g++ 12
// at -O3 warns falsely on a literal + std::string.)
std::string Numbered(std::string_view prefix, int number) {
  std::string name(prefix);
  name += std::to_string(number);
  return name;
}

int Dummy = 0;  // a target for reference fields; never read through them
// Gives CodeRec a non-null reference without building a source line. Only the address is used, to
// show that a save does not write it and a load leaves null.
const SourceLine* const kSomeLine = reinterpret_cast<const SourceLine*>(&Dummy);
void SomeHandler(Interpreter&) {}

// A file name of the running test's own, so parallel test processes never meet.
std::string TempPath(const std::string& suffix) {
  // There is a current test only while one runs, so TempPath must be called from a test body and
  // not from a static initializer.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("orlamek_") + test->test_suite_name() + "_" + test->name() + "_" +
                     std::to_string(::getpid()) + "_" + suffix;
  std::replace(name.begin(), name.end(), '/', '_');  // typed suites are named Suite/N
  return ::testing::TempDir() + name;
}

// A file that cannot be opened reads as no bytes, so a caller has to check the save itself before
// trusting an empty result.
Bytes FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of a record as it writes itself. Two records can be compared this way even if one
// holds references and the other does not, because references are written as zeros. The position
// check catches a WriteTo that fills more or less than RecSize.
template <class R>
Bytes ImageOf(const R& record) {
  Bytes image(R::RecSize);
  RecordWriter writer(image);
  record.WriteTo(writer);
  EXPECT_EQ(writer.Position(), R::RecSize);
  return image;
}

// Copies the raw bytes with no conversion. The list must hold at least as many bytes as a Real,
// since a shorter one would be read past its end.
Real RealOf(std::initializer_list<std::uint8_t> bytes) {
  Real value;
  std::memcpy(&value, std::data(bytes), sizeof value);
  return value;
}

// An expected image: all zero but for the bytes put at their offsets.
struct Layout {
  Bytes Image;
  // Starting from zeros makes each byte that a test does not name an expectation too: reference
  // fields and the unused tail of a text must be zero in the file.
  explicit Layout(std::size_t size) : Image(size, 0) {}
  // Offsets are not checked, so offset plus length must stay within the size given. Returning the
  // object lets calls be chained on a temporary, which lasts until the end of the full expression,
  // long enough for a copy or for reading Image.
  Layout& At(std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), Image.begin() + static_cast<std::ptrdiff_t>(offset));
    return *this;
  }
  // A text is a length byte followed by its characters. Text(2, "MAX") puts 3 at offset 2 and the
  // letters at 3 to 5, and leaves the rest of the field zero.
  Layout& Text(std::size_t offset, std::string_view text) {
    Image[offset] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), Image.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
    return *this;
  }
};

// Per table kind: how to fill record i (all fields, references set) and
// whether a loaded record holds no references.
template <class Table>
struct Sample;

template <>
struct Sample<CodeTable> {
  // The numbers fall from 1000 to 995, so records are stored in the reverse of ascending order and
  // the table has to sort them.
  static void Store(CodeTable& t, int i) {
    t.Rec->Text = kSomeLine;
    t.StoreLine(1000 - i);
  }
  static bool NoReferences(const CodeRec& r) { return r.Text == nullptr; }
};

template <>
struct Sample<LabelTable> {
  // Names repeat as L0, L1, L2, L0, L1, L2, while R0 to R5 keep the records distinct. Line numbers
  // from 60000 would turn negative if read back as signed 16-bit values.
  static void Store(LabelTable& t, int i) {
    t.Rec->Name = Numbered("L", i % 3);
    t.Rec->Routine = Numbered("R", i);
    t.Rec->LineNo = static_cast<std::uint16_t>(60000 + i);
    t.Store();
  }
  static bool NoReferences(const LabelRec&) { return true; }
};

template <>
struct Sample<RoutineTable> {
  // Names run down from ROUTINE7 to ROUTINE2, and ParamCount starts at -1 to cover a negative
  // value. Columns 200 to 205 fit the single byte the file gives a column.
  static void Store(RoutineTable& t, int i) {
    t.Rec->Name = Numbered("ROUTINE", 7 - i);
    t.Rec->ParamCount = static_cast<std::int16_t>(i - 1);
    t.Rec->LineNo = static_cast<std::uint16_t>(40000 + i);
    t.Rec->Column = static_cast<std::uint16_t>(200 + i);
    t.Rec->ResultType = 5;
    t.Rec->RoutineKind = static_cast<std::uint8_t>(i % 4);
    t.Rec->Spare = "SPARE";
    t.Rec->Handler = &SomeHandler;
    t.Rec->SysProcId = static_cast<std::uint16_t>(i);
    t.Store();
  }
  static bool NoReferences(const RoutineRec& r) { return r.Handler == nullptr; }
};

template <>
struct Sample<VarTable> {
  // Levels cycle through -1, 0 and 1 while names run down from V9 to V4, so both parts of the
  // order are exercised. Spare1 has its top bit set, which needs all 32 bits to survive.
  static void Store(VarTable& t, int i) {
    t.Rec->Level = static_cast<std::int16_t>(i % 3 - 1);
    t.Rec->Name = Numbered("V", 9 - i);
    t.Rec->VarType = 11;
    t.Rec->Value = &Dummy;
    t.Rec->IsArray = 0;
    t.Rec->Spare1 = 0xDEADBEEFu + static_cast<std::uint32_t>(i);
    t.Rec->Spare2 = static_cast<std::uint32_t>(i);
    t.Store();
  }
  static bool NoReferences(const VarRec& r) { return r.Value == nullptr; }
};

template <>
struct Sample<KeywordTable> {
  // Words of twenty characters fill the keyword's text field completely, from a run of Z down to a
  // run of U. The codes go from 0 to -5, so the sign has to survive as well.
  static void Store(KeywordTable& t, int i) {
    t.Rec->TokenCode = static_cast<std::int16_t>(-i);
    t.StoreKeyword(std::string(20, static_cast<char>('Z' - i)));
  }
  static bool NoReferences(const KeywordRec&) { return true; }
};

template <>
struct Sample<ParamTable> {
  // Records alternate between MIN and MAX, with positions falling from 250 to 245. Those are above
  // 127, so a position read as a signed byte would come back wrong.
  static void Store(ParamTable& t, int i) {
    t.Rec->Routine = i % 2 ? "MAX" : "MIN";
    t.Rec->Position = static_cast<std::uint8_t>(250 - i);
    t.Rec->Name = "A";
    t.Rec->VarType = 2;
    t.Rec->ByRef = static_cast<std::uint8_t>(i % 2);
    t.Store();
  }
  static bool NoReferences(const ParamRec&) { return true; }
};

template <>
struct Sample<LoopTable> {
  // LoopId falls from 5 to 0. The exit column 255 is the largest that its one byte can hold, and
  // the last byte of Step has the sign bit set.
  static void Store(LoopTable& t, int i) {
    t.Rec->LoopId = static_cast<std::int16_t>(5 - i);
    t.Rec->Kind = 25;
    t.Rec->LineNo = static_cast<std::uint16_t>(i);
    t.Rec->Column = 17;
    t.Rec->ExitLine = static_cast<std::uint16_t>(i + 100);
    t.Rec->ExitColumn = 255;
    t.Rec->Limit = RealOf({0x84, 0, 0, 0, 0, 0x20});
    t.Rec->Step = RealOf({0x81, 0, 0, 0, 0, 0x80});
    t.Rec->VarName = "I";
    t.Rec->VarLevel = -1;
    t.Store();
  }
  static bool NoReferences(const LoopRec&) { return true; }
};

template <>
struct Sample<LocalTable> {
  // The formula gives 0, 4, 8, 1, 5, 9 for i from 0 to 5: distinct numbers in neither rising nor
  // falling order.
  static void Store(LocalTable& t, int i) { t.StoreLocal(Numbered("LOCAL", i * 37 % 11)); }
  static bool NoReferences(const LocalRec&) { return true; }
};

template <class Table>
class TableFileRoundTrip : public ::testing::Test {};

using AllTables = ::testing::Types<CodeTable, LabelTable, RoutineTable, VarTable, KeywordTable, ParamTable,
                                   LoopTable, LocalTable>;
TYPED_TEST_SUITE(TableFileRoundTrip, AllTables);

// Runs once per table kind. Records are compared by image, because a saved record still holds the
// references that Sample gave it and a loaded one must not. At the end each saved record is copied
// into Rec as the search key: loading does not sort, so Find works only because the file was
// written in index order.
TYPED_TEST(TableFileRoundTrip, GivesTheSameRecordsInTheSameOrder) {
  using Record = std::remove_pointer_t<decltype(TypeParam::Rec)>;
  TypeParam saved("T");
  for (int i = 0; i < 6; ++i) Sample<TypeParam>::Store(saved, i);
  const std::string name = TempPath("round_trip");
  ASSERT_TRUE(saved.SaveToFile(name));
  // The size shows that a file is nothing but record images, with no header or trailer.
  EXPECT_EQ(FileBytes(name).size(), 6 * Record::RecSize);
  // Saving walks the table with its own cursor, so it moves Rec. Code that needs the current
  // record after a save has to fetch it again.
  EXPECT_TRUE(saved.AtEnd()) << "the cursor is left at the end";
  EXPECT_EQ(ImageOf(*saved.Rec), ImageOf(saved.Index().At(5))) << "Rec holds the last record written";

  TypeParam loaded("T");
  ASSERT_TRUE(loaded.LoadFromFile(name));
  ASSERT_EQ(loaded.Index().Count(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ImageOf(loaded.Index().At(i)), ImageOf(saved.Index().At(i))) << i;
    EXPECT_TRUE(Sample<TypeParam>::NoReferences(loaded.Index().At(i))) << i;
    EXPECT_EQ(loaded.Index().At(i).Tag, -1);
    *loaded.Rec = saved.Index().At(i);
    EXPECT_TRUE(loaded.Find()) << "a loaded file in key order can be searched";
  }
  std::filesystem::remove(name);
}

// Saves a table holding one record and answers the file's bytes.
template <class Table>
Bytes SavedImage(Table& table) {
  // The table's name goes into the file name, so tests that save several kinds do not mix their
  // files.
  const std::string name = TempPath(std::string(table.TableName.View()));
  // The fatal ASSERT form cannot be used in a function that returns a value, so a failed save is
  // recorded and the caller's comparison still runs.
  EXPECT_TRUE(table.SaveToFile(name));
  Bytes bytes = FileBytes(name);
  std::filesystem::remove(name);
  return bytes;
}

// Numbers are written low byte first, so 0x0102 becomes 02 01. The name takes bytes 4 to 34, a
// length byte and room for 30 characters. Value points at Dummy, yet bytes 37 to 40 are expected
// to be zero.
TEST(TableFileLayout, VarRecord) {
  VarTable vars("VAR");
  vars.Rec->Level = -2;
  vars.Rec->Name = "ABCDEFG";
  vars.Rec->Name = "AB";  // the longer text before leaves no trace
  vars.Rec->VarType = 0x0102;
  vars.Rec->Value = &Dummy;
  vars.Rec->IsArray = 1;
  vars.Rec->Spare1 = 0x04030201;
  vars.Rec->Spare2 = 0x08070605;
  vars.Store();
  const Layout expected = Layout(50)
                              .At(0, {0xFF, 0xFF})
                              .At(2, {0xFE, 0xFF})
                              .Text(4, "AB")
                              .At(35, {0x02, 0x01})
                              .At(41, {1})
                              .At(42, {1, 2, 3, 4})
                              .At(46, {5, 6, 7, 8});
  EXPECT_EQ(SavedImage(vars), expected.Image);
}

// Of the ten bytes, 2 to 5 hold the line number, low byte first, and the last four stay zero
// although Text is set.
TEST(TableFileLayout, CodeRecord) {
  CodeTable code("CODE");
  code.Rec->Text = kSomeLine;
  code.StoreLine(0x01020304);
  EXPECT_EQ(SavedImage(code), Layout(10).At(0, {0xFF, 0xFF}).At(2, {4, 3, 2, 1}).Image);
}

// A column has one byte in the file, so 256 is stored as 0x00, its low byte. The 0x05 right after
// it shows that the overflow does not spill into ResultType. Handler is set but leaves only zeros
// in the image.
TEST(TableFileLayout, RoutineRecordWithColumn256) {
  RoutineTable routines("PRC");
  routines.Rec->Name = "MAX";
  routines.Rec->ParamCount = -1;
  routines.Rec->LineNo = 0x1234;
  routines.Rec->Column = 256;
  routines.Rec->ResultType = 5;
  routines.Rec->RoutineKind = 1;
  routines.Rec->Spare = "S";
  routines.Rec->Handler = &SomeHandler;
  routines.Rec->SysProcId = 0x0708;
  routines.Store();
  const Layout expected = Layout(78)
                              .At(0, {0xFF, 0xFF})
                              .Text(2, "MAX")
                              .At(33, {0xFF, 0xFF, 0x34, 0x12, 0x00, 0x05, 0x00, 0x01})
                              .Text(41, "S")
                              .At(76, {0x08, 0x07});
  EXPECT_EQ(SavedImage(routines), expected.Image);
}

// As with routines, the starting column 256 is cut to 0x00, while the exit column 255 still fits
// as 0xFF. The first twelve bytes are six small fields run together without padding, and the two
// Reals follow as their raw six bytes each.
TEST(TableFileLayout, LoopRecordWithColumn256) {
  LoopTable loops("LOOP");
  loops.Rec->LoopId = 3;
  loops.Rec->Kind = 25;
  loops.Rec->LineNo = 0x0201;
  loops.Rec->Column = 256;
  loops.Rec->ExitLine = 0x0403;
  loops.Rec->ExitColumn = 255;
  loops.Rec->Limit = RealOf({0x84, 0, 0, 0, 0, 0x20});
  loops.Rec->Step = RealOf({0x81, 0, 0, 0, 0, 0x80});
  loops.Rec->VarName = "I";
  loops.Rec->VarLevel = -1;
  loops.Store();
  const Layout expected = Layout(57)
                              .At(0, {0xFF, 0xFF, 3, 0, 25, 0, 0x01, 0x02, 0x00, 0x03, 0x04, 0xFF})
                              .At(12, {0x84, 0, 0, 0, 0, 0x20})
                              .At(18, {0x81, 0, 0, 0, 0, 0x80})
                              .Text(24, "I")
                              .At(55, {0xFF, 0xFF});
  EXPECT_EQ(SavedImage(loops), expected.Image);
}

TEST(TableFileLayout, LabelKeywordParamAndLocalRecords) {
  LabelTable labels("LBL");
  labels.Rec->Name = "AGAIN";
  labels.Rec->Routine = "MAIN";
  labels.Rec->LineNo = 0x0102;
  labels.Store();
  EXPECT_EQ(SavedImage(labels),
            Layout(66).At(0, {0xFF, 0xFF}).Text(2, "AGAIN").Text(33, "MAIN").At(64, {2, 1}).Image);

  // The keyword's text field is shorter than the name fields of the other kinds: it spans bytes 2
  // to 22, a length byte and twenty characters, so the code follows at 23.
  KeywordTable keywords("CMD");
  keywords.Rec->TokenCode = 74;
  keywords.StoreKeyword("CONTINUE");
  EXPECT_EQ(SavedImage(keywords), Layout(25).At(0, {0xFF, 0xFF}).Text(2, "CONTINUE").At(23, {74, 0}).Image);

  // Position is a single byte at 33, directly between the two names, and 200 checks that it is
  // written unsigned.
  ParamTable params("PRM");
  params.Rec->Routine = "COPY";
  params.Rec->Position = 200;
  params.Rec->Name = "A";
  params.Rec->VarType = 2;
  params.Rec->ByRef = 1;
  params.Store();
  EXPECT_EQ(
      SavedImage(params),
      Layout(68).At(0, {0xFF, 0xFF}).Text(2, "COPY").At(33, {200}).Text(34, "A").At(65, {2, 0, 1}).Image);

  // Thirty characters fill the field to its last byte: 2 + 1 + 30 makes the record size of 33.
  LocalTable locals("LCL");
  locals.StoreLocal(std::string(30, 'X'));
  EXPECT_EQ(SavedImage(locals), Layout(33).At(0, {0xFF, 0xFF}).Text(2, std::string(30, 'X')).Image);
}

// The source table sorts its two records to A, Z before saving. Loading puts them behind M, giving
// M, A, Z. A lookup depends on ascending order, so it misses M although the record is there: a
// table that is to be searched must be empty, or hold only smaller keys, before a load.
TEST(TableFile, LoadAppendsAfterExistingRecordsWithoutOrdering) {
  VarTable source("VAR");
  for (const char* name : {"Z", "A"}) {
    source.Rec->Level = -1;
    source.Rec->Name = name;
    source.Store();
  }
  const std::string name = TempPath("append");
  ASSERT_TRUE(source.SaveToFile(name));

  VarTable vars("VAR");
  vars.Rec->Level = -1;
  vars.Rec->Name = "M";
  vars.Store();
  ASSERT_TRUE(vars.LoadFromFile(name));
  ASSERT_EQ(vars.Index().Count(), 3);
  EXPECT_EQ(vars.Index().At(0).Name, "M");
  EXPECT_EQ(vars.Index().At(1).Name, "A");
  EXPECT_EQ(vars.Index().At(2).Name, "Z");
  EXPECT_FALSE(vars.FindVar(-1, "M")) << "the search runs over an unordered index";
  std::filesystem::remove(name);
}

TEST(TableFile, FilesThatCannotBeUsedAreFailuresThatChangeNothing) {
  const std::string directory = ::testing::TempDir();
  // The parent directory is never created, so neither a save nor a load can open this path.
  const std::string missing = TempPath("no_such_dir") + "/table";
  struct Case {
    const char* What;
    std::string Name;
  };
  const Case saves[] = {
      {"missing directory", missing}, {"a directory", directory}, {"a full device", "/dev/full"}};
  for (const Case& c : saves) {
    // The device is not present on all systems. Where it is, it opens normally and refuses the
    // data, so the error comes from writing and not from opening.
    if (c.Name == "/dev/full" && !std::filesystem::exists(c.Name)) continue;
    LocalTable locals("LCL");
    // At 33 bytes a record this is 6600 bytes.
    for (int i = 0; i < 200; ++i) locals.StoreLocal(Numbered("NAME", i));  // more than one buffer
    EXPECT_FALSE(locals.SaveToFile(c.Name)) << c.What;
  }
  const Case loads[] = {{"missing file", missing}, {"a directory", directory}};
  for (const Case& c : loads) {
    LocalTable locals("LCL");
    locals.StoreLocal("KEPT");
    EXPECT_FALSE(locals.LoadFromFile(c.Name)) << c.What;
    // The record stored before the failed load must still be the only one.
    EXPECT_EQ(locals.Index().Count(), 1) << c.What;
  }
}

// With records of 50 bytes the file holds 117: A, B and the first 17 bytes of B again. The load
// answers false but keeps the two complete records, so a false result does not by itself mean that
// the table is unchanged.
TEST(TableFile, ATrailingPartialRecordFailsAfterAppendingTheCompleteOnes) {
  VarTable source("VAR");
  for (const char* name : {"A", "B"}) {
    source.Rec->Name = name;
    source.Store();
  }
  Bytes bytes = ImageOf(source.Index().At(0));
  const Bytes second = ImageOf(source.Index().At(1));
  bytes.insert(bytes.end(), second.begin(), second.end());
  bytes.insert(bytes.end(), second.begin(), second.begin() + 17);
  const std::string name = TempPath("partial");
  WriteBytes(name, bytes);

  VarTable vars("VAR");
  EXPECT_FALSE(vars.LoadFromFile(name));
  ASSERT_EQ(vars.Index().Count(), 2);
  EXPECT_EQ(vars.Index().At(1).Name, "B");
  std::filesystem::remove(name);
}

// Saving no records still counts as success, and a file of zero bytes loads as zero records
// instead of failing as a partial one. The load also shows that the file exists, which FileBytes
// alone cannot tell.
TEST(TableFile, AnEmptyTableGivesAnEmptyFile) {
  KeywordTable keywords("CMD");
  const std::string name = TempPath("empty");
  ASSERT_TRUE(keywords.SaveToFile(name));
  EXPECT_TRUE(FileBytes(name).empty());
  ASSERT_TRUE(keywords.LoadFromFile(name));
  EXPECT_EQ(keywords.Index().Count(), 0);
  std::filesystem::remove(name);
}

}  // namespace
}  // namespace orlamek
