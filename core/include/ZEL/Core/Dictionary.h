// String-keyed tables of Variant values in an open-addressing hash table.
#pragma once

#include "ZEL/Core/String.h"
#include "ZEL/Core/Variant.h"

namespace ZEL {
namespace Core {

// One slot of a dictionary's table: free (empty key), deleted (the deleted-entry key), live
// (a key and a value) or empty-valued (a key without a value).
struct ZELCORE_API DictionaryEntry {
  DictionaryEntry() : hash(0) {}
  unsigned int hash;
  String key;
  Variant value;
};

// Maps String keys to Variant values; the first eight slots live inside the object, so small
// dictionaries do not allocate.
class ZELCORE_API Dictionary {
public:
  // Size of the inline table and the smallest table size.
  static constexpr int DICTIONARY_MINSIZE = 8;

  Dictionary();
  Dictionary(const Dictionary& other);
  ~Dictionary();
  void operator=(const Dictionary& other);

  // Inserts or replaces; an empty key stores nothing and logs an error.
  void Set(const String& key, const Variant& value);
  // The value stored under the key, or null.
  Variant* Get(const String& key) const;
  Variant* operator[](const String& key) const;
  // False when the key holds no value.
  bool Remove(const String& key);
  // From slot position on, the next slot with a value: its key, its value's address, and
  // position just past it. Start with position 0.
  bool Iterate(int& position, String& key, Variant*& value) const;
  void Clear();
  // Sets every entry of the other dictionary.
  void Merge(const Dictionary& other);
  // Rebuilds the table with the smallest power of two above n (at least 8, and above the live
  // count); false when that cannot be allocated, with the table unchanged.
  bool Reserve(int n);
  bool IsEmpty() const;
  int Size() const;

private:
  enum InsertResult { REPLACED, FILLED, REFUSED };

  DictionaryEntry* Retrieve(const String& key, unsigned int hash) const;
  InsertResult Insert(const String& key, unsigned int hash, const Variant& value);
  void ResetToMinimumSize();
  void Copy(const Dictionary& other);

  int fill;
  int used;
  int mask;
  DictionaryEntry smallTable[DICTIONARY_MINSIZE];
  DictionaryEntry* table;
};

}
}
