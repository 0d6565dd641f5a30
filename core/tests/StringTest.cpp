// Strings and the string store: interning, hash chains, copy-on-write, free lists, formatting.
#include "ZEL/Core/String.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ZEL {
namespace Core {

// Reaches the store's unload step, which only the library itself calls.
class StringStorageShutdownTest {
public:
  static void Shutdown() { StringStorage::OnLibraryShutdown(); }
};

}
}

using ZEL::Core::String;
using ZEL::Core::StringNode;
using ZEL::Core::StringStorage;

namespace {

// The cast is unchecked, and the result is null for a string that has no node yet. A string gets
// its node when it is copied or compared with another String, so the tests do one of these before
// they read node fields.
StringNode* NodeOf(const String& s) {
  return static_cast<StringNode*>(s.GetNode());
}

// A private heap buffer holding the text, as strings hand to the store.
const char* HeapText(const std::string& text) {
  // One byte more than the text is reserved for the closing zero. The memory comes from malloc
  // because the store keeps buffers that are later released with free.
  char* buffer = static_cast<char*>(malloc(text.size() + 1));
  memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  return buffer;
}

// Runs body in a child process; true when the child ended normally with status 0.
template <typename Body>
bool RunInChild(Body body) {
  // The child works on its own copy of the string store, so a body can shut the store down without
  // harm to the tests that follow. Checks that fail inside the child are not seen by the parent's
  // test run, so a body has to report trouble by ending with a nonzero status. _exit skips the
  // exit handlers and static destructors inherited from the parent.
  pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}

TEST(StringTest, CopyingAnEmptyStringStoresNothing) {
  String a;
  String b(a);
  EXPECT_EQ(b.Length(), 0u);
  EXPECT_EQ(a.GetNode(), nullptr);
  EXPECT_EQ(b.GetNode(), nullptr);
  // This compares addresses, not characters: an empty string points at the store's shared constant
  // and owns no buffer.
  EXPECT_EQ(b.CString(), StringStorage::empty_string);
}

TEST(StringTest, CopiesShareOneNodeAndOneText) {
  String source("xyz-copies");
  String a(source);
  String b;
  b = source;
  ASSERT_NE(NodeOf(source), nullptr);
  EXPECT_EQ(NodeOf(a), NodeOf(source));
  EXPECT_EQ(NodeOf(b), NodeOf(source));
  // One reference each for source, a and b: the first copy puts the text in the store for two
  // owners, and the assignment adds the third.
  EXPECT_EQ(NodeOf(source)->count, 3);
  EXPECT_EQ(a.CString(), source.CString());
  EXPECT_EQ(b.CString(), source.CString());
}

TEST(StringTest, StoringAStoredTextReturnsTheExistingNode) {
  String stored("already-stored-text");
  String copy(stored);
  StringNode* node = NodeOf(stored);
  const char* buffer = HeapText("already-stored-text");
  // AddString takes over the buffer and changes the caller's pointer: afterwards it holds the
  // stored text's address, so the test must not free it. 19 is the length without the closing
  // zero.
  void* again = StringStorage::AddString(buffer, 19, 1);
  EXPECT_EQ(again, node);
  EXPECT_EQ(buffer, stored.CString());
  EXPECT_EQ(node->count, 3);
  // The reference gained through AddString belongs to no String, so it has to be given back by
  // hand. Without this the count would stay at 3 and the node would outlive both strings.
  StringStorage::RemoveReference(again);
  EXPECT_EQ(node->count, 2);
}

TEST(StringTest, TextsSharingTheirFirst32BytesShareAChainButNotANode) {
  const std::string prefix(32, 'p');
  // The texts are 40 and 41 characters long and agree in their first 40, so they differ just by
  // the final '9'. Equal hashes therefore put them in one chain, and the lookup has to compare
  // length and text to tell them apart.
  String forty(std::string(prefix + "12345678").c_str());
  String fortyOne(std::string(prefix + "123456789").c_str());
  String a(forty), b(fortyOne);
  ASSERT_NE(NodeOf(a), NodeOf(b));
  EXPECT_EQ(NodeOf(a)->hash, NodeOf(b)->hash);
  EXPECT_FALSE(a == b);

  // Fresh copies of each text find their own node.
  String forty2(std::string(prefix + "12345678").c_str());
  String fortyOne2(std::string(prefix + "123456789").c_str());
  // Comparing two Strings puts an operand that has no node into the store. That is why forty2 and
  // fortyOne2, which are not copied, have nodes to check after these two lines.
  EXPECT_TRUE(forty2 == a);
  EXPECT_TRUE(fortyOne2 == b);
  EXPECT_EQ(NodeOf(forty2), NodeOf(a));
  EXPECT_EQ(NodeOf(fortyOne2), NodeOf(b));
}

TEST(StringTest, UnlinkingKeepsTheRestOfAChainReachable) {
  const std::string prefix(32, 'q');
  // The originals live on the heap so that the test decides when each one drops its reference. A
  // node is unlinked when both the original and its copy are gone.
  String* first = new String((prefix + "A").c_str());
  String* second = new String((prefix + "B").c_str());
  String* third = new String((prefix + "C").c_str());
  // The order of these copies sets the chain: A starts it, B goes in after A, then C goes in
  // between them.
  String a(*first), b(*second), c(*third);
  // A new node goes second: the chain is A, C, B.
  ASSERT_EQ(NodeOf(a)->previous, nullptr);
  ASSERT_EQ(NodeOf(a)->next, NodeOf(c));
  ASSERT_EQ(NodeOf(c)->next, NodeOf(b));

  StringNode* nodeB = NodeOf(b);
  StringNode* nodeC = NodeOf(c);
  delete first;
  // The count went from 2 to 1 with the delete and reaches 0 here, which unlinks the head of the
  // chain. C must take over as head, or the lookups of B and C below would start from a released
  // node.
  a.Clear();
  // The map entry moved to the former second node.
  EXPECT_EQ(nodeC->previous, nullptr);
  EXPECT_TRUE(String((prefix + "B").c_str()) == b);
  EXPECT_TRUE(String((prefix + "C").c_str()) == c);

  // Removing the last node leaves the first reachable.
  delete second;
  b.Clear();
  EXPECT_EQ(nodeC->next, nullptr);
  // The probe is a named string because its node is read after the comparison has looked it up.
  String probe((prefix + "C").c_str());
  EXPECT_TRUE(probe == c);
  EXPECT_EQ(NodeOf(probe), nodeC);
  (void)nodeB;
  delete third;
}

TEST(StringTest, TextsWithZeroBytesMatchOnlyTheirOwnLength) {
  const char ab0c[] = {'a', 'b', 0, 'c'};
  const char ab0d[] = {'a', 'b', 0, 'd'};
  const char ab0[] = {'a', 'b', 0};
  // The constructor with two pointers takes begin and end, so zero bytes count as text: x and y
  // have length 4 and z has 3. The plain C text w ends at its zero and has length 2.
  String x(ab0c, ab0c + 4), y(ab0d, ab0d + 4), z(ab0, ab0 + 3), w("ab");
  String xs(x), ys(y), zs(z), ws(w);
  EXPECT_FALSE(x == y);
  EXPECT_FALSE(z == w);
  EXPECT_FALSE(x == z);
  EXPECT_NE(NodeOf(xs), NodeOf(ys));
  EXPECT_NE(NodeOf(zs), NodeOf(ws));
  EXPECT_TRUE(String(ab0c, ab0c + 4) == x);
  EXPECT_EQ(x.Length(), 4u);
  // A comparison that stopped at the first zero would find "ab" in both. The lengths, 4 against 2,
  // have to decide.
  EXPECT_FALSE(x == "ab");
  EXPECT_TRUE(w == "ab");
}

TEST(StringTest, WritingASharedStringGivesItAPrivateCopy) {
  String a("shared-text");
  String b(a), c(a);
  StringNode* node = NodeOf(a);
  ASSERT_EQ(node->count, 3);
  // Append would change the text under a and c, so b first leaves the node, whose count falls from
  // 3 to 2. Its new private text is not in the store, hence the null node.
  b.Append("!", 1);
  EXPECT_EQ(b.GetNode(), nullptr);
  EXPECT_STREQ(b.CString(), "shared-text!");
  EXPECT_STREQ(a.CString(), "shared-text");
  EXPECT_STREQ(c.CString(), "shared-text");
  EXPECT_EQ(node->count, 2);
  // Seven characters, "shared-", go away. The node is left with a as its one owner.
  c.Erase(0, 7);
  EXPECT_STREQ(c.CString(), "text");
  EXPECT_EQ(node->count, 1);
}

TEST(StringTest, AssigningAStringToItselfKeepsIt) {
  String s("self");
  s.Append("ish", 3);  // private, count 0 in the store
  const String& same = s;
  // Assignment stores a private text first. With source and target the same object, the count must
  // end at 1: a second reference would have no owner to release it.
  s = same;
  EXPECT_STREQ(s.CString(), "selfish");
  EXPECT_EQ(NodeOf(s)->count, 1);
  s = same;
  EXPECT_EQ(NodeOf(s)->count, 1);
  // The source points into the stored buffer that s itself keeps alive, with a count of 1. The new
  // text has to be copied before the old reference is dropped, or it would be read from released
  // memory.
  s = s.CString() + 4;  // a C text inside its own buffer
  EXPECT_STREQ(s.CString(), "ish");
}

TEST(StringTest, SizeClasses) {
  // Each pair is a length and its buffer size in bytes. The size is larger than the length, which
  // leaves room for the closing zero: 15 fits 16, but 16 needs 32. Sizes double up to 256, then
  // 256 gives 384, and from 1024 on the pairs step by 1024.
  const unsigned int cases[][2] = {{0, 16},    {15, 16},   {16, 32},   {17, 32},   {31, 32},
                                   {32, 64},   {33, 64},   {63, 64},   {64, 128},  {127, 128},
                                   {128, 256}, {255, 256}, {256, 384}, {383, 384}, {1000, 1024},
                                   {1023, 1024}, {1024, 2048}, {2048, 3072}};
  for (const auto& c : cases)
    EXPECT_EQ(StringStorage::SizeClass(c[0]), c[1]) << c[0];
}

TEST(StringTest, PrivateBufferGrowsOnlyAcrossItsClass) {
  String s("fifteen-chars!!");
  ASSERT_EQ(s.Length(), 15u);
  const char* buffer = s.CString();
  for (int i = 0; i < 15; ++i)
    s.Append('x');
  EXPECT_EQ(s.Length(), 30u);
  EXPECT_EQ(s.CString(), buffer);  // C(16) = 32 bytes hold 30 characters and the zero
}

TEST(StringTest, FreeListsRecycleFirstInFirstOutAndHoldAtMost128) {
  // Buffers left in the lists by earlier tests would be handed out first and upset the order
  // checked here.
  StringStorage::ClearPools();
  std::vector<char*> released;
  // The bound is inclusive, so one buffer more than the list can hold is released.
  for (unsigned int i = 0; i <= StringStorage::MAX_POOLED_BUFFERS; ++i) {
    char* buffer = static_cast<char*>(malloc(16));
    released.push_back(buffer);
    // The length passed must fall in the class the buffer was allocated for, since the list later
    // hands it out as a full buffer of that class. 10 falls in class 16, as do the 5 and 3 used
    // below.
    StringStorage::ReleaseString(buffer, 10);  // class 16
  }
  std::vector<char*> taken;
  for (unsigned int i = 0; i < StringStorage::MAX_POOLED_BUFFERS; ++i)
    taken.push_back(StringStorage::ReallocString(nullptr, 0, 5, 1));
  for (unsigned int i = 0; i < StringStorage::MAX_POOLED_BUFFERS; ++i)
    EXPECT_EQ(taken[i], released[i]) << i;
  // The 129th went back to the C allocator: the list is empty now.
  char* extra = static_cast<char*>(malloc(16));
  StringStorage::ReleaseString(extra, 3);
  char* next = StringStorage::ReallocString(nullptr, 0, 5, 1);
  // Had the list kept the surplus buffer, that one would come out first, being older than extra.
  EXPECT_EQ(next, extra);
  taken.push_back(next);
  for (char* buffer : taken)
    free(buffer);

  // The four lists are separate: a class-64 release is not handed out for class 16.
  char* big = static_cast<char*>(malloc(64));
  StringStorage::ReleaseString(big, 40);
  char* small = StringStorage::ReallocString(nullptr, 0, 5, 1);
  EXPECT_NE(small, big);
  char* fit = StringStorage::ReallocString(nullptr, 0, 40, 1);
  EXPECT_EQ(fit, big);
  free(small);
  free(fit);
  StringStorage::ClearPools();
}

TEST(StringTest, ReallocKeepsTheCharactersWhenTakingFromAList) {
  StringStorage::ClearPools();
  char* pooled = static_cast<char*>(malloc(64));
  StringStorage::ReleaseString(pooled, 40);
  String s("0123456789abcdef");  // 16 characters, a 32-byte buffer
  // 16 and 26 characters make 42, which outgrows 32 bytes and falls in class 64, where the pooled
  // buffer waits. Since the buffer is taken from a list rather than resized, the first 16
  // characters have to be carried over.
  s.Append("0123456789abcdef0123456789", 26);
  EXPECT_EQ(s.CString(), pooled);
  EXPECT_STREQ(s.CString(), "0123456789abcdef0123456789abcdef0123456789");
}

TEST(StringTest, FormatStringAtItsLimits) {
  for (unsigned int max : {32u, 1023u, 1024u, 2046u, 2048u}) {
    String s;
    const std::string fits(max, 'f');
    // A text of exactly max characters fits, and the result is its length. One character more
    // gives a negative result, yet the first max characters are kept and replace the earlier text.
    EXPECT_EQ(s.FormatString(max, "%s", fits.c_str()), (int)max) << max;
    EXPECT_EQ(s.Length(), max);
    const std::string over(max + 1, 'o');
    EXPECT_LT(s.FormatString(max, "%s", over.c_str()), 0) << max;
    EXPECT_EQ(s.Length(), max);
    EXPECT_EQ(std::string(s.CString()), over.substr(0, max));
    String shortText(max, "%d-%s", 42, "x");
    EXPECT_STREQ(shortText.CString(), "42-x");
  }
}

TEST(StringTest, FormatStringWithAHugeMaximumIsCapped) {
  String s;
  // One more byte for the closing zero would wrap this maximum to 0 in 32 bits, so it has to be
  // limited before the size is worked out.
  EXPECT_EQ(s.FormatString(0xFFFFFFFFu, "%s %d", "big", 7), 5);
  EXPECT_STREQ(s.CString(), "big 7");
  EXPECT_EQ(s.FormatString(0, "%s", "cut"), -1);
  EXPECT_EQ(s.Length(), 0u);
}

namespace {
// The exported function takes a va_list, which has to be started in a function with variable
// arguments.
int FormatThroughTheExport(String& target, int maxSize, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = ZEL::Core::ZELStringFormatString(target, maxSize, format, args);
  va_end(args);
  return result;
}
}

TEST(StringTest, ExportedFormatAtTheIntLimit) {
  // The exported step takes an int maximum directly: INT_MAX must neither overflow the size
  // arithmetic nor overrun the shared buffer (the sanitizer run watches the writes).
  const std::string long2000(2000, 'x');
  // The length is also the number of leading characters of text that must survive: 2000 characters
  // with a maximum of 1023 give -1 and keep 1023, and a negative maximum keeps none.
  struct Case {
    int maxSize;
    std::string text;
    int result;
    size_t length;
  };
  const Case cases[] = {
      {INT_MAX, "small", 5, 5},
      {INT_MAX, long2000, 2000, 2000},
      {INT_MAX - 1, long2000, 2000, 2000},
      {1024, long2000, -1, 1024},
      {1023, long2000, -1, 1023},
      {-5, "cut", -1, 0},
  };
  for (const Case& c : cases) {
    // The earlier text shows whether formatting replaces the contents, also when the result is
    // empty.
    String s("previous");
    EXPECT_EQ(FormatThroughTheExport(s, c.maxSize, "%s", c.text.c_str()), c.result) << c.maxSize;
    EXPECT_EQ(s.Length(), c.length) << c.maxSize;
    EXPECT_EQ(std::string(s.CString()), c.text.substr(0, c.length)) << c.maxSize;
  }
}

TEST(StringTest, OrderIsLexicographicOnSignedCharacters) {
  EXPECT_TRUE(String("ab") < String("abc"));
  EXPECT_FALSE(String("abc") < String("ab"));
  EXPECT_TRUE(String("B") < "a");
  EXPECT_FALSE(String("a") < "a");
  // 0xE9 is -23 as a signed character and so sorts before 'a', which is 97. Compared as unsigned
  // it would be 233 and sort after.
  EXPECT_TRUE(String("\xE9") < "a");  // negative as a signed character
}

TEST(StringTest, RFind) {
  String s("abcabc");
  // The position is the limit where a match must end, not where it starts. The second "abc" covers
  // 3 to 6, so position 6 finds it at 3, while 5 falls back to the one at 0. A position past the
  // end counts as the end.
  struct Case {
    const char* text;
    unsigned int position;
    int expected;
  } cases[] = {{"abc", String::NO_LIMIT, 3}, {"abc", 5, 0},  {"abc", 6, 3}, {"c", 3, 2},
               {"abc", 2, -1},               {"abcabcd", 100, -1}, {"x", 6, -1}, {"abc", 0, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(s.RFind(c.text, (unsigned int)strlen(c.text), c.position), c.expected)
        << c.text << " " << c.position;
  EXPECT_EQ(String().RFind("a", 1, 0), -1);
}

TEST(StringTest, SubstringEraseResize) {
  String s("hello world");
  EXPECT_STREQ(s.Substring(6).CString(), "world");
  EXPECT_STREQ(s.Substring(6, 100).CString(), "world");
  EXPECT_STREQ(s.Substring(0, 5).CString(), "hello");
  // A start at the length, 11, or beyond it gives an empty string and is no error.
  EXPECT_TRUE(s.Substring(11).Empty());
  EXPECT_TRUE(s.Substring(50, 2).Empty());

  // The copy shares its node with s, so each edit of e must leave s as it was, which the check on
  // "hello world" below confirms.
  String e(s);
  e.Erase(5, 1);
  EXPECT_STREQ(e.CString(), "helloworld");
  e.Erase(20, 1);
  EXPECT_STREQ(e.CString(), "helloworld");
  e.Erase(5);
  EXPECT_STREQ(e.CString(), "hello");
  e.Erase(1, 100);
  EXPECT_STREQ(e.CString(), "h");
  // Removing the last character returns the string to the shared empty constant instead of keeping
  // a buffer with no text.
  e.Erase(0, 1);
  EXPECT_EQ(e.CString(), StringStorage::empty_string);
  EXPECT_STREQ(s.CString(), "hello world");

  String r("abc");
  r.Resize(2);
  EXPECT_STREQ(r.CString(), "ab");
  r.Resize(0);
  EXPECT_EQ(r.CString(), StringStorage::empty_string);
}

TEST(StringTest, AppendAndConcatenation) {
  String s("ab");
  // A zero character is ignored; it would otherwise count in the length while C functions stopped
  // before it.
  s.Append('\0');
  EXPECT_EQ(s.Length(), 2u);
  s.Append('c');
  // Source and target are one object, so the amount to copy has to be the length before the
  // append, 3.
  s.Append(s);
  EXPECT_STREQ(s.CString(), "abcabc");
  // The last argument limits how much is taken: one character of the three.
  s.Append("xyz", 3, 1);
  EXPECT_STREQ(s.CString(), "abcabcx");
  EXPECT_STREQ(("pre-" + String("fix")).CString(), "pre-fix");
  EXPECT_STREQ((String("a") + "b" + String("c")).CString(), "abc");
  String limited("abcdef", 3);
  EXPECT_STREQ(limited.CString(), "abc");
}

TEST(StringTest, EqualityWithCText) {
  String s("text");
  EXPECT_TRUE(s == "text");
  EXPECT_FALSE(s == "tex");
  EXPECT_FALSE(s == "texts");
  EXPECT_EQ(s.GetNode(), nullptr);  // comparing with a C text leaves the store alone
  EXPECT_TRUE(String() == String());
  EXPECT_FALSE(String() == String("x"));
}

TEST(StringTest, HashFunctorHashesTheWholeText) {
  // The same value that FNVHash gives for "int" in the string utilities tests, so the functor and
  // that function must change together.
  EXPECT_EQ(std::hash<String>()(String("int")), 0x7103F94Bu);
}

TEST(StringTest, StringsReleasedAfterShutdownGoBackToTheAllocator) {
  // The exit status tells the stages apart: 1 for the state right after shutdown, 2 for the new
  // store.
  EXPECT_TRUE(RunInChild([] {
    String shared("shared-after-shutdown");
    String copy(shared);
    String unshared("private");
    unshared.Append('!');
    // Shutdown detaches nodes that are still in use but does not free them: stored is cleared and
    // the count of 2 stays, so the strings can release them later.
    ZEL::Core::StringStorageShutdownTest::Shutdown();
    StringNode* node = NodeOf(shared);
    if (node->stored || node->count != 2)
      _exit(1);
    copy.Clear();
    shared.Clear();  // frees the node and its text with no store to unlink from
    unshared.Clear();
    // A new store is made on demand and works as before.
    String again("shared-after-shutdown");
    // This copy is what puts the text into the new store. A null previous shows the node heads its
    // own chain.
    String again2(again);
    if (NodeOf(again)->count != 2 || NodeOf(again)->previous)
      _exit(2);
  }));
}
