// KeyedTable<R>: a table of fixed-size records kept in key order, reached only
// through its buffers. Callers fill the key of Rec, call a lookup and read
// Rec; to store they fill Rec and call Store. Every record that passes Find,
// Store or Delete carries Tag -1. Rec, PrevRec and AheadRec are three slots
// whose roles rotate on Shift, so Rec must be read afresh after Next or Shift.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/run_end.h"
#include "tables/date_converter.h"
#include "tables/record_index.h"
#include "tables/table_file.h"
#include "values/bounded_string.h"

namespace orlamek {

// What every table has apart from its record type: its name, its date
// converter, the scan cursor and the operations of the dispatch list.
class TableBase {
 public:
  explicit TableBase(std::string_view name);
  virtual ~TableBase();  // releases the buffers, every stored record, the index and Dates
  TableBase(const TableBase&) = delete;
  TableBase& operator=(const TableBase&) = delete;

  // The dispatch list, in its order.
  virtual void ClearNext() = 0;  // AheadRec := all zero
  virtual void Update() = 0;     // Rec replaces the record at RecNo - 1, keeping its position
  virtual bool LoadFromFile(const std::string& fileName) = 0;  // appends the file's records
  virtual bool SaveToFile(const std::string& fileName) = 0;    // writes the records in key order
  virtual void Shift() = 0;  // Rec := AheadRec, PrevRec := Rec, AheadRec := PrevRec
  virtual void Next() = 0;   // takes the next record of a scan into AheadRec
  virtual void Reset();      // RecNo := 0, EndSeen := false
  virtual bool AtEnd() const = 0;
  virtual std::int32_t RecordNumber() const;  // RecNo - 1
  virtual void Clear() = 0;                   // releases every record; capacity, RecNo, Count stay
  virtual void RefreshCount() = 0;            // Count := number of records
  // Both forward to Dates and leave their outputs alone when there is none.
  virtual void DateToDayNumber(std::int16_t month, std::int16_t day, std::int16_t year,
                               std::int32_t& dayNumber) const;
  virtual void DayNumberToDate(const std::int32_t& dayNumber, std::int16_t& month, std::int16_t& day,
                               std::int16_t& year) const;
  virtual void Append() = 0;  // a copy of WorkRec goes after the last record, ignoring key order

  std::unique_ptr<DateConverter> Dates;
  BoundedString<38> TableName;
  bool EndSeen = false;    // Next has taken the last record since the last Reset
  std::int32_t Count = 0;  // the number of records as of the last RefreshCount
  std::int16_t RecNo = 0;  // records taken by Next since the last Reset
};

template <class R>
class KeyedTable : public TableBase {
  static_assert(std::is_trivially_copyable_v<R>, "records are copied as plain bytes");

 private:
  std::array<R, 3> Views{};  // behind Rec, PrevRec and AheadRec; declared first as they point into it

 public:
  static constexpr std::size_t RecSize = R::RecSize;  // bytes of one record in a table file

  explicit KeyedTable(std::string_view name) : TableBase(name) {}

  // The three view slots; Shift rotates the pointers, never the bytes.
  R* Rec = &Views[0];       // the public record: keys in, found records out
  R* PrevRec = &Views[1];   // during a scan, the record presented before Rec
  R* AheadRec = &Views[2];  // during a scan, the look-ahead
  R WorkRec{};              // every record entering or leaving the index passes through it

  // Sets Tag of Rec to -1 and looks Rec's key up; when found, Rec receives
  // the stored record, else Rec keeps the caller's values.
  bool Find() {
    WorkRec = *Rec;
    Rec->Tag = -1;
    const auto place = Records.Search(*Rec);
    if (place.Found) *Rec = Records.At(place.Position);
    return place.Found;
  }

  // The stored record of `key`'s key (its Tag taken as -1), or none; Rec,
  // WorkRec and the cursor stay as they are. The address holds until the
  // index next changes (Index().Changes()).
  R* Lookup(R key) {
    key.Tag = -1;
    const auto place = Records.Search(key);
    return place.Found ? &Records.At(place.Position) : nullptr;
  }

  // Sets Tag of Rec to -1 and stores a copy of Rec, overwriting the whole
  // record of an equal key. Answers the stored record, which stays where it
  // is until removed. When `replaced` is given, it says whether a record of
  // the key was there, and `previous` receives that record's contents.
  R& Store(bool* replaced = nullptr, R* previous = nullptr) {
    Rec->Tag = -1;
    WorkRec = *Rec;
    return Records.StoreCopy(WorkRec, replaced, previous);
  }

  // As Find and then Delete of Rec's key: when found, Rec receives the
  // record and `visit` sees it just before it is removed.
  template <class Visit>
  bool FindAndDelete(Visit&& visit) {
    Rec->Tag = -1;
    WorkRec = *Rec;
    const auto place = Records.Search(*Rec);
    if (!place.Found) return false;
    *Rec = Records.At(place.Position);
    visit(std::as_const(*Rec));
    Records.Discard(place.Position);
    return true;
  }

  // Sets Tag of Rec to -1 and removes the record of Rec's key; Rec stays.
  bool Delete() {
    Rec->Tag = -1;
    WorkRec = *Rec;
    const auto place = Records.Search(*Rec);
    if (place.Found) Records.Discard(place.Position);
    return place.Found;
  }

  void ClearNext() final { *AheadRec = R{}; }

  void Update() final {
    WorkRec = *Rec;
    const int position = RecNo - 1;
    CheckPosition(position);
    Records.ReplaceReference(position, std::make_unique<R>(WorkRec));
  }

  bool LoadFromFile(const std::string& fileName) final;
  bool SaveToFile(const std::string& fileName) final;

  void Shift() final {
    R* const oldRec = Rec;
    Rec = AheadRec;
    AheadRec = PrevRec;
    PrevRec = oldRec;
  }

  // Stop 213 outside the index; exit 8 when the last record is taken twice.
  void Next() final {
    Shift();
    ++RecNo;
    if (RecNo == Records.Count()) {
      if (EndSeen) SilentEnd(kStopScanTwice);
      EndSeen = true;
    }
    const int position = RecNo - 1;
    CheckPosition(position);
    WorkRec = Records.At(position);
    *AheadRec = WorkRec;
  }

  // The complete ordered scan: RefreshCount, then Reset and one Next to fill
  // the look-ahead, then Next per record while not AtEnd, and a final Shift.
  // Each record is presented once, in key order, as Rec, with PrevRec holding
  // the one presented before it. The visitor must not store into or delete
  // from this table: that shifts the positions under the cursor.
  template <class Visit>
  void ForEachRecord(Visit&& visit) {
    RefreshCount();
    if (Count == 0) return;
    Reset();
    Next();
    while (!AtEnd()) {
      Next();
      visit(std::as_const(*Rec));
    }
    Shift();
    visit(std::as_const(*Rec));
  }

  bool AtEnd() const final { return RecNo >= Records.Count(); }
  void Clear() final { Records.FreeAll(); }
  // As Clear, for a table that is filled again soon: the records are kept
  // for the next stores.
  void Recycle() { Records.DiscardAll(); }
  void RefreshCount() final { Count = Records.Count(); }
  void Append() final { Records.Insert(Records.Count(), std::make_unique<R>(WorkRec)); }

  const RecordIndex<R>& Index() const { return Records; }
  void HoldRecords(int change) { Records.Hold(change); }

 private:
  void CheckPosition(int position) const {
    if (position < 0 || position >= Records.Count()) RuntimeStop(kStopBadPosition);
  }

  RecordIndex<R> Records;
};

// Leaves the cursor at the end with Rec holding the last record written.
template <class R>
bool KeyedTable<R>::SaveToFile(const std::string& fileName) {
  Reset();
  TableFile file;
  if (!file.Create(fileName)) return false;
  std::array<std::uint8_t, RecSize> image{};
  while (!AtEnd()) {
    WorkRec = Records.At(RecNo);
    ++RecNo;
    *Rec = WorkRec;
    RecordWriter writer(image);
    Rec->WriteTo(writer);
    if (!file.Write(image)) return false;
  }
  return file.Close();
}

// The complete records read before a failure stay appended; a partial last
// record is a read failure and is dropped.
template <class R>
bool KeyedTable<R>::LoadFromFile(const std::string& fileName) {
  TableFile file;
  if (!file.Open(fileName)) return false;
  std::array<std::uint8_t, RecSize> image{};
  for (;;) {
    const TableFile::ReadResult result = file.Read(image);
    if (result == TableFile::ReadResult::kEnd) return file.Close();
    if (result == TableFile::ReadResult::kFailure) return false;
    RecordReader reader(image);
    Rec->ReadFrom(reader);
    WorkRec = *Rec;
    Append();
  }
}

}  // namespace orlamek
