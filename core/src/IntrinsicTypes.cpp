// Text forms of the intrinsic types: numbers, flags, strings, URLs and the math values.
#include "ZEL/Core/IntrinsicTypes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LowerCase.h"
#include "ScanInt.h"
#include "ZEL/Core/Stream.h"
#include "ZEL/Core/StringUtilities.h"

namespace ZEL {
namespace Core {

namespace {

// A component's text holds at most this many characters; a longer one cannot be written.
const unsigned int MAX_COMPONENT_TEXT = 32;

// --- Components ---

// Formats one component; false when the text is empty or does not fit.
bool FormatPart(String& piece, int value) {
  return piece.FormatString(MAX_COMPONENT_TEXT, "%d", value) >= 1;
}
bool FormatPart(String& piece, unsigned int value) {
  return piece.FormatString(MAX_COMPONENT_TEXT, "%u", value) >= 1;
}
bool FormatPart(String& piece, unsigned char value) {
  return piece.FormatString(MAX_COMPONENT_TEXT, "%u", (unsigned int)value) >= 1;
}
bool FormatPart(String& piece, double value) {
  return piece.FormatString(MAX_COMPONENT_TEXT, "%.4f", value) >= 1;
}
bool FormatPart(String& piece, float value) {
  return FormatPart(piece, (double)value);
}

// The leading integer as "%d" reads it; false when there is none or it does not fit an int.
bool ParsePart(const String& text, int& value) {
  return ScanInt(text.CString(), value);
}

// As "%u" reads it: a minus sign negates the value in unsigned arithmetic ("-1" reads as
// 4294967295); false when there is no number or its magnitude does not fit.
bool ParsePart(const String& text, unsigned int& value) {
  const char* start = text.CString();
  char* end = nullptr;
  errno = 0;
  const long long parsed = strtoll(start, &end, 10);
  const long long range = UINT_MAX;
  if (end == start || errno == ERANGE || parsed < -range || parsed > range)
    return false;
  value = (unsigned int)parsed;
  return true;
}

// A byte component is read as an int and stored as its low 8 bits; above 255 is a failure
// (after the store), a negative value is kept as its low 8 bits.
bool ParsePart(const String& text, unsigned char& value) {
  int parsed = 0;
  if (!ParsePart(text, parsed))
    return false;
  value = (unsigned char)(parsed & 0xFF);
  return parsed <= 255;
}

// The leading number of the text as the C library reads it; no number reads as 0.
bool ParsePart(const String& text, double& value) {
  value = strtod(text.CString(), nullptr);
  return true;
}
bool ParsePart(const String& text, float& value) {
  value = (float)strtod(text.CString(), nullptr);
  return true;
}

// The components of the multi-component values, in text order.
template <typename V>
struct Parts;
template <typename C>
struct Parts<Vector2<C>> {
  typedef C Part;
  static int Get(Vector2<C>& v, C** p) {
    p[0] = &v.x;
    p[1] = &v.y;
    return 2;
  }
};
template <typename C>
struct Parts<Vector3<C>> {
  typedef C Part;
  static int Get(Vector3<C>& v, C** p) {
    p[0] = &v.x;
    p[1] = &v.y;
    p[2] = &v.z;
    return 3;
  }
};
// x, y, z and w, shared by the four-component vectors and the quaternion.
template <typename V, typename C>
int XYZW(V& v, C** p) {
  p[0] = &v.x;
  p[1] = &v.y;
  p[2] = &v.z;
  p[3] = &v.w;
  return 4;
}
template <typename C>
struct Parts<Vector4<C>> {
  typedef C Part;
  static int Get(Vector4<C>& v, C** p) { return XYZW(v, p); }
};
template <typename C, int M>
struct Parts<Colour<C, M>> {
  typedef C Part;
  static int Get(Colour<C, M>& v, C** p) {
    p[0] = &v.red;
    p[1] = &v.green;
    p[2] = &v.blue;
    p[3] = &v.alpha;
    return 4;
  }
};
template <>
struct Parts<Quaternion> {
  typedef float Part;
  static int Get(Quaternion& v, float** p) { return XYZW(v, p); }
};

// --- Streams ---

// Writes the whole text in one go; true when the stream took all of it.
bool WriteText(Stream* stream, const String& text) {
  return stream->Write(text) == text.Length();
}

// The rest of the stream, which is left at its end.
String ReadRest(Stream* stream) {
  String text;
  stream->Read(text, stream->Length());
  return text;
}

// --- Text forms, one pair per value type ---

template <typename T>
bool WriteNumber(Stream* stream, T value) {
  String text;
  if (!FormatPart(text, value))
    return false;
  return WriteText(stream, text);
}

template <typename T>
bool ReadNumber(T& value, const String& text) {
  T parsed = value;
  if (!ParsePart(text, parsed))
    return false;
  value = parsed;
  return true;
}

bool Write(Stream* stream, const int& value) { return WriteNumber(stream, value); }
bool Read(int& value, const String& text) { return ReadNumber(value, text); }
bool Write(Stream* stream, const unsigned int& value) { return WriteNumber(stream, value); }
bool Read(unsigned int& value, const String& text) { return ReadNumber(value, text); }
bool Write(Stream* stream, const float& value) { return WriteNumber(stream, value); }
bool Read(float& value, const String& text) { return ReadNumber(value, text); }
bool Write(Stream* stream, const double& value) { return WriteNumber(stream, value); }
bool Read(double& value, const String& text) { return ReadNumber(value, text); }

bool Write(Stream* stream, const bool& value) {
  // The byte is looked at, not the bool: any non-zero byte is true.
  unsigned char byte;
  memcpy(&byte, &value, 1);
  return WriteText(stream, byte ? "1" : "0");
}
bool Read(bool& value, const String& text) {
  const String lower = LowerCaseAscii(text);
  if (lower == "1" || lower == "true") {
    value = true;
    return true;
  }
  if (lower == "0" || lower == "false") {
    value = false;
    return true;
  }
  return false;
}

// Characters and short integers have no text form.
bool Write(Stream*, const char&) { return false; }
bool Read(char&, const String&) { return false; }
bool Write(Stream*, const unsigned short&) { return false; }
bool Read(unsigned short&, const String&) { return false; }

bool Write(Stream* stream, const URL& value) { return WriteText(stream, value.GetURL()); }
bool Read(URL& value, const String& text) { return value.SetURL(text); }

bool Write(Stream* stream, const String& value) { return WriteText(stream, value); }
bool Read(String& value, const String& text) {
  value = text;
  return true;
}

// Components formatted one by one and joined by ", ".
template <typename V>
bool Write(Stream* stream, const V& value) {
  typedef typename Parts<V>::Part Part;
  Part* parts[4];
  const int n = Parts<V>::Get(const_cast<V&>(value), parts);
  String text;
  String piece;
  for (int i = 0; i < n; ++i) {
    if (!FormatPart(piece, *parts[i]))
      return false;
    text += piece;
    if (i + 1 < n)
      text += ", ";
  }
  return WriteText(stream, text);
}

// The text split at ','; the first N pieces are read in order, each stored as it is read.
template <typename V>
bool Read(V& value, const String& text) {
  typedef typename Parts<V>::Part Part;
  Part* parts[4];
  const int n = Parts<V>::Get(value, parts);
  std::vector<String> pieces;
  StringUtilities::ExpandString(pieces, text, ',');
  if ((int)pieces.size() < n)
    return false;
  for (int i = 0; i < n; ++i) {
    if (!ParsePart(pieces[i], *parts[i]))
      return false;
  }
  return true;
}

}

template <typename T>
bool TypeIntrinsic<T>::Serialise(Stream* stream, const void* instance) const {
  if (!stream || !instance)
    return false;
  return Write(stream, *static_cast<const T*>(instance));
}

template <typename T>
bool TypeIntrinsic<T>::DeSerialise(void* instance, Stream* stream) const {
  if (!stream)
    return false;
  String text = ReadRest(stream);
  if (!instance)
    return false;
  return Read(*static_cast<T*>(instance), text);
}

template class TypeIntrinsic<int>;
template class TypeIntrinsic<unsigned int>;
template class TypeIntrinsic<float>;
template class TypeIntrinsic<double>;
template class TypeIntrinsic<bool>;
template class TypeIntrinsic<char>;
template class TypeIntrinsic<unsigned short>;
template class TypeIntrinsic<URL>;
template class TypeIntrinsic<String>;
template class TypeIntrinsic<Vector2i>;
template class TypeIntrinsic<Vector2f>;
template class TypeIntrinsic<Vector3i>;
template class TypeIntrinsic<Vector3f>;
template class TypeIntrinsic<Vector4i>;
template class TypeIntrinsic<Vector4f>;
template class TypeIntrinsic<Colourf>;
template class TypeIntrinsic<Colourb>;
template class TypeIntrinsic<Quaternion>;

}
}
