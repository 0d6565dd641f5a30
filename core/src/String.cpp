// The string store: interned texts in hash chains, free lists of small buffers, and the
// formatting entry points of String.
#include "ZEL/Core/String.h"

#include "ZEL/Core/Math.h"
#include "ZEL/Core/StringUtilities.h"
#include "CoreState.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

namespace ZEL {
namespace Core {

// The store object: the chains of nodes by hash and the free lists of the classes 16, 32,
// 64 and 128 bytes.
struct StringStore {
  std::map<unsigned int, StringNode*> chains;
  std::deque<char*> pools[4];
};

namespace {

const unsigned int POOLED_CLASS_LIMIT = 256;
const unsigned int HASHED_BYTES = 32;

StringStore& Store() {
  if (!State::stringStore)
    State::stringStore = new StringStore;
  return *State::stringStore;
}

// FNV-1 from 0 over at most the first 32 bytes: texts agreeing there share a chain.
unsigned int StoreHash(const char* buffer, unsigned int n) {
  return StringUtilities::FNVHash(buffer, (int)(n < HASHED_BYTES ? n : HASHED_BYTES));
}

// Index of the free list of a class below 256 (16, 32, 64 or 128).
int PoolIndex(unsigned int sizeClass) {
  int index = 0;
  while ((16u << index) < sizeClass)
    ++index;
  return index;
}

// Keeps a formatting maximum inside the int range of the shared formatting step.
int CapMaxSize(unsigned int maxSize) {
  return maxSize > (unsigned int)(INT_MAX - 1) ? INT_MAX - 1 : (int)maxSize;
}

}

unsigned int StringStorage::SizeClass(unsigned int x) {
  unsigned int block;
  if (x >= 1024)
    block = 1024;
  else if (x >= 128)
    block = 128;
  else if (x <= 16)
    block = 16;
  else
    block = (unsigned int)Math::ToPowerOfTwo((int)x);
  return block * (x / block + 1);
}

void* StringStorage::AddString(const char*& buffer, unsigned int length, unsigned char size) {
  StringStore& store = Store();
  const unsigned int n = length * size;
  const unsigned int hash = StoreHash(buffer, n);

  auto chain = store.chains.find(hash);
  if (chain != store.chains.end()) {
    for (StringNode* node = chain->second; node; node = node->next) {
      if (node->length == n && memcmp(node->text, buffer, n) == 0) {
        free(const_cast<char*>(buffer));
        ++node->count;
        buffer = node->text;
        return node;
      }
    }
  }

  StringNode* node = new StringNode{const_cast<char*>(buffer), 1, nullptr, nullptr, hash, n, true};
  if (chain != store.chains.end()) {
    // A new node goes second in its chain.
    StringNode* first = chain->second;
    node->previous = first;
    node->next = first->next;
    if (first->next)
      first->next->previous = node;
    first->next = node;
  } else {
    store.chains[hash] = node;
  }
  return node;
}

void StringStorage::AddReference(void* node) {
  if (node)
    ++static_cast<StringNode*>(node)->count;
}

void StringStorage::RemoveReference(void* opaque) {
  StringNode* node = static_cast<StringNode*>(opaque);
  if (!node || --node->count > 0)
    return;
  if (node->stored && State::stringStore) {
    auto& chains = State::stringStore->chains;
    if (!node->previous) {
      if (node->next) {
        chains[node->hash] = node->next;
        node->next->previous = nullptr;
      } else {
        chains.erase(node->hash);
      }
    } else {
      node->previous->next = node->next;
      if (node->next)
        node->next->previous = node->previous;
    }
  }
  free(node->text);
  delete node;
}

char* StringStorage::ReallocString(char* buffer, unsigned int oldLength, unsigned int newLength,
                                   unsigned char size) {
  const unsigned int need = size * (newLength + 1);
  if (buffer == empty_string)
    buffer = nullptr;
  if (buffer && need < SizeClass(size * (oldLength + 1)))
    return buffer;

  const unsigned int cap = SizeClass(need);
  if (cap < POOLED_CLASS_LIMIT) {
    std::deque<char*>& pool = Store().pools[PoolIndex(cap)];
    if (!pool.empty()) {
      char* taken = pool.front();
      pool.pop_front();
      if (buffer) {
        const unsigned int keep = size * (oldLength < newLength ? oldLength : newLength);
        memcpy(taken, buffer, keep);
        memset(taken + keep, 0, size);
        ReleaseString(buffer, oldLength);
      }
      return taken;
    }
  }
  return static_cast<char*>(realloc(buffer, cap));
}

void StringStorage::ReleaseString(char* buffer, unsigned int length) {
  if (!buffer || buffer == empty_string)
    return;
  if (!State::stringStore) {
    free(buffer);
    return;
  }
  // The class of the length without its closing zero: never above the buffer's real size.
  const unsigned int cap = SizeClass(length);
  if (cap < POOLED_CLASS_LIMIT) {
    std::deque<char*>& pool = State::stringStore->pools[PoolIndex(cap)];
    if (pool.size() < MAX_POOLED_BUFFERS) {
      pool.push_back(buffer);
      return;
    }
  }
  free(buffer);
}

void StringStorage::ClearPools() {
  if (!State::stringStore)
    return;
  for (std::deque<char*>& pool : State::stringStore->pools) {
    for (char* buffer : pool)
      free(buffer);
    pool.clear();
  }
}

void StringStorage::OnLibraryShutdown() {
  if (!State::stringStore)
    return;
  ClearPools();
  // Nodes still shared outlive the store; each is freed by its last RemoveReference, which
  // then has no chain to unlink it from.
  for (auto& chain : State::stringStore->chains) {
    StringNode* node = chain.second;
    while (node) {
      StringNode* next = node->next;
      node->stored = false;
      node->next = node->previous = nullptr;
      node = next;
    }
  }
  delete State::stringStore;
  State::stringStore = nullptr;
}

int BoundedFormat(char* buffer, int n, const char* format, va_list args) {
  const int result = vsnprintf(buffer, (size_t)n + 1, format, args);
  if (result < 0 || result > n) {
    buffer[n] = 0;
    return -1;
  }
  return result;
}

int ZELStringFormatString(String& target, int maxSize, const char* format, va_list args) {
  if (maxSize < 0)
    maxSize = 0;
  // Sizes in size_t: maxSize + 1 does not fit an int when maxSize is INT_MAX.
  const size_t limit = (size_t)maxSize;
  char* buffer = State::formatBuffer;
  size_t bufferSize = limit + 1;
  if (bufferSize > sizeof(State::formatBuffer)) {
    // A heap buffer no larger than the output needs: the result is the same as with one of
    // maxSize + 1 bytes.
    va_list measure;
    va_copy(measure, args);
    int needed = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0)
      needed = 0;
    bufferSize = ((size_t)needed < limit ? (size_t)needed : limit) + 1;
    buffer = static_cast<char*>(malloc(bufferSize));
    if (!buffer) {
      target.Clear();
      return -1;
    }
  }
  // bufferSize - 1 is at most maxSize, so it fits an int.
  const int result = BoundedFormat(buffer, (int)(bufferSize - 1), format, args);
  target.Assign(buffer, (unsigned int)strlen(buffer));
  if (buffer != State::formatBuffer)
    free(buffer);
  return result;
}

StringBase<char>::StringBase(unsigned int maxSize, const char* format, ...)
    : text(StringStorage::empty_string), length(0), node(nullptr) {
  va_list args;
  va_start(args, format);
  ZELStringFormatString(*this, CapMaxSize(maxSize), format, args);
  va_end(args);
}

int StringBase<char>::FormatString(unsigned int maxSize, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = ZELStringFormatString(*this, CapMaxSize(maxSize), format, args);
  va_end(args);
  return result;
}

String operator+(const char* left, const String& right) {
  String result(left);
  result.Append(right);
  return result;
}

}
}

size_t std::hash<ZEL::Core::String>::operator()(const ZEL::Core::String& s) const {
  return ZEL::Core::StringUtilities::FNVHash(s.CString(), -1);
}
