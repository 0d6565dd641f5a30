// Integer scanning with the results of scanf's "%d", refusing values outside the int range.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace ZEL {
namespace Core {

// The leading integer of the text (white space before it and text after it allowed); false
// when there is none or it does not fit an int.
inline bool ScanInt(const char* text, int& value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = strtol(text, &end, 10);
  if (end == text || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
    return false;
  value = (int)parsed;
  return true;
}

}
}
