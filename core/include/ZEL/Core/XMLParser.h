// An event-driven XML reader over a stream.
#pragma once

#include <set>

#include "ZEL/Core/Dictionary.h"
#include "ZEL/Core/Platform.h"
#include "ZEL/Core/String.h"

namespace ZEL {
namespace Core {

class Stream;

// Reads one document from a stream, front to back, and calls the handlers for each element
// start (with its attributes as String values), element end and run of character data. It
// skips one leading declaration and comments, passes CDATA sections and the content of
// registered raw elements through as data, decodes no entities and does not match end tags
// against start tags; an unclosed document is reported on "zel.core". After the root element
// the stream is left just behind it.
class ZELCORE_API XMLParser {
public:
  XMLParser();
  XMLParser(const XMLParser& other);
  XMLParser& operator=(const XMLParser& other);
  virtual ~XMLParser();

  virtual void HandleElementStart(const String& name, const Dictionary& attributes);
  virtual void HandleElementEnd(const String& name);
  virtual void HandleData(const String& data);

  // Parses one document. False when reading stopped with elements still open (the error is
  // logged), at an unreadable tag, comment or CDATA section, after an end tag without its
  // start, or when there is no stream.
  bool Parse(Stream* stream);
  // Elements of this name (compared lower-case) hold raw text up to their own end tag.
  void RegisterCDATATag(const String& name);
  int GetLineNumber() const { return lineNumber; }

private:
  bool FillBuffer();
  bool Ensure(int count);
  bool GetChar(char& c);
  bool PeekString(const char* text, bool consume);
  bool FindWord(String& word, const char* stops);
  bool FindString(const char* delimiter, String& out);
  void ReadHeader();
  bool ReadBody();
  void FlushData();
  bool ReadTagEnd(bool& selfClosing);
  bool ReadOpenTag();
  bool ReadCloseTag();
  bool ReadAttributes(Dictionary& attributes);
  bool ReadCDATA(const String& name);

  Stream* stream;
  char* cursor;
  char* buffer;
  int bufferSize;
  int filled;
  int lineNumber;
  int depth;
  String pendingData;
  std::set<String> cdataTags;
};

}
}
