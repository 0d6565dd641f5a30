// Tests of the stream base, memory streams and the protocol locator.
#include "ZEL/Core/StreamLocator.h"
#include "ZEL/Core/StreamMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ZEL::Core;

namespace {

// Takes all bytes from the start of the buffer, whatever the current position, and does not move
// it.
std::string Bytes(const StreamMemory& stream)
{
  return std::string(reinterpret_cast<const char*>(stream.RawStream()), stream.Length());
}

// Byte i is letter i % 26 of the alphabet, so a test can tell where a byte came from: byte 120 is
// 'q', since 120 % 26 = 16.
std::string Pattern(unsigned int size)
{
  std::string bytes(size, 0);
  for (unsigned int i = 0; i < size; ++i)
    bytes[i] = char('a' + i % 26);
  return bytes;
}

// A memory stream that reports its closing and deletion.
class TrackedStream : public StreamMemory {
public:
  // The flags belong to the caller, because they are read after the stream has deleted itself.
  TrackedStream(bool& closed, bool& deleted) : closed(closed), deleted(deleted) {}
  ~TrackedStream() override { deleted = true; }
  void Close() override
  {
    closed = true;
    StreamMemory::Close();
  }
  using Stream::NotifyError;
  using Stream::NotifyOpen;

private:
  bool& closed;
  bool& deleted;
};

class RecordingListener : public StreamListener {
public:
  void OnStreamOpen(Stream*) override { events.push_back("open"); }
  void OnStreamError(Stream*, Stream::StreamError error) override
  {
    events.push_back("error " + std::to_string(int(error)));
  }
  std::vector<std::string> events;
};

// A protocol that records which instance was asked, and opens a stream when told to.
class RecordingProtocol : public StreamProtocol {
public:
  RecordingProtocol(const char* protocol, int id, std::vector<int>& asked, int& destroyed, bool opens = false)
    : protocol(protocol), id(id), asked(asked), destroyed(destroyed), opens(opens)
  {
  }
  ~RecordingProtocol() override { ++destroyed; }
  String GetProtocol() const override { return protocol; }
  Stream* OpenStream(const URL& url, Stream::StreamMode, StreamListener*) override
  {
    // Noted before the decision to open, so protocols that refuse also show up in the order.
    asked.push_back(id);
    if (!opens)
      return nullptr;
    // The new stream is handed over with its first reference; whoever called OpenStream has to
    // remove it.
    StreamMemory* stream = new StreamMemory();
    stream->SetSourceURL(url);
    return stream;
  }

private:
  const char* protocol;
  int id;
  std::vector<int>& asked;
  int& destroyed;
  bool opens;
};

}

TEST(StreamTest, OwnedBufferGrowsAndReadsBack)
{
  StreamMemory stream;
  EXPECT_EQ(Stream::MODE_MEMORY_OWNED, stream.GetStreamMode());
  std::string data = Pattern(300);
  EXPECT_EQ(300u, stream.Write(data.data(), 300));
  EXPECT_EQ(300u, stream.Length());
  EXPECT_EQ(300u, stream.Tell());
  EXPECT_TRUE(stream.IsEOS());
  EXPECT_TRUE(stream.Seek(0, 0));
  EXPECT_FALSE(stream.IsEOS());
  char buffer[500];
  // Asking for more than is left returns what there is, here 300 of 500, and leaves the stream at
  // its end.
  EXPECT_EQ(300u, stream.Read(buffer, 500));
  EXPECT_EQ(data, std::string(buffer, 300));
  EXPECT_TRUE(stream.IsEOS());
  EXPECT_FALSE(stream.IsReadReady());
  EXPECT_EQ(0u, stream.Read(buffer, 500));

  // Overwriting in the middle keeps the length.
  stream.Seek(10, 0);
  EXPECT_EQ(3u, stream.Write("XYZ"));
  EXPECT_EQ(300u, stream.Length());
  // Bytes 10 to 12 were replaced, so the neighbours 'j' (9) and 'n' (13) must still stand.
  EXPECT_EQ("jXYZn", Bytes(stream).substr(9, 5));

  // A buffer of size zero must be able to grow too; doubling alone would never get it past zero.
  StreamMemory empty(0);
  EXPECT_EQ(4u, empty.Write(String("text")));
  EXPECT_EQ("text", Bytes(empty));
}

TEST(StreamTest, Seek)
{
  StreamMemory stream;
  stream.Write(Pattern(100).data(), 100);
  // Origin 0 counts from the start, 1 from the current position, and 2 backwards from the end, so
  // offset 10 with origin 2 gives 90 of 100. Position 100, just past the last byte, is allowed. A
  // refused seek leaves the position alone, and each row starts where the row before it ended: 90
  // + 5 is 95, then 95 + 6 would be 101 and fails.
  struct {
    long offset;
    int origin;
    bool ok;
    unsigned int position;
  } cases[] = {
    {10, 2, true, 90},  {101, 0, false, 90}, {-1, 0, false, 90}, {5, 1, true, 95}, {6, 1, false, 95},
    {-95, 1, true, 0},  {-1, 1, false, 0},   {0, 2, true, 100},  {101, 2, false, 100}, {-1, 2, false, 100},
    {100, 0, true, 100}, {0, 3, false, 100},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.ok, stream.Seek(c.offset, c.origin)) << c.offset << " from " << c.origin;
    EXPECT_EQ(c.position, stream.Tell()) << c.offset << " from " << c.origin;
  }
}

TEST(StreamTest, WritableWindowStaysWithinItsBuffer)
{
  unsigned char buffer[17] = {};
  // The byte behind the window is a marker; if it changes, something wrote past the 16 bytes.
  buffer[16] = 0xEE;
  StreamMemory window(static_cast<void*>(buffer), 16);
  EXPECT_EQ(Stream::MODE_MEMORY_WINDOW, window.GetStreamMode());
  EXPECT_TRUE(window.IsWriteReady());
  // A window starts with its whole buffer as length, not empty like an owned stream.
  EXPECT_EQ(16u, window.Length());
  std::string data = Pattern(17);
  EXPECT_EQ(16u, window.Write(data.data(), 16));
  EXPECT_EQ(0, memcmp(buffer, data.data(), 16));
  window.Seek(0, 0);
  // A write that does not fit is refused as a whole and reports 0; it is not cut to the 16 bytes
  // that would fit. PushFront needs extra room too, and a full window cannot grow.
  EXPECT_EQ(0u, window.Write(data.data(), 17));
  EXPECT_EQ(0u, window.PushFront("x", 1));
  EXPECT_EQ(0xEE, buffer[16]);

  // Assigning a stream longer than the buffer is refused; a shorter one fits.
  StreamMemory longer;
  longer.Write(Pattern(40).data(), 40);
  window = longer;
  EXPECT_EQ(16u, window.Length());
  EXPECT_EQ(0xEE, buffer[16]);
  StreamMemory shorter;
  shorter.Write("hello");
  shorter.Seek(2, 0);
  window = shorter;
  EXPECT_EQ(5u, window.Length());
  // Assignment takes over the position as well as the bytes and the length.
  EXPECT_EQ(2u, window.Tell());
  EXPECT_EQ(0, memcmp(buffer, "hello", 5));
}

// Writing through a window on constant bytes would change memory the caller declared read-only.
TEST(StreamTest, ConstantWindowIsReadOnly)
{
  static const char text[] = "constant bytes";
  // The const pointer selects the read-only constructor; the cast to a plain void pointer in the
  // test above selects the writable one. Length 14 leaves out the closing zero.
  StreamMemory window(static_cast<const void*>(text), 14);
  EXPECT_FALSE(window.IsWriteReady());
  EXPECT_EQ(0u, window.Write("X"));
  EXPECT_EQ(0u, window.PushFront("X", 1));
  EXPECT_EQ(0u, window.PopFront(3));
  window.Erase(0, 3);
  StreamMemory other;
  other.Write("ab");
  // Two bytes would fit, but assignment would have to write into the constant buffer, so it is
  // refused as well.
  window = other;
  EXPECT_EQ(14u, window.Length());
  EXPECT_STREQ("constant bytes", text);

  String read;
  EXPECT_EQ(8u, window.Read(read, 8));
  EXPECT_EQ(String("constant"), read);
  // Truncating only shortens the length and touches no byte, so it is allowed here. It returns the
  // number of bytes cut off, 14 - 9 = 5.
  EXPECT_EQ(5u, window.Truncate(9));
  EXPECT_EQ(9u, window.Length());
}

TEST(StreamTest, ReadIntoStringAppends)
{
  StreamMemory stream;
  stream.Write("0123456789abc");
  // Three back from the end of 13 bytes is position 10, which leaves "abc" to be read.
  stream.Seek(3, 2);
  String text("xy");
  EXPECT_EQ(3u, stream.Read(text, 10));
  EXPECT_EQ(5u, text.Length());
  EXPECT_EQ(String("xyabc"), text);
  // At the end of the stream the string must stay as it was, neither cleared nor padded.
  EXPECT_EQ(0u, stream.Read(text, 10));
  EXPECT_EQ(String("xyabc"), text);

  // Bytes with zeros come through whole.
  StreamMemory binary;
  binary.Write("a\0b", 3);
  binary.Seek(0, 0);
  String bytes;
  EXPECT_EQ(3u, binary.Read(bytes, 3));
  EXPECT_EQ(3u, bytes.Length());
  EXPECT_EQ(0, memcmp(bytes.CString(), "a\0b", 3));
}

TEST(StreamTest, StreamToStreamCopiesInChunks)
{
  std::string data = Pattern(3000);
  StreamMemory source, target;
  source.Write(data.data(), 3000);
  source.Seek(100, 0);
  // Copying starts at the source's position, so of the 5000 bytes asked for only 3000 - 100 = 2900
  // arrive.
  EXPECT_EQ(2900u, target.Write(&source, 5000));
  EXPECT_EQ(data.substr(100), Bytes(target));
  // The cast picks the overload that takes a stream; a null source writes nothing.
  EXPECT_EQ(0u, target.Write(static_cast<const Stream*>(nullptr), 10));

  source.Seek(0, 0);
  StreamMemory partial;
  // The same copy started from the source side, which moves the source's position on by the bytes
  // delivered.
  EXPECT_EQ(1500u, source.Read(&partial, 1500));
  EXPECT_EQ(1500u, source.Tell());
  EXPECT_EQ(data.substr(0, 1500), Bytes(partial));
}

TEST(StreamTest, FrontAndBackOperations)
{
  StreamMemory stream;
  stream.Write(Pattern(100).data(), 100);
  EXPECT_EQ(10u, stream.PopBack(10));
  EXPECT_EQ(90u, stream.Length());
  // The position stood at 100 and is pulled back to the new end.
  EXPECT_EQ(90u, stream.Tell());
  // PopBack removes nothing when asked for more than there is, while PopFront below removes what
  // it can. Truncate likewise refuses to make the stream longer.
  EXPECT_EQ(0u, stream.PopBack(200));
  EXPECT_EQ(90u, stream.Length());
  EXPECT_EQ(0u, stream.Truncate(91));

  stream.Seek(50, 0);
  EXPECT_EQ(3u, stream.PushBack("END", 3));
  // Appending leaves the position where it was, unlike Write.
  EXPECT_EQ(50u, stream.Tell());
  EXPECT_EQ(93u, stream.Length());
  EXPECT_EQ(2u, stream.PushFront("<<", 2));
  // The position moves along with the shifted bytes, so it still points at the same one: 50 + 2 =
  // 52. PopFront takes it back to 50 in the same way.
  EXPECT_EQ(52u, stream.Tell());
  EXPECT_EQ("<<abc", Bytes(stream).substr(0, 5));
  // Two bytes in front and the 90 old ones put the appended text at offset 92.
  EXPECT_EQ("END", Bytes(stream).substr(92));

  // PopFront reports what it removed, also when asked for more than there is.
  EXPECT_EQ(2u, stream.PopFront(2));
  EXPECT_EQ(50u, stream.Tell());
  EXPECT_EQ("abc", Bytes(stream).substr(0, 3));
  EXPECT_EQ(93u, stream.PopFront(1000));
  EXPECT_EQ(0u, stream.Length());
  EXPECT_EQ(0u, stream.Tell());
  EXPECT_EQ(0u, stream.PopFront(1));

  // The base class's own front operations do nothing.
  StreamMemory base;
  base.Write("abc");
  // The qualified name bypasses virtual dispatch, so the base version runs although the object is
  // a memory stream.
  EXPECT_EQ(0u, base.Stream::PushFront("x", 1));
  EXPECT_EQ(0u, base.Stream::PopFront(1));
}

// A position left past the end after Erase made the next Read copy from beyond the bytes.
TEST(StreamTest, EraseKeepsThePositionInside)
{
  StreamMemory stream;
  stream.Write("0123456789");
  // Takes an offset and a count: bytes 2 to 4 go, and the position moves from 10 to the new end,
  // 7.
  stream.Erase(2, 3);
  EXPECT_EQ("0156789", Bytes(stream));
  EXPECT_EQ(7u, stream.Tell());
  EXPECT_TRUE(stream.IsEOS());
  char buffer[16];
  EXPECT_EQ(0u, stream.Read(buffer, 16));

  stream.Seek(3, 0);
  // A count that reaches past the end is cut: from offset 5 only two of the seven bytes are left
  // to remove. The position 3 lies before the gap and stays.
  stream.Erase(5, 100);
  EXPECT_EQ("01567", Bytes(stream));
  EXPECT_EQ(3u, stream.Tell());
  // An offset at or past the end erases nothing.
  stream.Erase(5, 1);
  stream.Erase(99, 1);
  EXPECT_EQ("01567", Bytes(stream));
}

// Growing or shifting the buffer must not pull the source bytes away from under the copy.
TEST(StreamTest, WritesFromItsOwnBytes)
{
  StreamMemory stream(8);
  stream.Write("abcdefgh");
  // The 8 byte buffer is full, so this write has to grow it while the source still points into it.
  EXPECT_EQ(8u, stream.Write(stream.RawStream(), 8));
  EXPECT_EQ("abcdefghabcdefgh", Bytes(stream));
  // The source is "cdef", four bytes that move themselves when room is made at the front. Copying
  // after the shift without adjusting would insert other bytes.
  EXPECT_EQ(4u, stream.PushFront(stream.RawStream() + 2, 4));
  EXPECT_EQ("cdefabcdefghabcdefgh", Bytes(stream));
}

TEST(StreamTest, PeekLeavesThePosition)
{
  StreamMemory stream;
  stream.Write("peekaboo");
  stream.Seek(4, 0);
  char buffer[8] = {};
  EXPECT_EQ(4u, stream.Peek(buffer, 8));
  EXPECT_EQ("aboo", std::string(buffer, 4));
  EXPECT_EQ(4u, stream.Tell());
  // Peek has to be callable on a const stream and still give back the old position.
  const Stream& base = stream;
  EXPECT_EQ(2u, base.Peek(buffer, 2));
  EXPECT_EQ(4u, stream.Tell());
}

TEST(StreamTest, CopiesOwnTheirBuffer)
{
  StreamMemory original;
  original.Write(Pattern(300).data(), 300);
  original.Seek(120, 0);
  original.SetSourceURL(URL("mem://h/a.bin"));
  StreamMemory copy(original);
  EXPECT_EQ(300u, copy.Length());
  EXPECT_EQ(120u, copy.Tell());
  EXPECT_EQ(Bytes(original), Bytes(copy));
  // Sharing one buffer would let a write to either stream change the other, and both would own it.
  EXPECT_NE(original.RawStream(), copy.RawStream());
  EXPECT_EQ(String("mem://h/a.bin"), copy.GetSourceURL().GetURL());
  // Lands at the copied position, 120, where the original must still have its 'q'.
  copy.Write("!");
  EXPECT_EQ('q', char(original.RawStream()[120]));

  // Assignment grows a buffer only when it is too short.
  StreamMemory target(1024);
  const unsigned char* buffer = target.RawStream();
  // 300 bytes fit into 1024, so repeated assignment must keep the same buffer, while the 4 byte
  // stream below has to grow.
  for (int i = 0; i < 5; ++i)
    target = original;
  EXPECT_EQ(buffer, target.RawStream());
  EXPECT_EQ(300u, target.Length());
  EXPECT_EQ(120u, target.Tell());
  StreamMemory small(4);
  small = original;
  EXPECT_EQ(Bytes(original), Bytes(small));
  // Assigning a stream to itself must not release or empty the buffer it is about to copy from.
  small = small;
  EXPECT_EQ(300u, small.Length());
}

TEST(StreamTest, SourceURLSetsTheMode)
{
  StreamMemory owned;
  owned.Write("abc");
  owned.SetSourceURL(URL("a.txt"));
  // The resulting mode depends on how the stream holds its bytes: an owned stream ends at 5, a
  // writable window at 4.
  EXPECT_EQ(5, owned.GetStreamMode());
  // A URL without a protocol counts as a file.
  EXPECT_EQ(String("file"), owned.GetSourceURL().GetProtocol());
  char buffer[4];
  StreamMemory window(static_cast<void*>(buffer), 4);
  window.SetSourceURL(URL("b.txt"));
  EXPECT_EQ(4, window.GetStreamMode());
  owned.Close();
  EXPECT_EQ(0, owned.GetStreamMode());
  // Closing keeps the bytes.
  EXPECT_EQ(3u, owned.Length());
}

TEST(StreamTest, LastReferenceClosesAndDeletes)
{
  bool closed = false, deleted = false;
  // Has to come from new, since removing the last reference deletes the stream. It starts with one
  // reference, so the first removal below takes the count from 2 to 1 and must do nothing else.
  TrackedStream* stream = new TrackedStream(closed, deleted);
  stream->AddReference();
  EXPECT_EQ(2, stream->GetReferenceCount());
  stream->RemoveReference();
  EXPECT_FALSE(closed);
  EXPECT_FALSE(deleted);
  stream->RemoveReference();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(deleted);
}

TEST(StreamTest, ListenersHearInAttachmentOrder)
{
  bool closed = false, deleted = false;
  TrackedStream* stream = new TrackedStream(closed, deleted);
  RecordingListener first, second;
  stream->AttachListener(&first);
  stream->AttachListener(&second);
  // Attaching a listener again is not ignored: it hears the opening twice. Detaching removes one
  // of the two entries, so it still hears the error once.
  stream->AttachListener(&first);
  stream->NotifyOpen();
  EXPECT_EQ((std::vector<std::string>{"open", "open"}), first.events);
  stream->DetachListener(&first);
  stream->NotifyError(Stream::StreamError(7));
  EXPECT_EQ((std::vector<std::string>{"open", "open", "error 7"}), first.events);
  EXPECT_EQ((std::vector<std::string>{"open", "error 7"}), second.events);
  stream->RemoveReference();
  EXPECT_TRUE(deleted);
}

TEST(StreamTest, ProtocolsAreAskedByPriority)
{
  std::vector<int> asked;
  int destroyed = 0;
  EXPECT_EQ(nullptr, StreamLocator::OpenStream(URL("test://h/f"), Stream::MODE_CLOSED, nullptr));

  StreamLocator::AddProtocol("first", 5, new RecordingProtocol("test", 1, asked, destroyed));
  StreamLocator::AddProtocol("second", 10, new RecordingProtocol("test", 2, asked, destroyed));
  StreamLocator::AddProtocol("third", 5, new RecordingProtocol("test", 3, asked, destroyed));
  StreamLocator::AddProtocol("other", 20, new RecordingProtocol("other", 4, asked, destroyed, true));
  EXPECT_EQ(nullptr, StreamLocator::OpenStream(URL("test://h/f"), Stream::MODE_CLOSED, nullptr));
  // Priority 10 is asked before 5, and of two equal priorities the one added later comes first, so
  // 3 precedes 1. Number 4 has the highest priority but serves another protocol and is never
  // asked.
  EXPECT_EQ((std::vector<int>{2, 3, 1}), asked);

  // The first protocol that opens a stream wins; the registered name plays no part.
  StreamLocator::AddProtocol("opener", 6, new RecordingProtocol("test", 5, asked, destroyed, true));
  StreamLocator::AddProtocol("late", 0, new RecordingProtocol("test", 6, asked, destroyed, true));
  asked.clear();
  Stream* stream = StreamLocator::OpenStream(URL("test://h/f.txt"), Stream::MODE_CLOSED, nullptr);
  ASSERT_NE(nullptr, stream);
  // The opener's priority 6 places it after 2 and before the two at 5. Once it delivers a stream
  // the search ends, so 3, 1 and 6 are not asked.
  EXPECT_EQ((std::vector<int>{2, 5}), asked);
  EXPECT_EQ(String("f"), stream->GetSourceURL().GetFileName());
  stream->RemoveReference();

  asked.clear();
  EXPECT_EQ(nullptr, StreamLocator::OpenStream(URL("none://h/f"), Stream::MODE_CLOSED, nullptr));
  EXPECT_TRUE(asked.empty());

  // The registered protocols outlast the test unless removed, and they refer to its local
  // variables. Removing one also deletes it, which brings the counter to 6.
  for (const char* name : {"first", "second", "third", "other", "opener", "late"})
    StreamLocator::RemoveProtocol(name);
  EXPECT_EQ(6, destroyed);
}

TEST(StreamTest, RemovingProtocolsByName)
{
  std::vector<int> asked;
  int destroyed = 0;
  StreamLocator::AddProtocol("a", 3, new RecordingProtocol("rm", 1, asked, destroyed));
  StreamLocator::AddProtocol("twice", 2, new RecordingProtocol("rm", 2, asked, destroyed));
  StreamLocator::AddProtocol("twice", 2, new RecordingProtocol("rm", 3, asked, destroyed));
  // Kept so that the same object can be offered a second time.
  RecordingProtocol* last = new RecordingProtocol("rm", 4, asked, destroyed);
  StreamLocator::AddProtocol("z", 1, last);
  // Registering the same object again would delete it twice later.
  StreamLocator::AddProtocol("again", 9, last);
  StreamLocator::AddProtocol("null", 9, nullptr);

  // Removes and deletes each protocol registered under the name, not just the first.
  StreamLocator::RemoveProtocol("twice");
  EXPECT_EQ(2, destroyed);
  StreamLocator::OpenStream(URL("rm://h/f"), Stream::MODE_CLOSED, nullptr);
  // Number 4 is still asked last, at its first priority 1; had the second registration at 9 been
  // accepted, it would come first.
  EXPECT_EQ((std::vector<int>{1, 4}), asked);

  StreamLocator::RemoveProtocol("z");
  // Exactly one more deletion, because the object was listed only once.
  EXPECT_EQ(3, destroyed);
  asked.clear();
  StreamLocator::OpenStream(URL("rm://h/f"), Stream::MODE_CLOSED, nullptr);
  EXPECT_EQ((std::vector<int>{1}), asked);
  // An unknown name is ignored and deletes nothing, as the final count shows.
  StreamLocator::RemoveProtocol("unknown");
  StreamLocator::RemoveProtocol("a");
  EXPECT_EQ(4, destroyed);
}
