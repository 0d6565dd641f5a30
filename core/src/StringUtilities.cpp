// Static text functions: option scanning, hashing, encodings, digests and list handling.
#include "ZEL/Core/StringUtilities.h"

#include "ZEL/Core/MD5.h"
#include "ZEL/Core/Math.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <strings.h>

namespace ZEL {
namespace Core {

namespace {

// Converts text between forms, with no state kept between calls; option scanning keeps its
// progress in a structure the caller passes in. Encoders gather their bytes in a vector and hand
// them to the output string in one step, while decoders to raw memory are bounded by the size
// given and add no closing zero. Some functions append to their output and others replace it, so
// callers must know which one they use. Results that can fail are reported by the return value,
// and output produced before a failure may remain.
const char HEX_UPPER[] = "0123456789ABCDEF";
// Indexed by a six-bit value; Base64Value is the inverse and must follow the same order.
const char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  // The padding sign also lands here, so the decoder has to handle it before calling.
  return -1;
}

// Three bytes are the longest form, enough for the 16-bit units passed in. For 0x20AC they are E2,
// 82 and AC.
void AppendUTF8(std::vector<char>& bytes, unsigned int value) {
  if (value < 0x80) {
    bytes.push_back((char)value);
  } else if (value < 0x800) {
    bytes.push_back((char)(0xC0 | (value >> 6)));
    bytes.push_back((char)(0x80 | (value & 0x3F)));
  } else {
    bytes.push_back((char)(0xE0 | (value >> 12)));
    bytes.push_back((char)(0x80 | ((value >> 6) & 0x3F)));
    bytes.push_back((char)(0x80 | (value & 0x3F)));
  }
}

void AppendBytes(String& out, const std::vector<char>& bytes) {
  if (!bytes.empty())
    out.Append(bytes.data(), (unsigned int)bytes.size());
}

}

// Returns one option letter per call, '?' for an error and -1 at the end of the options. The
// position walks through grouped letters, so "-ab" takes two calls and the index moves on only
// after b.
int StringUtilities::GetOpt(int count, char** arguments, const char* letters, ArgumentState& state) {
  const char* program = count > 0 && arguments[0] ? arguments[0] : "";
  if (!state.position)
    state.position = "";
  if (*state.position == 0) {
    if (state.index >= count)
      return -1;
    const char* argument = arguments[state.index];
    // A plain word or a lone "-" ends the scan without being consumed, so the index still points
    // at it.
    if (!argument || argument[0] != '-' || argument[1] == 0)
      return -1;
    if (argument[1] == '-') {
      // "--" is consumed, leaving the index at the first operand.
      ++state.index;
      return -1;
    }
    state.position = argument + 1;
  }

  const char letter = *state.position++;
  state.option = letter;
  // A colon in letters marks an option that takes an argument, so it can't be an option itself.
  const char* found = letter == ':' ? nullptr : strchr(letters, letter);
  if (!found) {
    if (*state.position == 0)
      ++state.index;
    if (state.printErrors)
      fprintf(stderr, "%s: illegal option -- %c\n", program, letter);
    return '?';
  }

  if (found[1] == ':') {
    if (*state.position) {
      // The rest of the word is the argument: "-ofile" gives "file". With "-o file" the next word
      // is taken instead.
      state.argument = const_cast<char*>(state.position);
    } else {
      ++state.index;
      if (state.index >= count) {
        state.position = "";
        if (state.printErrors)
          fprintf(stderr, "%s: option requires an argument -- %c\n", program, letter);
        return '?';
      }
      state.argument = arguments[state.index];
    }
    ++state.index;
    // Makes the next call start on a new word rather than read the argument as more letters.
    state.position = "";
    return letter;
  }

  state.argument = nullptr;
  if (*state.position == 0)
    ++state.index;
  return letter;
}

// Multiplies before mixing in each byte and starts from 0, so an empty text hashes to 0 and "a" to
// 97. A negative length means the text ends at its zero byte. Bytes are taken as unsigned so the
// result does not depend on the signedness of char.
unsigned int StringUtilities::FNVHash(const char* text, int length) {
  unsigned int hash = 0;
  if (length < 0) {
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
      hash = (hash * 16777619u) ^ *p;
  } else {
    for (int i = 0; i < length; ++i)
      hash = (hash * 16777619u) ^ (unsigned char)text[i];
  }
  return hash;
}

// Appends to out without clearing it. Because out changes only after the loop, data may point into
// out's own text.
bool StringUtilities::URLEncode(const char* data, unsigned int size, String& out) {
  std::vector<char> encoded;
  encoded.reserve(size);
  for (unsigned int i = 0; i < size; ++i) {
    const unsigned char c = (unsigned char)data[i];
    if (c == ' ') {
      encoded.push_back('+');
    } else if (isalnum(c) && c < 128) {
      encoded.push_back((char)c);
    } else if (c == '-' || c == '.' || c == '_') {
      encoded.push_back((char)c);
    } else {
      encoded.push_back('%');
      encoded.push_back(HEX_UPPER[c >> 4]);
      encoded.push_back(HEX_UPPER[c & 15]);
    }
  }
  AppendBytes(out, encoded);
  return true;
}

bool StringUtilities::URLDecode(const String& in, char* out, unsigned int size) {
  unsigned int written;
  return URLDecode(in, out, size, written);
}

bool StringUtilities::URLDecode(const String& in, char* out, unsigned int size, unsigned int& written) {
  written = 0;
  const char* text = in.CString();
  const unsigned int length = in.Length();
  // Stops when the output is full and still returns true; written tells how much was produced.
  for (unsigned int i = 0; i < length && written < size; ++i) {
    const char c = text[i];
    if (c == '+') {
      out[written++] = ' ';
    } else if (c == '%' && i + 2 < length && Math::HexToDecimal(text[i + 1]) >= 0 &&
               Math::HexToDecimal(text[i + 2]) >= 0) {
      out[written++] = (char)(Math::HexToDecimal(text[i + 1]) * 16 + Math::HexToDecimal(text[i + 2]));
      i += 2;
    } else {
      out[written++] = c;
    }
  }
  return true;
}

bool StringUtilities::Base64Encode(const char* data, unsigned int size, String& out) {
  std::vector<char> encoded;
  // Four characters for every three bytes begun: 4 bytes need 8.
  encoded.reserve((size + 2) / 3 * 4);
  for (unsigned int i = 0; i < size; i += 3) {
    const unsigned int remaining = size - i;
    uint32_t group = (uint32_t)(unsigned char)data[i] << 16;
    if (remaining > 1)
      group |= (uint32_t)(unsigned char)data[i + 1] << 8;
    if (remaining > 2)
      group |= (unsigned char)data[i + 2];
    encoded.push_back(BASE64_ALPHABET[(group >> 18) & 63]);
    encoded.push_back(BASE64_ALPHABET[(group >> 12) & 63]);
    // Missing input bytes show as padding: the single byte "M" (77) gives the indexes 19 and 16,
    // so "TQ==".
    encoded.push_back(remaining > 1 ? BASE64_ALPHABET[(group >> 6) & 63] : '=');
    encoded.push_back(remaining > 2 ? BASE64_ALPHABET[group & 63] : '=');
  }
  // Cleared only after encoding, so data may come from out itself; unlike URLEncode, this replaces
  // the old text.
  out.Clear();
  AppendBytes(out, encoded);
  return true;
}

bool StringUtilities::Base64Decode(const String& in, char* out, unsigned int size) {
  unsigned int written;
  return Base64Decode(in, out, size, written);
}

bool StringUtilities::Base64Decode(const String& in, char* out, unsigned int size, unsigned int& written) {
  written = 0;
  // Without a bound the decoding could run past any buffer: a size of 0 is refused.
  if (size == 0)
    return false;
  const char* p = in.CString();
  const char* end = p + in.Length();
  // A leading "+ " is skipped, and a carriage return ends the data just as the end of the text
  // does.
  if (end - p >= 2 && p[0] == '+' && p[1] == ' ')
    p += 2;
  if (p == end || *p == '\r')
    return false;
  for (;;) {
    if (end - p < 4)
      return false;
    const int v0 = Base64Value(p[0]);
    const int v1 = Base64Value(p[1]);
    // Padding counts as zero bits here so that it passes the check below; in the first two places
    // it is rejected.
    const int v2 = p[2] == '=' ? 0 : Base64Value(p[2]);
    const int v3 = p[3] == '=' ? 0 : Base64Value(p[3]);
    if (v0 < 0 || v1 < 0 || v2 < 0 || v3 < 0)
      return false;
    const unsigned char bytes[3] = {(unsigned char)((v0 << 2) | (v1 >> 4)),
                                    (unsigned char)(((v1 & 15) << 4) | (v2 >> 2)),
                                    (unsigned char)(((v2 & 3) << 6) | v3)};
    // The padding decides how many of the three bytes are real: "TQ==" yields just the first, 19 *
    // 4 + 1 = 77.
    const int count = p[2] == '=' ? 1 : (p[3] == '=' ? 2 : 3);
    for (int i = 0; i < count; ++i) {
      // Too small a buffer is a failure, but the bytes already stored stay and are counted in
      // written.
      if (written >= size)
        return false;
      out[written++] = (char)bytes[i];
    }
    const bool padded = p[3] == '=';
    p += 4;
    if (p == end || *p == '\r' || padded)
      return true;
  }
}

bool StringUtilities::UCS2toUTF8(const unsigned short* units, unsigned int count, String& out) {
  std::vector<char> bytes;
  bool result = true;
  for (unsigned int i = 0; i < count; ++i) {
    const unsigned short unit = units[i];
    // Surrogates have no meaning as single UCS-2 units. Conversion stops there, yet the text
    // before them is still appended.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      result = false;
      break;
    }
    // Byte order marks and zeros are dropped wherever they occur, not only at the ends.
    if (unit == 0xFEFF || unit == 0)
      continue;
    AppendUTF8(bytes, unit);
  }
  AppendBytes(out, bytes);
  return result;
}

bool StringUtilities::UCS2toUTF8(const std::vector<unsigned short>& units, String& out) {
  return UCS2toUTF8(units.data(), (unsigned int)units.size(), out);
}

// Appends to out and closes with a zero unit, except for empty input, which adds nothing. On
// malformed input it returns false and units already added remain.
bool StringUtilities::UTF8toUCS2(const String& in, std::vector<unsigned short>& out) {
  const unsigned char* text = (const unsigned char*)in.CString();
  const unsigned int length = in.Length();
  if (length == 0)
    return true;
  unsigned int i = 0;
  if (length >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF)
    i = 3;
  // Smallest value each sequence length may carry: anything below is an overlong form.
  static const unsigned int MINIMUM[5] = {0, 0, 0x80, 0x800, 0x10000};
  while (i < length) {
    const unsigned char lead = text[i];
    unsigned int size;
    unsigned int value;
    if (lead < 0x80) {
      size = 1;
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      size = 2;
      value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      size = 3;
      value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0 && lead < 0xF5) {
      size = 4;
      value = lead & 0x07;
    } else {
      // Continuation bytes, 0xF5 and above, and five- and six-byte forms.
      return false;
    }
    // Compared with what is left, so a sequence cut off by the end of the text is refused before
    // its bytes are read.
    if (size > length - i)
      return false;
    for (unsigned int k = 1; k < size; ++k) {
      const unsigned char next = text[i + k];
      if ((next & 0xC0) != 0x80)
        return false;
      value = (value << 6) | (next & 0x3F);
    }
    // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused.
    if (value < MINIMUM[size] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
      return false;
    // Values beyond UCS-2 are dropped.
    if (value <= 0xFFFF)
      out.push_back((unsigned short)value);
    i += size;
  }
  out.push_back(0);
  return true;
}

String StringUtilities::MD5Hash(const char* data, int length) {
  const size_t size = length < 0 ? strlen(data) : (size_t)length;
  MD5_CTX context;
  MD5Init(&context);
  // MD5Update takes an int count: feed very long texts in pieces.
  const size_t chunk = (size_t)1 << 30;
  for (size_t done = 0; done < size; done += chunk)
    MD5Update(&context, (const unsigned char*)data + done, (int)(size - done < chunk ? size - done : chunk));
  unsigned char digest[16];
  MD5Final(&context, digest);
  char hex[33];
  // Each pair also writes a zero that the next pair overwrites; the last zero lands at index 32,
  // hence 33 characters.
  for (int i = 0; i < 16; ++i)
    snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return String(hex, hex + 32);
}

// Appends the pieces between delimiters, trimmed of outer white space. first and last mark the
// kept characters of the current piece, with -1 for none yet. "a,,b" gives three pieces with an
// empty middle one, but "a," gives only one.
void StringUtilities::ExpandString(std::vector<String>& out, const String& text, char delimiter) {
  const char* p = text.CString();
  const unsigned int length = text.Length();
  char quote = 0;
  int first = -1;
  int last = -1;
  for (unsigned int i = 0; i < length; ++i) {
    const char c = p[i];
    // A quote opens only before the piece has any kept character; later it is ordinary text.
    // Inside quotes delimiters and spaces are kept, so "a,b" in quotes is one piece.
    if (!quote && first < 0 && (c == '"' || c == '\'')) {
      quote = c;
      continue;
    }
    // A quote after a backslash does not close; the backslash itself stays in the piece.
    if (quote && c == quote && !(i > 0 && p[i - 1] == '\\')) {
      quote = 0;
      continue;
    }
    if (!quote && c == delimiter) {
      out.push_back(first < 0 ? String() : String(p + first, p + last + 1));
      first = last = -1;
      continue;
    }
    if (quote || !isspace((unsigned char)c)) {
      if (first < 0)
        first = (int)i;
      last = (int)i;
    }
  }
  if (first >= 0)
    out.push_back(String(p + first, p + last + 1));
}

// Appends to out, with the delimiter only between pieces; a delimiter of 0 joins them directly.
// Nothing is quoted, so a piece containing the delimiter will not split back the same way.
void StringUtilities::JoinString(String& out, const std::vector<String>& pieces, char delimiter) {
  for (size_t i = 0; i < pieces.size(); ++i) {
    out.Append(pieces[i].CString());
    if (i + 1 < pieces.size() && delimiter != 0)
      out.Append(delimiter);
  }
}

String StringUtilities::StripWhitespace(const String& text) {
  const char* p = text.CString();
  unsigned int begin = 0;
  unsigned int end = text.Length();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // In an all-blank text begin reaches end here, the second loop does nothing and the result is
  // empty.
  while (begin < end && blank(p[begin]))
    ++begin;
  while (end > begin && blank(p[end - 1]))
    --end;
  return String(p + begin, p + end);
}

bool StringUtilities::StringComparei::operator()(const String& a, const String& b) const {
  // Strictly less, as ordered containers require; keys differing only in ASCII case count as the
  // same.
  return strcasecmp(a.CString(), b.CString()) < 0;
}

}
}
