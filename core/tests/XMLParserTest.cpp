// The XML reader: events for documents read from a memory stream and from a stream that
// hands out one byte per read, buffer boundaries, CDATA, raw elements and malformed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ZEL/Core/StreamMemory.h"
#include "ZEL/Core/XMLParser.h"
#include "RecordingLog.h"

using namespace ZEL::Core;

namespace {

// Writes every event as one text: "start name k=v ...", "data text", "end name".
class Recorder : public XMLParser {
public:
  void HandleElementStart(const String& name, const Dictionary& attributes) override {
    std::vector<std::string> pairs;
    int position = 0;
    String key;
    Variant* value = nullptr;
    while (attributes.Iterate(position, key, value)) {
      String text;
      EXPECT_EQ(value->GetType(), Variant::STRING);
      value->GetInto(text);
      pairs.push_back(std::string(key.CString()) + "=" + text.CString());
    }
    std::sort(pairs.begin(), pairs.end());
    std::string event = std::string("start ") + name.CString();
    for (const std::string& p : pairs)
      event += " " + p;
    Add(event);
  }
  void HandleElementEnd(const String& name) override { Add(std::string("end ") + name.CString()); }
  void HandleData(const String& data) override {
    Add("data " + std::string(data.CString(), data.Length()));
  }

  void Add(const std::string& event) {
    if (withLines)
      events += event + "@" + std::to_string(GetLineNumber()) + "|";
    else
      events += event + "|";
  }

  std::string events;
  bool withLines = false;
};

// A stream over fixed bytes that returns at most one byte per read.
class OneByteStream : public Stream {
public:
  explicit OneByteStream(const std::string& bytes) : data(bytes), position(0) {}
  using Stream::Read;
  using Stream::Write;
  unsigned int Length() const override { return (unsigned int)data.size(); }
  unsigned int Tell() const override { return (unsigned int)position; }
  bool Seek(long offset, int origin) const override {
    long target = origin == 0 ? offset
                  : origin == 1 ? (long)position + offset
                  : origin == 2 ? (long)data.size() - offset
                                : -1;
    if (target < 0 || target > (long)data.size())
      return false;
    position = (size_t)target;
    return true;
  }
  unsigned int Read(void* buffer, unsigned int bytes) const override {
    if (bytes == 0 || position >= data.size())
      return 0;
    memcpy(buffer, data.data() + position, 1);
    ++position;
    return 1;
  }
  unsigned int Write(const void*, unsigned int) override { return 0; }
  unsigned int Truncate(unsigned int) override { return 0; }
  bool IsReadReady() override { return position < data.size(); }
  bool IsWriteReady() override { return false; }

private:
  std::string data;
  mutable size_t position;
};

// A memory stream that counts its block reads and the bytes they return.
class CountingStream : public StreamMemory {
public:
  using StreamMemory::Read;
  unsigned int Read(void* buffer, unsigned int bytes) const override {
    const unsigned int got = StreamMemory::Read(buffer, bytes);
    ++reads;
    total += got;
    return got;
  }
  mutable unsigned int reads = 0;
  mutable unsigned int total = 0;
};

struct Outcome {
  std::string events;
  bool ok;
  unsigned int position;
};

Outcome ParseWith(Stream& stream, const char* rawTag, bool withLines) {
  Recorder recorder;
  recorder.withLines = withLines;
  if (rawTag)
    recorder.RegisterCDATATag(rawTag);
  bool ok = recorder.Parse(&stream);
  return Outcome{recorder.events, ok, stream.Tell()};
}

// Parses the document from a memory stream and from a one-byte stream; both must agree.
Outcome Parse(const std::string& document, const char* rawTag = nullptr, bool withLines = false) {
  StreamMemory memory;
  memory.Write(document.data(), (unsigned int)document.size());
  memory.Seek(0, 0);
  Outcome fromMemory = ParseWith(memory, rawTag, withLines);

  OneByteStream trickle(document);
  Outcome fromTrickle = ParseWith(trickle, rawTag, withLines);
  EXPECT_EQ(fromMemory.events, fromTrickle.events) << "one byte per read changed the events";
  EXPECT_EQ(fromMemory.ok, fromTrickle.ok);
  // Where a failed parse leaves the stream depends on how much was read ahead.
  if (fromMemory.ok) {
    EXPECT_EQ(fromMemory.position, fromTrickle.position);
  }
  return fromMemory;
}

}

// Catches wrong events for well-formed documents, and a stream not left behind the root.
TEST(XMLParserTest, EventsOfWellFormedDocuments) {
  struct Case {
    const char* document;
    const char* rawTag;
    const char* events;
    unsigned int position;  // where the stream is left; 0 means at its end
  };
  const Case cases[] = {
      {"<a x='1' y='2'>t</a>", nullptr, "start a x=1 y=2|data t|end a|", 0},
      {"<a x=\"1\" y=\"2\">t</a>", nullptr, "start a x=1 y=2|data t|end a|", 0},
      {"<a/>", nullptr, "start a|end a|", 0},
      {"<a />", nullptr, "start a|end a|", 0},
      {"<a>x</a>rest<b/>", nullptr, "start a|data x|end a|", 8},
      {"<!-- c --><a>x<![CDATA[<b>]]>y</a>", nullptr, "start a|data x<b>y|end a|", 0},
      {"<SCRIPT>if (a<b) {}</div></Script>", "script",
       "start SCRIPT|data if (a<b) {}</div>|end SCRIPT|", 0},
      {"<a><script>x</ script >y</a>", "Script", "start a|start script|data x|end script|data y|end a|", 0},
      {"<a>&amp;</a>", nullptr, "start a|data &amp;|end a|", 0},
      {"<a> <b/> </a>", nullptr, "start a|data  |start b|end b|data  |end a|", 0},
      {"<a hidden></a>", nullptr, "start a hidden=|end a|", 0},
      {"<a b = 'v' c=w/>", nullptr, "start a b=v c=w|end a|", 0},
      {"<a x='1' x='2'></a>", nullptr, "start a x=2|end a|", 0},
      {"<?xml version='1.0'?><a/>", nullptr, "start a|end a|", 0},
      {"<a><b></b ></a>", nullptr, "start a|start b|end b|end a|", 0},
      // A bracket before the end of a CDATA section, and a dash before the end of a comment.
      {"<a><![CDATA[a]]]></a>", nullptr, "start a|data a]|end a|", 0},
      {"<a><![CDATA[]]]]]></a>", nullptr, "start a|data ]]]|end a|", 0},
      {"<a><!-- x --->y</a>", nullptr, "start a|data y|end a|", 0},
      {"<a><![CDATA[]]></a>", nullptr, "start a|end a|", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    Outcome outcome = Parse(c.document, c.rawTag);
    EXPECT_EQ(outcome.events, c.events);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.position, c.position ? c.position : (unsigned int)strlen(c.document));
  }
}

// Catches lost or doubled bytes where a tag, a CDATA section or a quoted value crosses the
// end of the first 4096-byte read.
TEST(XMLParserTest, TagsStraddlingTheReadBuffer) {
  for (int offset = 4080; offset <= 4100; ++offset) {
    SCOPED_TRACE(offset);
    const std::string filler(offset - 6, 'x');
    const std::string document = "<root>" + filler + "<item name='value'><![CDATA[z]]></item></root>";
    Outcome outcome = Parse(document);
    EXPECT_EQ(outcome.events, "start root|data " + filler +
                                  "|start item name=value|data z|end item|end root|");
    EXPECT_TRUE(outcome.ok);
  }
}

// Catches a look-ahead that cannot grow past the first buffer.
TEST(XMLParserTest, LookAheadGrowsTheBuffer) {
  const std::string document = "<a" + std::string(10000, ' ') + "></a>";
  Outcome outcome = Parse(document);
  EXPECT_EQ(outcome.events, "start a|end a|");
  EXPECT_TRUE(outcome.ok);

  const std::string longValue(20000, 'v');
  outcome = Parse("<a k='" + longValue + "'/>");
  EXPECT_EQ(outcome.events, "start a k=" + longValue + "|end a|");
}

// Catches hangs and success reported for documents that end early or are unreadable.
TEST(XMLParserTest, MalformedInputFailsWithoutHanging) {
  RecordingLog quiet;
  const char* documents[] = {
      "<a><b></a>",
      "<a",
      "<",
      "<a x=>",
      "<a x='1>",
      "<a><!-- never closed",
      "<a>text",
      "<a></a",
      "<>",
      "<a/ b>",
      "<a =1>",
      "<a><![CDATA[abc",
      "<a><script>never closed</scrip>",
      "</a>",
      "</x><a>",
      "</x><a></a>",
      "<!DOCTYPE html>",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    Outcome outcome = Parse(document, "script");
    EXPECT_FALSE(outcome.ok);
  }

  // Zero bytes and stray characters inside a tag do not stall the reader.
  std::string withZeros = "<a b";
  withZeros += '\0';
  withZeros += "c='1'>";
  withZeros += std::string(3, '\0');
  Outcome outcome = Parse(withZeros);
  EXPECT_FALSE(outcome.ok);
}

// Catches a missing or wrong error line for an unclosed document.
TEST(XMLParserTest, UnclosedDocumentIsLogged) {
  RecordingLog capture;
  Outcome outcome = Parse("<a>\n<b>\n</a>");
  EXPECT_EQ(outcome.events, "start a|data \n|start b|data \n|end a|");
  EXPECT_FALSE(outcome.ok);
  ASSERT_EQ(capture.lines.size(), 2u);  // one per stream
  EXPECT_EQ(capture.lines[0], "zel.core|3|XML parse error on line 3 of .\n");
}

// Catches line feeds counted in the wrong places.
TEST(XMLParserTest, LineNumbers) {
  const std::string document =
      "<a>\n<!--\n-->\n<b\nx='1\n'\ny='2'/>\n<![CDATA[\n]]>\n</a\n>";
  Outcome outcome = Parse(document, nullptr, true);
  EXPECT_EQ(outcome.events,
            "start a@1|data \n\n@4|start b x=1\n y=2@5|end b@5|data \n\n\n@8|end a@9|");
}

// Catches raw element names compared with their case, and empty names registered.
TEST(XMLParserTest, RawElementsAreMatchedWithoutCase) {
  Outcome outcome = Parse("<Style>a<b>c</b></STYLE>", "sTyLe");
  EXPECT_EQ(outcome.events, "start Style|data a<b>c</b>|end Style|");

  Recorder recorder;
  recorder.RegisterCDATATag(String());
  StreamMemory stream;
  stream.Write("<a><b/></a>");
  stream.Seek(0, 0);
  EXPECT_TRUE(recorder.Parse(&stream));
  EXPECT_EQ(recorder.events, "start a|start b|end b|end a|");
  EXPECT_FALSE(recorder.Parse(nullptr));
}

// Catches a parser that keeps state from one document to the next.
TEST(XMLParserTest, ParsesSeveralStreamsInTurn) {
  RecordingLog quiet;
  Recorder recorder;
  recorder.RegisterCDATATag("script");
  StreamMemory first;
  first.Write("<a>unclosed");
  first.Seek(0, 0);
  EXPECT_FALSE(recorder.Parse(&first));
  recorder.events.clear();

  StreamMemory second;
  second.Write("<script><b></script>");
  second.Seek(0, 0);
  EXPECT_TRUE(recorder.Parse(&second));
  EXPECT_EQ(recorder.events, "start script|data <b>|end script|");
  EXPECT_EQ(recorder.GetLineNumber(), 1);
}

// Catches a reader that reads the stream in small pieces or reads bytes twice.
TEST(XMLParserTest, ReadsInBlocksAndOnlyOnce) {
  std::string document = "<root>";
  while (document.size() < 100000)
    document += "<item name='n' value=\"v\"><![CDATA[text]]></item>\n<!-- note -->";
  document += "</root>";
  CountingStream stream;
  stream.Write(document.data(), (unsigned int)document.size());
  stream.Seek(0, 0);
  Recorder recorder;
  EXPECT_TRUE(recorder.Parse(&stream));
  EXPECT_EQ(stream.total, (unsigned int)document.size());
  EXPECT_LE(stream.reads, 2 * document.size() / 4096 + 2);
}

// Catches crashes, out-of-bounds reads and endless loops on arbitrary input made of the
// characters the grammar looks at (fixed seed, so every run sees the same documents).
TEST(XMLParserTest, ArbitraryInputEndsCleanly) {
  RecordingLog quiet;
  const char alphabet[] = "<>/!-[]CDATAscript'\"= \n\tx?";
  unsigned int seed = 12345;
  for (int n = 0; n < 2000; ++n) {
    std::string document;
    seed = seed * 1103515245u + 12345u;
    const unsigned int length = (seed >> 16) % 64;
    for (unsigned int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      document += alphabet[(seed >> 16) % (sizeof(alphabet) - 1)];
    }
    Parse(document, "script");
  }
}
