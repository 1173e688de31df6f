// RecordIndex<R>: the stored records of one table, each a separately allocated
// R owned by the index, referenced from an array in R::Compare order (Tag,
// then the key components). Capacity starts at 50 and grows by 10 up to the
// limit, 16380 unless a test build lowers it (ORLAMEK_TABLE_LIMIT);
// inserting beyond that is run-time stop 214. Records never move: insertion
// and removal shift references only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/run_end.h"
#include "values/bounded_string.h"

// A test build may lower the limit so that short scripts reach it.
#ifndef ORLAMEK_TABLE_LIMIT
#define ORLAMEK_TABLE_LIMIT 16380
#endif

namespace orlamek {

// Key components: numbers compare by value (so 8-bit ones unsigned, 16- and
// 32-bit ones signed, as their types are), strings by BoundedString's order.
template <class Number>
constexpr int CompareKey(Number a, Number b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

template <std::size_t N>
int CompareKey(const BoundedString<N>& a, const BoundedString<N>& b) {
  return BoundedString<N>::Compare(a, b);
}

template <class R>
class RecordIndex {
 public:
  static constexpr int kInitialCapacity = 50;
  static constexpr int kGrowthStep = 10;
  static constexpr int kMaxCapacity = ORLAMEK_TABLE_LIMIT;
  // A limit below the initial capacity would not bound the first records.
  static_assert(kMaxCapacity >= kInitialCapacity);

  struct SearchResult {
    bool Found;
    int Position;  // the equal record's, else where the key would be inserted
  };

  RecordIndex() { Items.reserve(kInitialCapacity); }
  ~RecordIndex() { FreeAll(); }
  RecordIndex(const RecordIndex&) = delete;
  RecordIndex& operator=(const RecordIndex&) = delete;

  int Count() const { return static_cast<int>(Items.size()); }
  // Records counted as if stored while their holder keeps them elsewhere (a
  // compiled call's parameters): they bring the table to its limit as the
  // stored ones would.
  int Held() const { return HeldCount; }
  void Hold(int change) { HeldCount += change; }
  int Capacity() const { return CapacityNow; }
  // Counts every insertion and removal, so that a holder of record addresses
  // can tell that the set of records is still the one it looked them up in.
  std::uint64_t Changes() const { return ChangeCount; }

  // -1, 0 or 1 as a comes before, equals or comes after b in the table's key order.
  static int Compare(const R& a, const R& b) { return R::Compare(a, b); }

  // Binary search. On an equal record it stops there; otherwise the position
  // is the number of records with smaller keys. The last few records are
  // tried first: a new call's variables sort after every other, so its
  // binding and ending find them there whatever the table holds.
  SearchResult Search(const R& key) const {
    int low = 0;
    int high = Count() - 1;
    constexpr int kTail = 16;
    if (Count() > 2 * kTail && Compare(*Items[static_cast<std::size_t>(Count() - kTail)], key) < 0)
      low = Count() - kTail + 1;
    bool found = false;
    while (low <= high) {
      const int mid = (low + high) / 2;
      const int order = Compare(*Items[static_cast<std::size_t>(mid)], key);
      if (order < 0) {
        low = mid + 1;
      } else {
        high = mid - 1;
        if (order == 0) {
          found = true;
          low = mid;
        }
      }
    }
    return {found, low};
  }

  // The record at a position, 0 <= position < Count().
  R& At(int position) { return *Items[static_cast<std::size_t>(position)]; }
  const R& At(int position) const { return *Items[static_cast<std::size_t>(position)]; }

  // Inserts at 0 <= position <= Count(), shifting the later references up.
  void Insert(int position, std::unique_ptr<R> record) {
    MakeRoom();
    Items.insert(Items.begin() + position, record.get());  // cannot reallocate: room was made
    record.release();
    ++ChangeCount;
  }

  void ReplaceContents(int position, const R& contents) { At(position) = contents; }

  // Puts a record in the place of the one at position and hands that one back.
  std::unique_ptr<R> ReplaceReference(int position, std::unique_ptr<R> record) {
    std::unique_ptr<R> old(Items[static_cast<std::size_t>(position)]);
    Items[static_cast<std::size_t>(position)] = record.release();
    ++ChangeCount;
    return old;
  }

  // Takes the record at position out, shifting the later references down.
  std::unique_ptr<R> Remove(int position) {
    std::unique_ptr<R> old(Items[static_cast<std::size_t>(position)]);
    Items.erase(Items.begin() + position);
    ++ChangeCount;
    return old;
  }

  // Releases every record; the capacity stays as it is.
  void FreeAll() {
    for (R* record : Items) delete record;
    Items.clear();
    for (R* record : Spares) delete record;
    Spares.clear();
    ++ChangeCount;
  }

  // As InsertOrReplace, from a record's contents: a new key takes a record
  // removed earlier by Discard where there is one, so that a table whose
  // records come and go (a call's locals) allocates none in steady state.
  // Answers the stored record; `replaced`, when given, says whether one of
  // the key was there, and `previous` receives its contents.
  R& StoreCopy(const R& contents, bool* replaced = nullptr, R* previous = nullptr) {
    const SearchResult place = Search(contents);
    if (replaced != nullptr) *replaced = place.Found;
    if (place.Found) {
      if (previous != nullptr) *previous = At(place.Position);
      ReplaceContents(place.Position, contents);
      return At(place.Position);
    }
    std::unique_ptr<R> record;
    if (Spares.empty()) {
      record = std::make_unique<R>(contents);
    } else {
      record.reset(Spares.back());
      Spares.pop_back();
      *record = contents;
    }
    R& stored = *record;
    Insert(place.Position, std::move(record));
    return stored;
  }

  // As FreeAll, keeping records for StoreCopy.
  void DiscardAll() {
    // Room first: a record must never be in both lists, even when growing fails.
    Spares.reserve(std::min(kMaxSpares, Spares.size() + Items.size()));
    for (R* record : Items) {
      if (Spares.size() < kMaxSpares)
        Spares.push_back(record);
      else
        delete record;
    }
    Items.clear();
    ++ChangeCount;
  }

  // As Remove, keeping the record for StoreCopy.
  void Discard(int position) {
    std::unique_ptr<R> old = Remove(position);
    if (Spares.size() < kMaxSpares) {
      Spares.push_back(old.get());  // released only once it is held: growing may fail
      old.release();
    }
  }

  // Stores a record with a new key in key order; a record with an equal key
  // takes over its contents instead. Answers whether a record was replaced
  // (the new record is then released with the argument).
  bool InsertOrReplace(std::unique_ptr<R> record) {
    const SearchResult place = Search(*record);
    if (place.Found) {
      ReplaceContents(place.Position, *record);
      return true;
    }
    Insert(place.Position, std::move(record));
    return false;
  }

 private:
  // Grows a full array by one step; at the largest capacity, stop 214.
  void MakeRoom() {
    if (HeldCount != 0 && Count() + HeldCount >= kMaxCapacity) RuntimeStop(kStopTableFull);
    if (Count() < CapacityNow) return;
    const int grown = std::min(Count() + kGrowthStep, kMaxCapacity);
    if (Count() >= grown) RuntimeStop(kStopTableFull);
    // The array itself grows by doubling, so that filling a large table
    // copies its references a few times, not once per step.
    if (Items.capacity() < static_cast<std::size_t>(grown))
      Items.reserve(std::max(static_cast<std::size_t>(grown), 2 * Items.capacity()));
    CapacityNow = grown;
  }

  static constexpr std::size_t kMaxSpares = 64;
  std::vector<R*> Items;   // owns every record it points to; ascending key order unless appended
  std::vector<R*> Spares;  // owns removed records kept for StoreCopy
  int CapacityNow = kInitialCapacity;
  std::uint64_t ChangeCount = 0;
  int HeldCount = 0;
};

}  // namespace orlamek
