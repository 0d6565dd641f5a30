// Interned copy-on-write strings and the process-wide string store behind them.
#pragma once

#include "ZEL/Core/Platform.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <functional>

namespace ZEL {
namespace Core {

// One distinct stored text, shared by every string that holds it. Nodes whose hashes agree
// form a chain; the length (in bytes) lets texts with zero bytes match exactly.
struct StringNode {
  char* text;
  int count;
  StringNode* next;
  StringNode* previous;
  unsigned int hash;
  unsigned int length;
  // Cleared when the store shuts down: the node then leaves no chain to unlink from.
  bool stored;
};

// The process-wide store of interned texts and the free lists of small private buffers.
// Buffers come from the C allocator; the store is created on first need and destroyed when
// the library unloads, after which buffers go straight back to the C allocator.
class ZELCORE_API StringStorage {
public:
  // Interns a heap buffer of length characters of size bytes each. The store takes the buffer
  // over and may replace the caller's pointer with the stored text. Returns the node.
  static void* AddString(const char*& buffer, unsigned int length, unsigned char size);
  static void AddReference(void* node);
  static void RemoveReference(void* node);
  // A buffer able to hold newLength + 1 characters, keeping the old characters.
  static char* ReallocString(char* buffer, unsigned int oldLength, unsigned int newLength,
                             unsigned char size);
  // Gives a private buffer back to the free lists or the C allocator.
  static void ReleaseString(char* buffer, unsigned int length);
  // Frees every buffer held in the free lists.
  static void ClearPools();

  // Bytes a private buffer is treated as having when it holds x bytes (closing zero included).
  static unsigned int SizeClass(unsigned int x);

  // The shared empty text: never freed, pooled or written.
  static char* empty_string;

  static constexpr unsigned int MAX_POOLED_BUFFERS = 128;

private:
  friend class LibraryLifeCycle;
  friend class StringStorageShutdownTest;
  static void OnLibraryShutdown();
};

template <typename T>
class StringBase;

// The system's text type. Copying interns the text in the string store so that copies share
// one buffer; writing gives a string a private buffer first.
template <>
class ZELCORE_API StringBase<char> {
public:
  typedef char CharType;
  static constexpr unsigned int NO_LIMIT = 0xFFFFFFFFu;

  StringBase() : text(StringStorage::empty_string), length(0), node(nullptr) {}
  StringBase(const char* cText, unsigned int maxLength = NO_LIMIT)
      : text(StringStorage::empty_string), length(0), node(nullptr) {
    if (cText)
      Assign(cText, (unsigned int)strlen(cText), maxLength);
  }
  StringBase(const char* begin, const char* end)
      : text(StringStorage::empty_string), length(0), node(nullptr) {
    if (begin && end > begin) {
      unsigned int n = (unsigned int)(end - begin);
      text = StringStorage::ReallocString(nullptr, 0, n, 1);
      memcpy(text, begin, n);
      text[n] = 0;
      length = n;
    }
  }
  // Formats as printf would, keeping at most maxSize characters.
  StringBase(unsigned int maxSize, const char* format, ...) ZEL_PRINTF(3, 4);
  StringBase(const StringBase& other) : text(StringStorage::empty_string), length(0), node(nullptr) {
    *this = other;
  }
  ~StringBase() { ReleaseStorage(); }

  // The interning copy: the source's text enters the store and both strings share it.
  StringBase& operator=(const StringBase& other) {
    other.Intern();
    // Read the source before releasing: it may be this very string.
    void* sharedNode = other.node;
    char* sharedText = other.text;
    const unsigned int sharedLength = other.length;
    StringStorage::AddReference(sharedNode);
    ReleaseStorage();
    node = sharedNode;
    text = sharedText;
    length = sharedLength;
    return *this;
  }
  StringBase& operator=(const char* cText) {
    if (!cText) {
      Clear();
      return *this;
    }
    // A C text that lies inside this string's own buffer must survive the release.
    if (cText >= text && cText <= text + length) {
      StringBase copy(cText);
      return *this = copy;
    }
    Assign(cText, (unsigned int)strlen(cText));
    return *this;
  }

  // Replaces the text with a private copy of min(n, maxLength) characters.
  void Assign(const char* source, unsigned int n, unsigned int maxLength = NO_LIMIT) {
    if (n > maxLength)
      n = maxLength;
    if (n == 0) {
      Clear();
      return;
    }
    if (source >= text && source <= text + length) {
      // The source lies in this string's own buffer, which the reserve may release.
      StringBase copy(source, source + n);
      Assign(copy.text, n);
      return;
    }
    Reserve(n, true);
    memcpy(text, source, n);
    text[n] = 0;
    length = n;
  }
  // Appends min(n, maxLength) characters.
  void Append(const char* source, unsigned int n, unsigned int maxLength = NO_LIMIT) {
    if (n > maxLength)
      n = maxLength;
    if (n == 0)
      return;
    const bool inside = source >= text && source <= text + length;
    const size_t offset = (size_t)(source - text);
    Reserve(length + n, false);
    if (inside)
      source = text + offset;
    memmove(text + length, source, n);
    length += n;
    text[length] = 0;
  }
  // Appends one character; the zero character changes nothing.
  void Append(char c) { Append(&c, c ? 1u : 0u); }
  void Append(const char* cText) { Append(cText, (unsigned int)strlen(cText)); }
  void Append(const StringBase& other) { Append(other.text, other.length); }

  // Makes the buffer private and fit for n characters; the length is left to the caller.
  void Reserve(unsigned int n, bool shrink) {
    if (node) {
      char* fresh = StringStorage::ReallocString(nullptr, 0, n, 1);
      unsigned int keep = n < length ? n : length;
      memcpy(fresh, text, keep);
      fresh[keep] = 0;
      StringStorage::RemoveReference(node);
      node = nullptr;
      text = fresh;
    } else if (length < n) {
      text = StringStorage::ReallocString(text, length, n, 1);
    } else if (n < length && shrink) {
      char* fresh = StringStorage::ReallocString(nullptr, 0, n, 1);
      memcpy(fresh, text, n);
      fresh[n] = 0;
      StringStorage::ReleaseString(text, length);
      text = fresh;
    }
  }
  void Resize(unsigned int n) {
    if (n == 0) {
      Clear();
      return;
    }
    Reserve(n, true);
    length = n;
    text[n] = 0;
  }

  StringBase Substring(unsigned int start, unsigned int count = NO_LIMIT) const {
    if (start >= length)
      return StringBase();
    if (count > length - start)
      count = length - start;
    StringBase result;
    result.Assign(text + start, count);
    return result;
  }
  // Removes count characters from index; count NO_LIMIT cuts the string at index.
  void Erase(unsigned int index, unsigned int count = NO_LIMIT) {
    if (index >= length)
      return;
    if (count == NO_LIMIT) {
      if (index == 0) {
        Clear();
        return;
      }
      Reserve(index, true);
      length = index;
      text[length] = 0;
      return;
    }
    if (count > length - index)
      count = length - index;
    if (count == length) {
      Clear();
      return;
    }
    Reserve(length, false);
    memmove(text + index, text + index + count, length - index - count);
    length -= count;
    text[length] = 0;
  }

  // Index of the last occurrence of the text starting at or before position - textLength,
  // or -1 (also when the text is longer than what is left to search).
  int RFind(const char* find, unsigned int findLength, unsigned int position = NO_LIMIT) const {
    unsigned int end = position < length ? position : length;
    if (findLength > end)
      return -1;
    for (unsigned int i = end - findLength + 1; i-- > 0;) {
      if (memcmp(text + i, find, findLength) == 0)
        return (int)i;
    }
    return -1;
  }
  int RFind(const char* find) const { return RFind(find, (unsigned int)strlen(find)); }

  void Clear() {
    ReleaseStorage();
    text = StringStorage::empty_string;
    length = 0;
  }

  // Replaces the text with the formatted text, at most maxSize characters; returns the
  // formatting count, negative when the output was cut.
  int FormatString(unsigned int maxSize, const char* format, ...) ZEL_PRINTF(3, 4);

  const char* CString() const { return text; }
  unsigned int Length() const { return length; }
  bool Empty() const { return length == 0; }
  char operator[](unsigned int index) const { return text[index]; }

  StringBase operator+(const StringBase& right) const {
    StringBase result(*this);
    result.Append(right);
    return result;
  }
  StringBase operator+(const char* right) const {
    StringBase result(*this);
    result.Append(right);
    return result;
  }
  StringBase& operator+=(const StringBase& right) {
    Append(right);
    return *this;
  }
  StringBase& operator+=(const char* right) {
    Append(right);
    return *this;
  }
  StringBase& operator+=(char c) {
    Append(c);
    return *this;
  }

  // Equality by store entry: both operands are interned first.
  bool operator==(const StringBase& other) const {
    Intern();
    other.Intern();
    return node == other.node;
  }
  bool operator!=(const StringBase& other) const { return !(*this == other); }
  // Character comparison that leaves the store alone.
  bool operator==(const char* cText) const {
    return strlen(cText) == length && memcmp(text, cText, length) == 0;
  }
  bool operator!=(const char* cText) const { return !(*this == cText); }
  // Lexicographic on signed characters; a proper prefix is less.
  bool operator<(const char* cText) const { return Less(text, length, cText, (unsigned int)strlen(cText)); }
  bool operator<(const StringBase& other) const { return Less(text, length, other.text, other.length); }

  // The store node shared by this string, null when private or empty.
  void* GetNode() const { return node; }

private:
  static bool Less(const char* a, unsigned int aLength, const char* b, unsigned int bLength) {
    unsigned int n = aLength < bLength ? aLength : bLength;
    for (unsigned int i = 0; i < n; ++i) {
      if ((signed char)a[i] != (signed char)b[i])
        return (signed char)a[i] < (signed char)b[i];
    }
    return aLength < bLength;
  }
  void Intern() const {
    if (!node && text != StringStorage::empty_string) {
      const char* buffer = text;
      node = StringStorage::AddString(buffer, length, 1);
      text = const_cast<char*>(buffer);
    }
  }
  void ReleaseStorage() {
    if (node) {
      StringStorage::RemoveReference(node);
      node = nullptr;
    } else if (text != StringStorage::empty_string) {
      StringStorage::ReleaseString(text, length);
    }
  }

  // Interning changes even const strings: they then share the stored text.
  mutable char* text;
  mutable unsigned int length;
  mutable void* node;
};

typedef StringBase<char> String;

// The formatting step shared by the printf-style constructor and FormatString.
ZELCORE_API int ZELStringFormatString(String& target, int maxSize, const char* format, va_list args)
    ZEL_PRINTF(3, 0);

// A new string holding left followed by right.
ZELCORE_API String operator+(const char* left, const String& right);

}
}

namespace std {
// Hashes the whole text with StringUtilities::FNVHash, as the dictionary does.
template <>
struct ZELCORE_API hash<ZEL::Core::String> {
  size_t operator()(const ZEL::Core::String& s) const;
};
}
