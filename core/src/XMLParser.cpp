// The event-driven XML reader: buffered reading primitives, then the document's grammar.
#include "ZEL/Core/XMLParser.h"

#include <cstdlib>
#include <cstring>

#include "LowerCase.h"
#include "ZEL/Core/Log.h"
#include "ZEL/Core/Stream.h"
#include "ZEL/Core/StringUtilities.h"
#include "ZEL/Core/URL.h"
#include "ZEL/Core/Variant.h"

namespace ZEL {
namespace Core {

namespace {

// The stream is read in blocks of this size at first; look-ahead doubles it when needed.
const int INITIAL_BUFFER_SIZE = 4096;

// Delimiters the parser looks for are short.
const int MAX_DELIMITER = 16;

bool IsWhitespace(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

}

XMLParser::XMLParser()
    : stream(nullptr),
      cursor(nullptr),
      buffer(nullptr),
      bufferSize(0),
      filled(0),
      lineNumber(1),
      depth(0) {}

// A copy takes the registered raw element names; it never shares a read buffer.
XMLParser::XMLParser(const XMLParser& other) : XMLParser() {
  *this = other;
}

XMLParser& XMLParser::operator=(const XMLParser& other) {
  if (this != &other) {
    lineNumber = other.lineNumber;
    cdataTags = other.cdataTags;
  }
  return *this;
}

XMLParser::~XMLParser() {
  free(buffer);
}

void XMLParser::HandleElementStart(const String&, const Dictionary&) {}

void XMLParser::HandleElementEnd(const String&) {}

void XMLParser::HandleData(const String&) {}

void XMLParser::RegisterCDATATag(const String& name) {
  if (!name.Empty())
    cdataTags.insert(LowerCaseAscii(name));
}

bool XMLParser::Parse(Stream* source) {
  if (!source)
    return false;
  stream = source;
  bufferSize = INITIAL_BUFFER_SIZE;
  buffer = static_cast<char*>(malloc(bufferSize));
  cursor = buffer;
  filled = 0;
  lineNumber = 1;
  depth = 0;
  pendingData.Clear();

  FillBuffer();
  ReadHeader();
  const bool readable = ReadBody();

  if (depth > 0) {
    Log::Message("zel.core", Log::LT_ERROR, "XML parse error on line %d of %s.", lineNumber,
                 stream->GetSourceURL().GetURL().CString());
  }
  const bool wellFormed = readable && depth == 0;

  free(buffer);
  buffer = nullptr;
  cursor = nullptr;
  bufferSize = 0;
  filled = 0;
  stream = nullptr;
  pendingData.Clear();
  return wellFormed;
}

// --- Reading primitives ---

// Moves the unread bytes to the front and reads behind them; true when a byte was read.
bool XMLParser::FillBuffer() {
  const int unread = filled - (int)(cursor - buffer);
  if (unread > 0 && cursor != buffer)
    memmove(buffer, cursor, unread);
  filled = unread;
  cursor = buffer;
  const int room = bufferSize - filled;
  if (room <= 0)
    return false;
  const unsigned int got = stream->Read(buffer + filled, (unsigned int)room);
  filled += (int)got;
  return got > 0;
}

// Makes at least count unread bytes available at the cursor, growing the buffer when they
// cannot fit. False at the end of the stream.
bool XMLParser::Ensure(int count) {
  while (filled - (int)(cursor - buffer) < count) {
    if (count > bufferSize) {
      int size = bufferSize;
      while (size < count)
        size *= 2;
      const int offset = (int)(cursor - buffer);
      char* grown = static_cast<char*>(realloc(buffer, size));
      if (!grown)
        return false;
      buffer = grown;
      cursor = buffer + offset;
      bufferSize = size;
    }
    if (!FillBuffer())
      return false;
  }
  return true;
}

bool XMLParser::GetChar(char& c) {
  if (!Ensure(1))
    return false;
  c = *cursor++;
  return true;
}

// Compares the text with the bytes ahead, after skipping white space; consume moves past
// the match.
bool XMLParser::PeekString(const char* text, bool consume) {
  const int length = (int)strlen(text);
  int offset = 0;
  for (;;) {
    if (!Ensure(offset + 1))
      return false;
    if (!IsWhitespace(cursor[offset]))
      break;
    ++offset;
  }
  if (!Ensure(offset + length))
    return false;
  if (memcmp(cursor + offset, text, length) != 0)
    return false;
  if (consume)
    cursor += offset + length;
  return true;
}

// Skips white space, then collects a word up to white space or a stop character (which stay
// unread). False at the end of the stream or for an empty word.
bool XMLParser::FindWord(String& word, const char* stops) {
  word.Clear();
  while (Ensure(1) && IsWhitespace(*cursor))
    ++cursor;
  for (;;) {
    if (!Ensure(1))
      return false;
    const char c = *cursor;
    if (IsWhitespace(c) || (c != 0 && strchr(stops, c)))
      break;
    word += c;
    ++cursor;
  }
  return !word.Empty();
}

// Consumes up to and including the delimiter, appending what comes before it to out. A
// broken partial match gives back only the bytes that cannot start a match, so "]]]>" ends
// at its last three bytes. False at the end of the stream (out keeps everything read).
bool XMLParser::FindString(const char* delimiter, String& out) {
  const int length = (int)strlen(delimiter);
  if (length <= 0 || length > MAX_DELIMITER)
    return false;
  // fallback[i]: length of the longest proper prefix of delimiter[0..i] that ends it.
  int fallback[MAX_DELIMITER];
  fallback[0] = 0;
  for (int i = 1, k = 0; i < length; ++i) {
    while (k > 0 && delimiter[i] != delimiter[k])
      k = fallback[k - 1];
    if (delimiter[i] == delimiter[k])
      ++k;
    fallback[i] = k;
  }

  int matched = 0;
  for (;;) {
    if (matched == 0) {
      // Copy the run before the next possible start of the delimiter in one go.
      if (!Ensure(1))
        return false;
      const int unread = filled - (int)(cursor - buffer);
      const char* hit = static_cast<const char*>(memchr(cursor, delimiter[0], unread));
      const int run = hit ? (int)(hit - cursor) : unread;
      for (int i = 0; i < run; ++i) {
        if (cursor[i] == '\n')
          ++lineNumber;
      }
      out.Append(cursor, (unsigned int)run);
      cursor += run;
      if (!hit)
        continue;
    }
    char c;
    if (!GetChar(c)) {
      out.Append(delimiter, (unsigned int)matched);
      return false;
    }
    if (c == '\n')
      ++lineNumber;
    while (matched > 0 && delimiter[matched] != c) {
      const int keep = fallback[matched - 1];
      out.Append(delimiter, (unsigned int)(matched - keep));
      matched = keep;
    }
    if (delimiter[matched] == c)
      ++matched;
    else
      out.Append(&c, 1);
    if (matched == length)
      return true;
  }
}

// --- Grammar ---

void XMLParser::ReadHeader() {
  if (PeekString("<?", true)) {
    String declaration;
    FindString(">", declaration);
  }
}

// False when reading stopped at something unreadable (a broken tag, or a comment or CDATA
// section without its end), or when an end tag came without its start tag.
bool XMLParser::ReadBody() {
  depth = 0;
  bool strayEnd = false;
  for (;;) {
    if (!FindString("<", pendingData))
      return !strayEnd;
    if (PeekString("!--", true)) {
      String comment;
      if (!FindString("-->", comment))
        return false;
    } else if (PeekString("![CDATA[", true)) {
      // An unterminated section takes the rest of the stream.
      if (!ReadCDATA(String()))
        return false;
    } else if (PeekString("/", true)) {
      if (!ReadCloseTag())
        return false;
      if (depth < 0)
        strayEnd = true;
      if (depth == 0) {
        // The root element ended: give back what was read ahead.
        const int unread = filled - (int)(cursor - buffer);
        if (unread > 0)
          stream->Seek(-(long)unread, 1);
        cursor += unread;
        return !strayEnd;
      }
    } else if (!ReadOpenTag()) {
      return false;
    }
  }
}

// Hands the data collected since the last event to the handler.
void XMLParser::FlushData() {
  if (!pendingData.Empty()) {
    HandleData(pendingData);
    pendingData.Clear();
  }
}

// The end of a start tag: ">" or "/>" (which sets selfClosing); false when neither follows.
bool XMLParser::ReadTagEnd(bool& selfClosing) {
  selfClosing = false;
  if (PeekString(">", true))
    return true;
  if (!PeekString("/", true))
    return false;
  selfClosing = true;
  return PeekString(">", true);
}

bool XMLParser::ReadOpenTag() {
  ++depth;
  FlushData();

  String name;
  if (!FindWord(name, "/>"))
    return false;

  Dictionary attributes;
  bool selfClosing = false;
  if (!PeekString(">", false) && !PeekString("/", false) && !ReadAttributes(attributes))
    return false;
  if (!ReadTagEnd(selfClosing))
    return false;

  HandleElementStart(name, attributes);
  if (selfClosing) {
    HandleElementEnd(name);
    --depth;
    return true;
  }

  const String lowerName = LowerCaseAscii(name);
  if (cdataTags.count(lowerName)) {
    if (!ReadCDATA(lowerName))
      return false;
    --depth;
    FlushData();
    HandleElementEnd(name);
  }
  return true;
}

bool XMLParser::ReadCloseTag() {
  FlushData();
  String tag;
  if (!FindString(">", tag))
    return false;
  HandleElementEnd(StringUtilities::StripWhitespace(tag));
  --depth;
  return true;
}

bool XMLParser::ReadAttributes(Dictionary& attributes) {
  for (;;) {
    String name;
    if (!FindWord(name, "=/>"))
      return false;

    String value;
    if (PeekString("=", true)) {
      if (PeekString("\"", true)) {
        if (!FindString("\"", value))
          return false;
      } else if (PeekString("'", true)) {
        if (!FindString("'", value))
          return false;
      } else if (!FindWord(value, "/>")) {
        return false;
      }
    }
    Variant variant;
    variant.Set(value);
    attributes.Set(name, variant);

    if (PeekString("/", false) || PeekString(">", false))
      return true;
  }
}

// With no name: a CDATA section's text up to "]]>", added to the pending data. With the
// lower-case name of a raw element: everything up to that element's end tag, other tags
// included as text; added to the pending data when the end tag is found.
bool XMLParser::ReadCDATA(const String& name) {
  if (name.Empty())
    return FindString("]]>", pendingData);

  String content;
  for (;;) {
    if (!FindString("<", content))
      return false;
    if (PeekString("/", false)) {
      String tag;
      if (!FindString(">", tag)) {
        content += "<";
        continue;
      }
      const char* slash = strchr(tag.CString(), '/');
      String closing = StringUtilities::StripWhitespace(String(slash ? slash + 1 : ""));
      if (LowerCaseAscii(closing) == name) {
        pendingData += content;
        return true;
      }
      content += "<";
      content += tag;
      content += ">";
    } else {
      content += "<";
    }
  }
}

}
}
