// Static text functions: option scanning, hashing, URL encoding, Base64, UTF-8/UCS-2, MD5,
// splitting, joining and trimming.
#pragma once

#include "ZEL/Core/String.h"

#include <vector>

namespace ZEL {
namespace Core {

// Functions that fill an out parameter append to it without clearing it first, unless said.
class ZELCORE_API StringUtilities {
public:
  // Scanning state of GetOpt, including the position inside the current argument, so that
  // a scan that stops early does not leave a pointer into a dead argument vector behind.
  struct ArgumentState {
    ArgumentState() : index(1), printErrors(true), position("") {}
    int index;          // next argument to scan
    char option;        // the option letter last found (or the offending one)
    char* argument;     // the option's argument, or null
    bool printErrors;   // write error lines to standard error
    const char* position;
  };

  // Next option letter of a classic getopt scan, '?' on an error, -1 at the end.
  static int GetOpt(int count, char** arguments, const char* letters, ArgumentState& state);

  // 32-bit FNV-1 (prime 16777619) starting from 0; a negative length hashes to the zero.
  static unsigned int FNVHash(const char* text, int length = -1);

  // Appends the percent-encoded bytes to out ("+" for a space).
  static bool URLEncode(const char* data, unsigned int size, String& out);
  // Decodes into out, at most size bytes, no terminating zero.
  static bool URLDecode(const String& in, char* out, unsigned int size);
  static bool URLDecode(const String& in, char* out, unsigned int size, unsigned int& written);

  // Replaces out with the Base64 text of the data.
  static bool Base64Encode(const char* data, unsigned int size, String& out);
  // Decodes into out, at most size bytes (a size of 0 is refused); false on bad input or a
  // short buffer. No terminating zero.
  static bool Base64Decode(const String& in, char* out, unsigned int size);
  static bool Base64Decode(const String& in, char* out, unsigned int size, unsigned int& written);

  // Appends the UTF-8 text of the units; false on a surrogate unit.
  static bool UCS2toUTF8(const unsigned short* units, unsigned int count, String& out);
  static bool UCS2toUTF8(const std::vector<unsigned short>& units, String& out);
  // Appends the UCS-2 units and a terminating 0; false on bad UTF-8 (including overlong
  // forms and sequences of five or six bytes).
  static bool UTF8toUCS2(const String& in, std::vector<unsigned short>& out);

  // The MD5 digest as 32 lower-case hex digits; a negative length hashes to the zero.
  static String MD5Hash(const char* data, int length = -1);

  // Appends the pieces of the text split at the delimiter, honouring quotes and trimming
  // white space around each piece.
  static void ExpandString(std::vector<String>& out, const String& text, char delimiter);
  // Appends the pieces separated by the delimiter.
  static void JoinString(String& out, const std::vector<String>& pieces, char delimiter);
  // The text without leading and trailing tabs, line feeds, carriage returns and spaces.
  static String StripWhitespace(const String& text);

  // Case-insensitive less-than.
  struct ZELCORE_API StringComparei {
    bool operator()(const String& a, const String& b) const;
  };

private:
  StringUtilities();
};

}
}
