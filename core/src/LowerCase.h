// Lower-casing of the letters A to Z, leaving every other byte as it is.
#pragma once

#include "ZEL/Core/String.h"

namespace ZEL {
namespace Core {

inline String LowerCaseAscii(const String& text) {
  String lower;
  lower.Assign(text.CString(), text.Length());
  char* c = const_cast<char*>(lower.CString());
  for (unsigned int i = 0; i < lower.Length(); ++i) {
    if (c[i] >= 'A' && c[i] <= 'Z')
      c[i] = (char)(c[i] - 'A' + 'a');
  }
  return lower;
}

}
}
