// Dictionary: probing, growth, deleted slots, copies and a differential run against std::map.
#include "ZEL/Core/Dictionary.h"

#include "ZEL/Core/StringUtilities.h"
#include "RecordingLog.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace ZEL::Core;

namespace {

Variant IntValue(int i) {
  Variant v;
  v.Set(i);
  return v;
}

int IntOf(const Variant* v) {
  // A null pointer gives a test failure and returns -999 instead of crashing, so the caller's
  // comparison fails as well.
  int i = -999;
  EXPECT_NE(v, nullptr);
  if (v) {
    EXPECT_TRUE(v->GetInto(i));
  }
  return i;
}

// Table size of a dictionary: the end position of a finished walk is mask + 2.
int TableSize(const Dictionary& d) {
  int position = 0;
  String key;
  Variant* value;
  while (d.Iterate(position, key, value)) {
  }
  // A walk over 8 slots ends at position 9, so one less is the table size.
  return position - 1;
}

// Slot index of every live entry, by key.
std::map<std::string, int> Slots(const Dictionary& d) {
  std::map<std::string, int> slots;
  int position = 0;
  String key;
  Variant* value;
  // Iterate leaves the position one past the entry it reports, so an entry in slot 3 gives
  // position 4 and the slot is position - 1.
  while (d.Iterate(position, key, value))
    slots[key.CString()] = position - 1;
  return slots;
}

// A key whose home slot in an 8-slot table is the given one.
std::string KeyWithHome(int slot, int skip = 0) {
  for (int i = 0;; ++i) {
    std::string key = "k" + std::to_string(i);
    // The low three bits of the hash pick one of the 8 slots. The skip count drops only on a
    // match, so skip = 1 returns the second key with that home, which is how a test gets two
    // colliding keys.
    if ((int)(StringUtilities::FNVHash(key.c_str(), -1) & 7) == slot && skip-- == 0)
      return key;
  }
}

}

TEST(DictionaryTest, SetReplacesTheValueOfAKey) {
  Dictionary d;
  d.Set("a", IntValue(1));
  d.Set("a", IntValue(2));
  EXPECT_EQ(d.Size(), 1);
  EXPECT_EQ(IntOf(d.Get("a")), 2);
  EXPECT_EQ(IntOf(d["a"]), 2);
  EXPECT_EQ(d.Get("b"), nullptr);
  EXPECT_EQ(d.Get(""), nullptr);
}

// The table doubles once three times the fill reaches twice the size. In 8 slots, 5 keys give 15 <
// 16 and stay, while 6 give 18 and grow it to 16. There 10 keys give 30 < 32 and stay, and 11 give
// 33 and grow it to 32.
TEST(DictionaryTest, GrowsWhenTwoThirdsAreFilled) {
  Dictionary d;
  for (int i = 0; i < 5; ++i)
    d.Set(String(16, "key%d", i), IntValue(i));
  EXPECT_EQ(TableSize(d), 8);
  d.Set("key5", IntValue(5));
  EXPECT_EQ(TableSize(d), 16);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(IntOf(d.Get(String(16, "key%d", i))), i);
  for (int i = 6; i < 10; ++i)
    d.Set(String(16, "key%d", i), IntValue(i));
  EXPECT_EQ(TableSize(d), 16);  // fill 10 of 16
  d.Set("key10", IntValue(10));
  EXPECT_EQ(TableSize(d), 32);  // fill 11 of 16
  EXPECT_EQ(d.Size(), 11);
}

TEST(DictionaryTest, RemoveLeavesADeletedSlotThatASetReuses) {
  Dictionary d;
  // Both keys have home slot 3, so b, set second, must settle in a later probe slot.
  const std::string a = KeyWithHome(3), b = KeyWithHome(3, 1);
  d.Set(a.c_str(), IntValue(1));
  d.Set(b.c_str(), IntValue(2));
  const int slotA = Slots(d)[a];
  EXPECT_EQ(slotA, 3);
  // Removal has to mark the slot as deleted rather than empty: a lookup of b starts at slot 3 and
  // would stop at an empty slot without reaching b.
  EXPECT_TRUE(d.Remove(a.c_str()));
  EXPECT_FALSE(d.Remove(a.c_str()));
  EXPECT_EQ(d.Get(a.c_str()), nullptr);
  EXPECT_EQ(d.Size(), 1);
  EXPECT_EQ(Slots(d).count(a), 0u);
  // b probes past the deleted slot and is still found.
  EXPECT_EQ(IntOf(d.Get(b.c_str())), 2);
  d.Set(a.c_str(), IntValue(3));
  EXPECT_EQ(Slots(d)[a], slotA);
  EXPECT_EQ(d.Size(), 2);
}

// Each round can leave a deleted slot behind. If these piled up until no empty slot was left, the
// lookup of an absent key would have nothing to stop at. The table must clear them out without
// growing, so it stays at 16 slots or fewer after 2000 rounds.
TEST(DictionaryTest, ManySetsAndRemovesKeepLookupsEnding) {
  Dictionary d;
  for (int i = 0; i < 2000; ++i) {
    const String key(16, "churn%d", i);
    d.Set(key, IntValue(i));
    ASSERT_TRUE(d.Remove(key));
    EXPECT_EQ(d.Get(key), nullptr);
  }
  EXPECT_TRUE(d.IsEmpty());
  EXPECT_LE(TableSize(d), 16);
}

TEST(DictionaryTest, ShrinkingBackToTheSmallTableHoldsOnlyLiveEntries) {
  Dictionary d;
  for (int i = 0; i < 6; ++i)
    d.Set(String(16, "old%d", i), IntValue(i));
  ASSERT_EQ(TableSize(d), 16);
  for (int i = 0; i < 6; ++i)
    d.Remove(String(16, "old%d", i));
  d.Set("new", IntValue(7));
  // Reserve(0) takes the table from 16 slots back to 8. The small table must start out clean, so
  // that none of the six old keys reappears.
  ASSERT_TRUE(d.Reserve(0));
  EXPECT_EQ(TableSize(d), 8);
  EXPECT_EQ(Slots(d).size(), 1u);
  EXPECT_EQ(IntOf(d.Get("new")), 7);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(d.Get(String(16, "old%d", i)), nullptr);
}

// A request for 3 with 40 live entries must still leave more than 40 slots, since lookups need an
// empty one. A size that cannot be met returns false and keeps the entries.
TEST(DictionaryTest, ReserveNeverDropsBelowTheLiveCount) {
  Dictionary d;
  for (int i = 0; i < 40; ++i)
    d.Set(String(16, "r%d", i), IntValue(i));
  ASSERT_TRUE(d.Reserve(3));
  EXPECT_GT(TableSize(d), 40);
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(IntOf(d.Get(String(16, "r%d", i))), i);
  EXPECT_FALSE(d.Reserve(0x7FFFFFFF));
  EXPECT_EQ(d.Size(), 40);
}

// With entries in slots 2 and 5 the position becomes 3, then 6, and then 9 at the end of the 8
// slots. A negative position is refused.
TEST(DictionaryTest, IterateReportsSlotPositions) {
  Dictionary d;
  d.Set(KeyWithHome(2).c_str(), IntValue(2));
  d.Set(KeyWithHome(5).c_str(), IntValue(5));
  int position = 0;
  String key;
  Variant* value = nullptr;
  ASSERT_TRUE(d.Iterate(position, key, value));
  EXPECT_EQ(position, 3);
  EXPECT_EQ(IntOf(value), 2);
  EXPECT_STREQ(key.CString(), KeyWithHome(2).c_str());
  ASSERT_TRUE(d.Iterate(position, key, value));
  EXPECT_EQ(position, 6);
  EXPECT_FALSE(d.Iterate(position, key, value));
  EXPECT_EQ(position, 9);
  position = -1;
  EXPECT_FALSE(d.Iterate(position, key, value));
}

TEST(DictionaryTest, CopyKeepsTheSlotLayoutIncludingDeletedSlots) {
  Dictionary d;
  // The eleventh key grows the table to 32 slots, and 14 keys stay below its limit. Removing every
  // third key, 0 to 12, leaves nine live entries and five deleted slots.
  for (int i = 0; i < 14; ++i)
    d.Set(String(16, "c%d", i), IntValue(i));
  for (int i = 0; i < 14; i += 3)
    d.Remove(String(16, "c%d", i));
  ASSERT_EQ(TableSize(d), 32);
  Dictionary copy(d);
  // Nine entries would fit in 16 slots, so a size of 32 shows that the copy keeps the layout
  // instead of inserting the keys afresh.
  EXPECT_EQ(TableSize(copy), 32);
  EXPECT_EQ(Slots(copy), Slots(d));
  EXPECT_EQ(copy.Size(), d.Size());
  // Copies share values until written.
  copy.Set("c1", IntValue(100));
  EXPECT_EQ(IntOf(d.Get("c1")), 1);
  Dictionary assigned;
  assigned.Set("x", IntValue(1));
  assigned = d;
  EXPECT_EQ(Slots(assigned), Slots(d));
  EXPECT_EQ(assigned.Get("x"), nullptr);
}

// Clearing the target before copying would lose the entries when both sides are the same object.
// Merging a dictionary into itself must likewise change nothing.
TEST(DictionaryTest, SelfAssignmentKeepsTheEntries) {
  Dictionary d;
  d.Set("a", IntValue(1));
  d.Set("b", IntValue(2));
  const Dictionary& same = d;
  d = same;
  EXPECT_EQ(d.Size(), 2);
  EXPECT_EQ(IntOf(d.Get("b")), 2);
  d.Merge(same);
  EXPECT_EQ(d.Size(), 2);
}

// A key with an empty value can be looked up, so Get returns a pointer to a value of type NONE,
// not null. Size, Iterate and Remove treat it as absent. The count therefore has to change
// whenever a set turns a value from empty to filled or back.
TEST(DictionaryTest, EmptyValues) {
  Dictionary d;
  d.Set("live", IntValue(1));
  // A new key with an empty value is not counted and not iterated.
  d.Set("blank", Variant());
  EXPECT_EQ(d.Size(), 1);
  ASSERT_NE(d.Get("blank"), nullptr);
  EXPECT_EQ(d.Get("blank")->GetType(), Variant::NONE);
  EXPECT_EQ(Slots(d).count("blank"), 0u);
  EXPECT_FALSE(d.Remove("blank"));
  d.Set("blank", IntValue(2));
  EXPECT_EQ(d.Size(), 2);
  // Emptying a live key takes it out of the count.
  d.Set("live", Variant());
  EXPECT_EQ(d.Size(), 1);
  EXPECT_EQ(Slots(d).count("live"), 0u);
  d.Set("live", IntValue(3));
  EXPECT_EQ(d.Size(), 2);
}

TEST(DictionaryTest, EmptyKeyIsRefusedWithAnErrorLine) {
  RecordingLog sink;
  Dictionary d;
  d.Set("", IntValue(1));
  EXPECT_TRUE(d.IsEmpty());
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0], "zel.core|3|Unable to set value on dictionary, empty key specified.\n");
}

TEST(DictionaryTest, MergeAndClear) {
  Dictionary a, b;
  a.Set("x", IntValue(1));
  b.Set("x", IntValue(2));
  b.Set("y", IntValue(3));
  // On a shared key the merged-in value wins, so x becomes 2, and y is added.
  a.Merge(b);
  EXPECT_EQ(a.Size(), 2);
  EXPECT_EQ(IntOf(a.Get("x")), 2);
  for (int i = 0; i < 50; ++i)
    a.Set(String(16, "m%d", i), IntValue(i));
  // Clear also gives up the grown table and returns to 8 slots.
  a.Clear();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(TableSize(a), 8);
  EXPECT_EQ(a.Get("x"), nullptr);
}

// Random set, get, remove, copy and reserve operations, checked against std::map.
TEST(DictionaryTest, MatchesStdMapOverRandomOperations) {
  // The fixed seed gives the same operations on every run, so the step number in a failure can be
  // reached again.
  std::mt19937 random(20261217);
  std::map<std::string, int> model;
  Dictionary d;
  auto keyOf = [&random]() {
    const int n = (int)(random() % 300);
    // Keys sharing a long prefix share a chain in the string store too.
    return (n % 2 ? std::string(40, 'z') : std::string("k")) + std::to_string(n);
  };
  for (int step = 0; step < 100000; ++step) {
    // Out of 100 draws, about 45 set, 30 remove, 22 look up, 2 copy and 1 reserves. With just 300
    // possible keys, sets often hit live keys and removes often find one.
    const int op = (int)(random() % 100);
    const std::string key = keyOf();
    if (op < 45) {
      const int value = (int)(random() % 100000);
      d.Set(key.c_str(), IntValue(value));
      model[key] = value;
    } else if (op < 75) {
      const bool removed = d.Remove(key.c_str());
      ASSERT_EQ(removed, model.erase(key) == 1) << step;
    } else if (op < 97) {
      Variant* found = d.Get(key.c_str());
      auto expected = model.find(key);
      if (expected == model.end()) {
        ASSERT_EQ(found, nullptr) << step;
      } else {
        ASSERT_NE(found, nullptr) << step;
        int value = -1;
        ASSERT_TRUE(found->GetInto(value));
        ASSERT_EQ(value, expected->second) << step;
      }
    } else if (op < 99) {
      // Copying out and assigning back runs both the copy constructor and the assignment, and the
      // later steps then work on the copied layout.
      Dictionary copy(d);
      d = copy;
    } else {
      // The size runs from 0 to 599, so it can fall below the live count, and no entry may be lost
      // then.
      ASSERT_TRUE(d.Reserve((int)(random() % 600)));
    }
    ASSERT_EQ(d.Size(), (int)model.size()) << step;
    // Equal sizes do not prove equal contents, so every 5000 steps a full walk is compared with
    // the model.
    if (step % 5000 == 0) {
      std::map<std::string, int> seen;
      int position = 0;
      String k;
      Variant* v;
      while (d.Iterate(position, k, v)) {
        int value = -1;
        v->GetInto(value);
        seen[k.CString()] = value;
      }
      ASSERT_EQ(seen, model) << step;
    }
  }
}
