// String utilities: option scanning, hashing, encodings, digests, splitting and trimming.
#include "ZEL/Core/StringUtilities.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace ZEL::Core;

namespace {

typedef StringUtilities SU;

// An argument vector that owns its texts.
class Arguments {
public:
  // The pointers are taken after the texts have reached their final place, and they point into
  // those texts' own buffers. Changing the texts, or copying the object, would leave pointers to
  // the wrong memory. The null at the end follows the form of main's argument vector and is not
  // part of Count.
  explicit Arguments(std::vector<std::string> words) : texts(std::move(words)) {
    for (std::string& t : texts)
      pointers.push_back(&t[0]);
    pointers.push_back(nullptr);
  }
  int Count() const { return (int)texts.size(); }
  char** Vector() { return pointers.data(); }

private:
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

std::vector<std::string> Expand(const char* text, char delimiter = ',') {
  std::vector<String> pieces;
  SU::ExpandString(pieces, text, delimiter);
  std::vector<std::string> result;
  for (const String& p : pieces)
    result.push_back(p.CString());
  return result;
}

// Passing begin and end keeps zero bytes in the text, which a C text would be cut at.
String Bytes(std::initializer_list<unsigned char> bytes) {
  std::string s(bytes.begin(), bytes.end());
  return String(s.data(), s.data() + s.size());
}

// The output is returned on failure too, so a test can see what was written before the bad byte.
std::vector<unsigned short> ToUCS2(const String& in, bool* ok) {
  std::vector<unsigned short> out;
  *ok = SU::UTF8toUCS2(in, out);
  return out;
}

}

TEST(StringUtilitiesTest, GetOptScansOptionsAndArguments) {
  Arguments args({"prog", "-a", "-bvalue", "-b", "next", "file"});
  SU::ArgumentState state;
  // The colon in "ab:" says that b takes an argument. It may be attached, as in "-bvalue", or be
  // the next word, as in "-b next".
  EXPECT_EQ(SU::GetOpt(args.Count(), args.Vector(), "ab:", state), 'a');
  EXPECT_EQ(SU::GetOpt(args.Count(), args.Vector(), "ab:", state), 'b');
  EXPECT_STREQ(state.argument, "value");
  EXPECT_EQ(SU::GetOpt(args.Count(), args.Vector(), "ab:", state), 'b');
  EXPECT_STREQ(state.argument, "next");
  EXPECT_EQ(SU::GetOpt(args.Count(), args.Vector(), "ab:", state), -1);
  // The scan stops at "file", word 5, the first that is no option. Further calls return -1 and
  // leave the index there.
  EXPECT_EQ(state.index, 5);
  EXPECT_EQ(SU::GetOpt(args.Count(), args.Vector(), "ab:", state), -1);
  EXPECT_EQ(state.index, 5);
}

TEST(StringUtilitiesTest, GetOptGroupedLettersAndEndMarker) {
  Arguments grouped({"prog", "-ab"});
  SU::ArgumentState state;
  EXPECT_EQ(SU::GetOpt(grouped.Count(), grouped.Vector(), "ab", state), 'a');
  // Letters grouped in one word come out one per call, so the state has to remember the place
  // inside "-ab" between calls.
  EXPECT_EQ(SU::GetOpt(grouped.Count(), grouped.Vector(), "ab", state), 'b');
  EXPECT_EQ(SU::GetOpt(grouped.Count(), grouped.Vector(), "ab", state), -1);

  Arguments marker({"prog", "--", "-a"});
  SU::ArgumentState markerState;
  EXPECT_EQ(SU::GetOpt(marker.Count(), marker.Vector(), "a", markerState), -1);
  // The end marker is consumed, so the index points at "-a", which now counts as a plain argument.
  EXPECT_EQ(markerState.index, 2);

  Arguments dash({"prog", "-", "-a"});
  SU::ArgumentState dashState;
  EXPECT_EQ(SU::GetOpt(dash.Count(), dash.Vector(), "a", dashState), -1);
  // A single dash is an argument itself: the scan ends without consuming it, and the index stays
  // on it.
  EXPECT_EQ(dashState.index, 1);
}

TEST(StringUtilitiesTest, GetOptErrors) {
  Arguments illegal({"prog", "-x"});
  SU::ArgumentState state;
  // Capturing has to start before the call, because the message is written while the scan runs.
  // Its prefix is the first word of the vector.
  testing::internal::CaptureStderr();
  EXPECT_EQ(SU::GetOpt(illegal.Count(), illegal.Vector(), "a", state), '?');
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "prog: illegal option -- x\n");
  EXPECT_EQ(state.option, 'x');

  // A new state is needed because the first one has already moved past "-x".
  SU::ArgumentState quiet;
  quiet.printErrors = false;
  testing::internal::CaptureStderr();
  EXPECT_EQ(SU::GetOpt(illegal.Count(), illegal.Vector(), "a", quiet), '?');
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  Arguments missing({"prog", "-b"});
  SU::ArgumentState missingState;
  testing::internal::CaptureStderr();
  // The vector ends where the argument of b should be. The result is '?', as for an unknown
  // letter, and just the message tells the two apart.
  EXPECT_EQ(SU::GetOpt(missing.Count(), missing.Vector(), "b:", missingState), '?');
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "prog: option requires an argument -- b\n");
}

TEST(StringUtilitiesTest, GetOptStateDoesNotOutliveItsArguments) {
  SU::ArgumentState first;
  {
    Arguments args({"prog", "-ab"});
    // One letter of "-ab" is still pending when the vector is destroyed, so first must not be used
    // again.
    EXPECT_EQ(SU::GetOpt(args.Count(), args.Vector(), "ab", first), 'a');
    // The scan stops here, inside "-ab"; the vector goes away.
  }
  Arguments other({"tool", "-b"});
  SU::ArgumentState second;
  // The scan position lives in the state object. If it were shared between scans, this call would
  // go on inside the destroyed "-ab" instead of starting with "-b".
  EXPECT_EQ(SU::GetOpt(other.Count(), other.Vector(), "ab", second), 'b');
  EXPECT_EQ(SU::GetOpt(other.Count(), other.Vector(), "ab", second), -1);
}

TEST(StringUtilitiesTest, FNVHash) {
  // A length of -1 means up to the closing zero. An explicit length stops earlier, so "intx" with
  // 3 hashes like "int".
  EXPECT_EQ(SU::FNVHash("int", -1), 0x7103F94Bu);
  EXPECT_EQ(SU::FNVHash("int", 3), 0x7103F94Bu);
  EXPECT_EQ(SU::FNVHash("", -1), 0u);
  EXPECT_EQ(SU::FNVHash("intx", 3), 0x7103F94Bu);
}

TEST(StringUtilitiesTest, URLEncodeAndDecode) {
  String out("pre:");
  // The encoded text is added to what the string already holds. A space becomes '+', and '&'
  // becomes its two hex digits after a percent sign.
  EXPECT_TRUE(SU::URLEncode("a b&c", 5, out));
  EXPECT_STREQ(out.CString(), "pre:a+b%26c");
  String high;
  // The explicit length lets the zero byte through as %00. Dash, dot and underscore stay as they
  // are, but the tilde is encoded.
  const char bytes[] = {(char)0xE9, 0, '-', '.', '_', '~'};
  SU::URLEncode(bytes, 6, high);
  EXPECT_STREQ(high.CString(), "%E9%00-._%7E");

  // An incomplete or malformed escape is copied unchanged and is no failure. Hex digits count in
  // either case, so %4a and %4A both give 0x4A, 'J'.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a+b%26c", "a b&c"}, {"100%", "100%"}, {"%4", "%4"}, {"%zz1", "%zz1"}, {"%4a%4A", "JJ"}};
  for (const auto& c : cases) {
    char buffer[32] = {0};
    // The odd start value shows whether the count is really set by the call.
    unsigned int written = 99;
    EXPECT_TRUE(SU::URLDecode(c.in, buffer, sizeof(buffer) - 1, written));
    EXPECT_STREQ(buffer, c.out) << c.in;
    EXPECT_EQ(written, strlen(c.out));
  }
  // The third byte is a guard: with a size of 2 the decoder writes two characters and no closing
  // zero after them.
  char small[3] = {0, 0, 'z'};
  unsigned int written = 0;
  SU::URLDecode("abcdef", small, 2, written);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(small[2], 'z');
}

TEST(StringUtilitiesTest, Base64) {
  // Three bytes give four characters. One left-over byte gives two characters and "==", two give
  // three characters and "=".
  const struct {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    // Unlike URLEncode, this encoder replaces the earlier text, also when the input is empty.
    String out("replaced");
    EXPECT_TRUE(SU::Base64Encode(c.plain, (unsigned int)strlen(c.plain), out));
    EXPECT_STREQ(out.CString(), c.encoded);
    // The decoder refuses an empty text, as the list of bad inputs below shows, so this case
    // cannot make the round trip.
    if (!*c.plain)
      continue;
    char buffer[16] = {0};
    unsigned int written = 0;
    EXPECT_TRUE(SU::Base64Decode(c.encoded, buffer, sizeof(buffer), written)) << c.encoded;
    EXPECT_EQ(std::string(buffer, written), c.plain);
  }
  char buffer[8] = {0};
  EXPECT_TRUE(SU::Base64Decode("YWI=", buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "ab");
  EXPECT_TRUE(SU::Base64Decode("+ YWJj", buffer, sizeof(buffer)));
  EXPECT_TRUE(SU::Base64Decode("YWJj\r\n", buffer, sizeof(buffer)));
  // Missing padding is refused, as are a space or line break inside the text and a leading
  // carriage return. A line break at the very end is accepted above.
  for (const char* bad : {"YWI", "", "\rYWJj", "YW J", "YWJj\nYWJj", "Y!Jj"})
    EXPECT_FALSE(SU::Base64Decode(bad, buffer, sizeof(buffer))) << bad;
  EXPECT_FALSE(SU::Base64Decode("YWJj", buffer, 1));
  // Without a size there is no bound: refused.
  EXPECT_FALSE(SU::Base64Decode("YWJj", buffer, 0));
  // A zero byte and bytes with the high bit set show that the result must be read by its count,
  // not as a C text. The output size of exactly 3 is enough, with no room needed for a closing
  // zero.
  const unsigned char all[3] = {0xFF, 0x00, 0x80};
  String encoded;
  SU::Base64Encode((const char*)all, 3, encoded);
  unsigned char decoded[3] = {0};
  unsigned int written = 0;
  EXPECT_TRUE(SU::Base64Decode(encoded, (char*)decoded, 3, written));
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(decoded[0], 0xFF);
  EXPECT_EQ(decoded[2], 0x80);
}

TEST(StringUtilitiesTest, UTF8toUCS2) {
  bool ok = false;
  // The byte order mark EF BB BF is dropped, and a zero unit closes the output.
  EXPECT_EQ(ToUCS2(Bytes({0xEF, 0xBB, 0xBF, 0x41}), &ok), std::vector<unsigned short>({0x41, 0}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(ToUCS2(Bytes({0xC3, 0xA9}), &ok), std::vector<unsigned short>({0xE9, 0}));
  EXPECT_TRUE(ok);
  // The payload bits are 2, 2 and 0x2C: 0x2000 + 0x80 + 0x2C = 0x20AC.
  EXPECT_EQ(ToUCS2(Bytes({0xE2, 0x82, 0xAC}), &ok), std::vector<unsigned short>({0x20AC, 0}));
  EXPECT_TRUE(ok);
  // A valid character beyond 16 bits does not fit one unit. It is left out without failure, so
  // just the closing zero remains.
  EXPECT_EQ(ToUCS2(Bytes({0xF0, 0x9F, 0x98, 0x80}), &ok), std::vector<unsigned short>({0}));
  EXPECT_TRUE(ok);
  // An empty text gives an empty vector, without even the closing zero, so callers cannot count on
  // a last element.
  EXPECT_TRUE(ToUCS2(String(), &ok).empty());
  EXPECT_TRUE(ok);

  // An overlong form spends more bytes than the value needs: C1 BF would be 0x7F, which fits one
  // byte, and E0 9F BF would be 0x7FF, which fits two. ED A0 80 would be the surrogate 0xD800, and
  // F4 90 80 80 would be 0x110000.
  const std::vector<String> invalid = {
      Bytes({0xC3}),                    // cut short
      Bytes({0x80}),                    // continuation as lead
      Bytes({0xC3, 0x41}),              // missing continuation
      Bytes({0xC0, 0x80}),              // overlong NUL
      Bytes({0xC1, 0xBF}),              // overlong
      Bytes({0xE0, 0x80, 0x80}),        // overlong NUL in three bytes
      Bytes({0xE0, 0x9F, 0xBF}),        // overlong
      Bytes({0xF0, 0x8F, 0xBF, 0xBF}),  // overlong
      Bytes({0xED, 0xA0, 0x80}),        // surrogate
      Bytes({0xF4, 0x90, 0x80, 0x80}),  // beyond U+10FFFF
      Bytes({0xF5, 0x80, 0x80, 0x80}),
      Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}),        // five bytes
      Bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}),  // six bytes
      Bytes({0xFE}), Bytes({0xFF})};
  for (size_t i = 0; i < invalid.size(); ++i) {
    std::vector<unsigned short> out = ToUCS2(invalid[i], &ok);
    EXPECT_FALSE(ok) << i;
    EXPECT_TRUE(out.empty()) << i;
  }
  // Units decoded before the error stay in the output, but the closing zero is missing.
  std::vector<unsigned short> partial = ToUCS2(Bytes({0x41, 0xC3}), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(partial, std::vector<unsigned short>({0x41}));
}

TEST(StringUtilitiesTest, UCS2toUTF8) {
  String out;
  // The mark 0xFEFF is dropped even in the middle of the text, and the final zero unit adds no
  // byte. The comparison below would notice either one.
  EXPECT_TRUE(SU::UCS2toUTF8(std::vector<unsigned short>({0x41, 0xE9, 0x20AC, 0xFEFF, 0}), out));
  EXPECT_TRUE(out == Bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
  String bad("x");
  // A surrogate unit stops the conversion: 'B' has already been added after the "x", and 'C' is
  // not reached.
  const unsigned short units[] = {0x42, 0xD800, 0x43};
  EXPECT_FALSE(SU::UCS2toUTF8(units, 3, bad));
  EXPECT_STREQ(bad.CString(), "xB");
}

TEST(StringUtilitiesTest, MD5Hash) {
  EXPECT_STREQ(SU::MD5Hash("", -1).CString(), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_STREQ(SU::MD5Hash("abc").CString(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_STREQ(SU::MD5Hash("The quick brown fox jumps over the lazy dog").CString(),
               "9e107d9d372bb6826bd81d3542a419d6");
  // 80 characters exceed one 64-byte MD5 block, so the digest has to carry its state into a second
  // one.
  const std::string digits =
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  EXPECT_STREQ(SU::MD5Hash(digits.c_str(), (int)digits.size()).CString(),
               "57edf4a22be3c955ac49da2e2107b67a");
  EXPECT_STREQ(SU::MD5Hash("abcdef", 3).CString(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(StringUtilitiesTest, ExpandString) {
  // Blanks around a piece are trimmed, those inside it stay. A delimiter at the end opens no
  // further piece, so "," gives one empty piece. Quotes around a whole piece are removed and
  // protect the delimiter, while an escaped quote keeps its backslash. In "'a' b" the opening
  // quote goes, but the second one stays because text follows it.
  const std::map<std::string, std::vector<std::string>> cases = {
      {"a, b ,c", {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a,b,", {"a", "b"}},
      {"", {}},
      {" 'x, y' , z", {"x, y", "z"}},
      {"\"q\\\"r\",s", {"q\\\"r", "s"}},
      {"'a' b,c", {"a' b", "c"}},
      {"  inner  space  ", {"inner  space"}},
      {",", {""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Expand(c.first.c_str()), c.second) << c.first;
  std::vector<String> appended(1, String("kept"));
  // New pieces go after the elements already in the vector, so a caller who wants just these has
  // to clear it first.
  SU::ExpandString(appended, "1.2", '.');
  ASSERT_EQ(appended.size(), 3u);
  EXPECT_STREQ(appended[0].CString(), "kept");
}

TEST(StringUtilitiesTest, JoinString) {
  String out("<");
  // The joined text is added after the "<", with delimiters between the pieces and none at the
  // end.
  SU::JoinString(out, {String("a"), String("b"), String("c")}, ',');
  EXPECT_STREQ(out.CString(), "<a,b,c");
  String none;
  SU::JoinString(none, {}, ',');
  EXPECT_TRUE(none.Empty());
  String glued;
  // A zero delimiter adds nothing, in line with String::Append, which ignores a zero character.
  SU::JoinString(glued, {String("a"), String("b")}, '\0');
  EXPECT_STREQ(glued.CString(), "ab");
}

TEST(StringUtilitiesTest, StripWhitespace) {
  EXPECT_STREQ(SU::StripWhitespace(" \t\r\n a b \n").CString(), "a b");
  EXPECT_TRUE(SU::StripWhitespace(" \t\r\n").Empty());
  EXPECT_STREQ(SU::StripWhitespace("x").CString(), "x");
}

TEST(StringUtilitiesTest, StringComparei) {
  SU::StringComparei less;
  // By plain character codes 'B', 66, would sort before 'a', 97. Folding the case turns the order
  // round.
  EXPECT_TRUE(less("apple", "Banana"));
  // Neither text is less than the other, so an ordered container using this comparison treats them
  // as the same key.
  EXPECT_FALSE(less("A", "a"));
  EXPECT_FALSE(less("a", "A"));
  EXPECT_TRUE(less("a", "AB"));
}
