// Open-addressing hash table of String keys and Variant values.
#include "ZEL/Core/Dictionary.h"

#include "ZEL/Core/Log.h"
#include "ZEL/Core/StringUtilities.h"
#include "CoreState.h"

#include <cstdint>
#include <new>

namespace ZEL {
namespace Core {

namespace {

// Largest table the sizing accepts, so that the mask stays an int.
const uint64_t MAX_TABLE_SIZE = uint64_t(1) << 30;

unsigned int KeyHash(const String& key) {
  return StringUtilities::FNVHash(key.CString(), -1);
}

bool IsDeleted(const DictionaryEntry& entry) {
  return entry.key == State::dictionaryDeletedKey;
}

}

// fill counts slots with a key, deleted markers included; used counts those with a value; mask is
// the slot count minus 1. An empty key marks a free slot.
Dictionary::Dictionary() : fill(0), used(0), mask(DICTIONARY_MINSIZE - 1), table(smallTable) {}

Dictionary::Dictionary(const Dictionary& other)
    : fill(0), used(0), mask(DICTIONARY_MINSIZE - 1), table(smallTable) {
  Copy(other);
}

Dictionary::~Dictionary() {
  Clear();
}

void Dictionary::operator=(const Dictionary& other) {
  // Copy clears this dictionary first, so copying it onto itself would lose its entries.
  if (this != &other)
    Copy(other);
}

// Returns the slot holding key or, failing that, the one to fill: the first deleted slot passed,
// else the free slot that ended the search. Callers compare the slot's key to tell these apart.
DictionaryEntry* Dictionary::Retrieve(const String& key, unsigned int hash) const {
  const unsigned int m = (unsigned int)mask;
  unsigned int i = hash & m;
  DictionaryEntry* entry = &table[i];
  if (entry->key.Empty() || entry->key == key)
    return entry;
  DictionaryEntry* deleted = IsDeleted(*entry) ? entry : nullptr;
  // Terminates because the table always keeps a free slot.
  for (unsigned int perturb = hash;; perturb >>= 5) {
    // Once perturb has shifted down to 0, 5 * i + 1 reaches every slot of a power-of-two table:
    // with 8 slots, from 0 to 1, 6, 7, 4, 5, 2, 3.
    i = 5 * i + perturb + 1;
    entry = &table[i & m];
    if (entry->key.Empty())
      return deleted ? deleted : entry;
    if (entry->key == key)
      return entry;
    // A deleted slot does not end the search, as the key may lie further on.
    if (!deleted && IsDeleted(*entry))
      deleted = entry;
  }
}

Dictionary::InsertResult Dictionary::Insert(const String& key, unsigned int hash, const Variant& value) {
  DictionaryEntry* slot = Retrieve(key, hash);
  if (slot->value.GetType() != Variant::NONE) {
    slot->value = value;
    // Setting an empty value leaves the key without a value: it no longer counts as live.
    if (value.GetType() == Variant::NONE)
      --used;
    return REPLACED;
  }
  const bool wasFree = slot->key.Empty();
  // The last free slot stays free: probing relies on it.
  if (wasFree && fill >= mask)
    return REFUSED;
  if (wasFree)
    ++fill;
  slot->key = key;
  slot->hash = hash;
  slot->value = value;
  if (value.GetType() != Variant::NONE)
    ++used;
  return FILLED;
}

void Dictionary::Set(const String& key, const Variant& value) {
  if (key.Empty()) {
    Log::Message("zel.core", Log::LT_ERROR, "Unable to set value on dictionary, empty key specified.");
    return;
  }
  const unsigned int hash = KeyHash(key);
  InsertResult result = Insert(key, hash, value);
  if (result == REFUSED) {
    // Only reached when an earlier growth failed: grow now or give up on this key.
    if (Reserve((used + 1) * 2))
      result = Insert(key, hash, value);
    if (result == REFUSED) {
      Log::Message("zel.core", Log::LT_INTERNAL, "Dictionary::Error resizing dictionary after insert");
      return;
    }
  }
  // Rebuilds at two thirds full: 32 slots at fill 22 (66 >= 64), not at 21 (63). Deleted slots
  // count towards fill, but the new size follows used, so the rebuild drops them and need not
  // enlarge the table.
  if (result == FILLED && (int64_t)fill * 3 >= ((int64_t)mask + 1) * 2) {
    if (!Reserve(used * 2))
      Log::Message("zel.core", Log::LT_INTERNAL, "Dictionary::Error resizing dictionary after insert");
  }
}

// The pointer leads into the table, so it must not be kept across a Set, which may rebuild the
// table and free the old one.
Variant* Dictionary::Get(const String& key) const {
  if (key.Empty())
    return nullptr;
  DictionaryEntry* slot = Retrieve(key, KeyHash(key));
  return slot->key == key ? &slot->value : nullptr;
}

Variant* Dictionary::operator[](const String& key) const {
  return Get(key);
}

bool Dictionary::Remove(const String& key) {
  if (key.Empty())
    return false;
  DictionaryEntry* slot = Retrieve(key, KeyHash(key));
  if (!(slot->key == key) || slot->value.GetType() == Variant::NONE)
    return false;
  // The marker keeps the slot from looking free, which would cut off keys placed beyond it on the
  // same probe path. The slot therefore stays counted in fill.
  slot->key = State::dictionaryDeletedKey;
  slot->value.Clear();
  --used;
  return true;
}

// position is a slot index: start at 0 and pass it back unchanged. A Set that rebuilds the table
// between calls moves entries, so some may be skipped or repeated.
bool Dictionary::Iterate(int& position, String& key, Variant*& value) const {
  unsigned int i = (unsigned int)position;
  for (; i <= (unsigned int)mask; ++i) {
    if (table[i].value.GetType() != Variant::NONE) {
      key = table[i].key;
      value = &table[i].value;
      position = (int)(i + 1);
      return true;
    }
  }
  position = (int)(i + 1);
  return false;
}

void Dictionary::Clear() {
  for (int i = 0, seen = 0; seen < fill && i <= mask; ++i) {
    if (!table[i].key.Empty()) {
      ++seen;
      table[i].key.Clear();
      table[i].value.Clear();
    }
  }
  if (table != smallTable)
    delete[] table;
  ResetToMinimumSize();
}

void Dictionary::Merge(const Dictionary& other) {
  int position = 0;
  String key;
  Variant* value;
  // Values from other replace those already here under the same key.
  while (other.Iterate(position, key, value))
    Set(key, *value);
}

bool Dictionary::Reserve(int n) {
  // Sized in 64-bit arithmetic, and always above the live count so that a free slot remains.
  const uint64_t wanted = n > 0 ? (uint64_t)n : 0;
  uint64_t size = DICTIONARY_MINSIZE;
  // The size ends strictly above n, so passing a mask of 63 yields 64 slots, while 64 yields 128.
  while (size <= wanted || size <= (uint64_t)used)
    size *= 2;
  if (size > MAX_TABLE_SIZE)
    return false;
  if (size == DICTIONARY_MINSIZE && table == smallTable && fill == used)
    return true;

  DictionaryEntry* oldTable = table;
  const int oldFill = fill;
  const int oldMask = mask;
  DictionaryEntry aside[DICTIONARY_MINSIZE];
  DictionaryEntry* newTable;
  if (size == DICTIONARY_MINSIZE) {
    if (oldTable == smallTable) {
      // The small table is rebuilt into itself, so its entries are set aside before it is emptied.
      for (int i = 0; i < DICTIONARY_MINSIZE; ++i)
        aside[i] = smallTable[i];
      oldTable = aside;
    }
    for (DictionaryEntry& entry : smallTable) {
      entry.hash = 0;
      entry.key.Clear();
      entry.value.Clear();
    }
    newTable = smallTable;
  } else {
    newTable = new (std::nothrow) DictionaryEntry[size];
    // Nothing has changed yet, so a failed allocation leaves the old table in use.
    if (!newTable)
      return false;
  }

  mask = (int)size - 1;
  table = newTable;
  fill = used = 0;
  for (int i = 0, seen = 0; seen < oldFill && i <= oldMask; ++i) {
    const DictionaryEntry& entry = oldTable[i];
    if (entry.key.Empty())
      continue;
    ++seen;
    // Slots without a value are left behind; the stored hash saves hashing the key again, and
    // Insert recounts fill and used from 0.
    if (entry.value.GetType() != Variant::NONE)
      Insert(entry.key, entry.hash, entry.value);
  }
  if (oldTable != smallTable && oldTable != aside)
    delete[] oldTable;
  return true;
}

bool Dictionary::IsEmpty() const {
  return used == 0;
}

int Dictionary::Size() const {
  return used;
}

void Dictionary::ResetToMinimumSize() {
  for (DictionaryEntry& entry : smallTable) {
    entry.hash = 0;
    entry.key.Clear();
    entry.value.Clear();
  }
  used = fill = 0;
  table = smallTable;
  mask = DICTIONARY_MINSIZE - 1;
}

void Dictionary::Copy(const Dictionary& other) {
  Clear();
  // On the cleared dictionary this yields exactly other.mask + 1 slots, so slots can be copied one
  // for one, deleted markers included, and probe paths still hold. If it fails, this dictionary
  // stays empty.
  if (!Reserve(other.mask))
    return;
  for (int j = 0; j <= other.mask; ++j) {
    table[j].hash = other.table[j].hash;
    table[j].key = other.table[j].key;
    table[j].value = other.table[j].value;
  }
  fill = other.fill;
  used = other.used;
  mask = other.mask;
}

}
}
