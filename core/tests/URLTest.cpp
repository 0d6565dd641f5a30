// Tests of URL parsing, rebuilding and the parts' setters.
#include "ZEL/Core/URL.h"

#include "RecordingLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZEL::Core;
using testing::HasSubstr;
using testing::Not;

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with its own log,
// which must exist before the first parse that may warn.
class URLTest : public testing::Test {
protected:
  RecordingLog log;
};

// Converting to std::string makes EXPECT_EQ compare characters against the literals; two plain
// char pointers would be compared by address. Passing the length keeps the whole text even if it
// holds a zero byte.
std::string Text(const String& s)
{
  return std::string(s.CString(), s.Length());
}

// One row of the parse table. The parts are expected as they stand right after parsing, and for
// malformed text they show how far parsing got before it stopped.
struct ParseCase {
  const char* text;
  bool valid;
  const char* protocol;
  const char* login;
  const char* password;
  const char* host;
  // 0 when the text has no "://" or parsing fails, -1 when "://" is present but no port is given.
  // Neither value is written on a rebuild.
  int port;
  const char* path;
  const char* fileName;
  const char* extension;
  const char* query;
  const char* text_after_parse;  // GetURL right after SetURL
  const char* rebuilt;           // GetURL after a part was set again
};

// Rebuilding normalises the text: parameters come out sorted by key, so "b=2&a=1" becomes
// "a=1&b=2", and a host without a path gains a "/". The stored path has no leading "/", so its
// first directory never collapses: "a/b/c/../../../../" loses "c/../", then "b/../", and stays at
// "a/../../". A file name splits at its last dot, so a final ".." becomes the name "." with an
// empty extension, and the rebuilt text ends in a single dot.
const ParseCase PARSE_CASES[] = {
  {"res://host:8080/dir/sub/file.txt?b=2&a=1", true, "res", "", "", "host", 8080, "dir/sub/", "file", "txt",
   "a=1&b=2", "res://host:8080/dir/sub/file.txt?b=2&a=1", "res://host:8080/dir/sub/file.txt?a=1&b=2"},
  {"data/maps/arena.map", true, "file", "", "", "", 0, "data/maps/", "arena", "map", "", "data/maps/arena.map",
   "file:///data/maps/arena.map"},
  {"res://host", true, "res", "", "", "host", -1, "", "", "", "", "res://host", "res://host/"},
  {"res://host/a:1/b", true, "res", "", "", "host", -1, "a:1/", "b", "", "", "res://host/a:1/b",
   "res://host/a:1/b"},
  {"res://user:pw@h:21/f.txt", true, "res", "user", "pw", "h", 21, "", "f", "txt", "", "res://user:pw@h:21/f.txt",
   "res://user:pw@h:21/f.txt"},
  {"res://user@h/f", true, "res", "user", "", "h", -1, "", "f", "", "", "res://user@h/f", "res://user@h/f"},
  // An at sign after the first "/" belongs to the path, not to a login.
  {"res://h/a@b", true, "res", "", "", "h", -1, "", "a@b", "", "", "res://h/a@b", "res://h/a@b"},
  {"res://h/x@y/f.c", true, "res", "", "", "h", -1, "x@y/", "f", "c", "", "res://h/x@y/f.c", "res://h/x@y/f.c"},
  // Parent directories collapse only behind a "/".
  {"res://h/x/../y/f", true, "res", "", "", "h", -1, "x/../y/", "f", "", "", "res://h/x/../y/f",
   "res://h/x/../y/f"},
  {"file:///a/x/../y/f", true, "file", "", "", "", -1, "a/y/", "f", "", "", "file:///a/y/f", "file:///a/y/f"},
  {"res://h//../f", true, "res", "", "", "h", -1, "/../", "f", "", "", "res://h//../f", "res://h//../f"},
  {"res://h/a/b/..x/f", true, "res", "", "", "h", -1, "a/b/..x/", "f", "", "", "res://h/a/b/..x/f",
   "res://h/a/b/..x/f"},
  {"q?a=1&&b", true, "file", "", "", "", 0, "", "q", "", "a=1&b=", "q?a=1&&b", "file:///q?a=1&b="},
  {"res://h/p?flag&a=b=c& k = v ", true, "res", "", "", "h", -1, "", "p", "", "a=&flag=&k=v",
   "res://h/p?flag&a=b=c& k = v ", "res://h/p?a=&flag=&k=v"},
  // A query straight after the host is not part of the host.
  {"res://h?x=1", true, "res", "", "", "h", -1, "", "", "", "x=1", "res://h?x=1", "res://h/?x=1"},
  {"res://h:80?x=1", true, "res", "", "", "h", 80, "", "", "", "x=1", "res://h:80?x=1", "res://h:80/?x=1"},
  {"res://h:-5/f", true, "res", "", "", "h", -5, "", "f", "", "", "res://h:-5/f", "res://h/f"},
  {"", true, "", "", "", "", 0, "", "", "", "", "", ""},
  {"archive.tar.gz", true, "file", "", "", "", 0, "", "archive.tar", "gz", "", "archive.tar.gz",
   "file:///archive.tar.gz"},
  // Hostile shapes: empty parts, climbing above the root, stray separators.
  {"://", true, "", "", "", "", -1, "", "", "", "", "://", ""},
  {"res://@", true, "res", "", "", "", -1, "", "", "", "", "res://@", "res:///"},
  {"res://a:b@", true, "res", "a", "b", "", -1, "", "", "", "", "res://a:b@", "res://a:b@/"},
  {"res://h/../../..", true, "res", "", "", "h", -1, "../../", ".", "", "", "res://h/../../..", "res://h/../../."},
  {"file:///a/b/c/../../../../f", true, "file", "", "", "", -1, "a/../../", "f", "", "", "file:///a/../../f",
   "file:///a/../../f"},
  {"res://h/?=&=x&&", true, "res", "", "", "h", -1, "", "", "", "=x", "res://h/?=&=x&&", "res://h/?=x"},
  // Malformed: the parts set before the failure stay.
  {"C:/games/file.txt", false, "C", "", "", "", 0, "", "", "", "", "C:/games/file.txt", "C:///"},
  {"a:b", false, "a", "", "", "", 0, "", "", "", "", "a:b", "a:///"},
  {"res://host:x/a", false, "res", "", "", "", 0, "", "", "", "", "res://host:x/a", "res:///"},
  {"res://:", false, "res", "", "", "", 0, "", "", "", "", "res://:", "res:///"},
  {"res://h:/x", false, "res", "", "", "", 0, "", "", "", "", "res://h:/x", "res:///"},
  {"res://host:99999999999/a", false, "res", "", "", "", 0, "", "", "", "", "res://host:99999999999/a", "res:///"},
};

}

TEST_F(URLTest, ParseTable)
{
  for (const ParseCase& c : PARSE_CASES)
  {
    SCOPED_TRACE(c.text);
    // The log is shared by all rows, so warnings from an earlier malformed row would otherwise
    // spoil the count below.
    log.lines.clear();
    // A fresh object per row makes parts that a failed parse never reached show their defaults,
    // such as port 0 and an empty host.
    URL url;
    EXPECT_EQ(c.valid, url.SetURL(c.text));
    // A failed parse logs exactly one warning and a successful one logs none.
    EXPECT_EQ(c.valid ? 0u : 1u, log.lines.size());
    EXPECT_EQ(c.protocol, Text(url.GetProtocol()));
    EXPECT_EQ(c.login, Text(url.GetLogin()));
    EXPECT_EQ(c.password, Text(url.GetPassword()));
    EXPECT_EQ(c.host, Text(url.GetHost()));
    EXPECT_EQ(c.port, url.GetPort());
    EXPECT_EQ(c.path, Text(url.GetPath()));
    EXPECT_EQ(c.fileName, Text(url.GetFileName()));
    EXPECT_EQ(c.extension, Text(url.GetExtension()));
    EXPECT_EQ(c.query, Text(url.GetQueryString()));
    // This must be read before the setter below, because until a part is set GetURL returns the
    // text exactly as given, even when it was malformed.
    EXPECT_EQ(c.text_after_parse, Text(url.GetURL()));

    // Setting the port to its own value changes no part but forces GetURL to build its text from
    // the parts.
    url.SetPort(url.GetPort());
    EXPECT_EQ(c.rebuilt, Text(url.GetURL()));

    // The text constructor parses the same way.
    URL constructed(c.text);
    EXPECT_EQ(c.host, Text(constructed.GetHost()));
    EXPECT_EQ(c.path, Text(constructed.GetPath()));
    EXPECT_EQ(c.query, Text(constructed.GetQueryString()));
  }
}

TEST_F(URLTest, WarningsQuoteTheTextWithoutThePassword)
{
  URL url;
  EXPECT_FALSE(url.SetURL("C:/games/file.txt"));
  ASSERT_EQ(1u, log.lines.size());
  EXPECT_THAT(log.lines[0], HasSubstr("zel.core|1|Malformed protocol identifier found in URL C:/games/file.txt; "
                                      "expected C://, found C:/g.\n"));

  log.lines.clear();
  EXPECT_FALSE(url.SetURL("res://u:secret@h:bad/"));
  ASSERT_EQ(1u, log.lines.size());
  EXPECT_THAT(log.lines[0], HasSubstr("zel.core|1|Malformed port number found in URL res://u:******@h:bad/.\n"));
  EXPECT_THAT(log.lines[0], Not(HasSubstr("secret")));
  // Login and password are stored before the port is read, so they survive the failure. Only the
  // logged text is masked; the getter still returns the real password.
  EXPECT_EQ("u", Text(url.GetLogin()));
  EXPECT_EQ("secret", Text(url.GetPassword()));
}

// A reused URL must not keep the query of the address it held before.
TEST_F(URLTest, NewParseReplacesEveryPart)
{
  URL url("res://user:pw@host:80/dir/f.txt?a=1");
  // The new text has no protocol, so the protocol falls back to "file" and the port to 0 instead
  // of keeping 80.
  EXPECT_TRUE(url.SetURL("x.txt"));
  EXPECT_EQ("file", Text(url.GetProtocol()));
  EXPECT_EQ("", Text(url.GetHost()));
  EXPECT_EQ("", Text(url.GetLogin()));
  EXPECT_EQ("", Text(url.GetPath()));
  EXPECT_EQ(0, url.GetPort());
  EXPECT_TRUE(url.GetParameters().empty());
  EXPECT_EQ("x.txt", Text(url.GetURL()));
}

TEST_F(URLTest, SettersRebuildTheText)
{
  URL url("res://host:8080/dir/file.txt?b=2&a=1");
  url.ClearParameters();
  EXPECT_EQ("res://host:8080/dir/file.txt", Text(url.GetURL()));

  url.SetParameter("k", "v");
  url.SetLogin("me");
  url.SetPassword("pw");
  url.SetHost("other");
  // Port 0 removes ":8080" from the text, and the empty extension set next also removes its dot.
  url.SetPort(0);
  url.SetExtension("");
  EXPECT_EQ("res://me:pw@other/dir/file?k=v", Text(url.GetURL()));

  URL::Parameters parameters;
  parameters["z"] = "1";
  // The whole map is replaced, so "k=v" disappears rather than being merged with "z=1".
  url.SetParameters(parameters);
  url.SetProtocol("");
  url.SetLogin("");
  url.SetHost("");
  // With protocol, login and host all empty, no "://" or leading "/" is written. The password is
  // still "pw", but it is left out when there is no login.
  EXPECT_EQ("dir/file?z=1", Text(url.GetURL()));

  url.SetPath("a/");
  url.SetFileName("b");
  url.SetExtension("c");
  // Only path, name and extension are joined; the parameter "z=1" is still set but does not
  // appear.
  EXPECT_EQ("a/b.c", Text(url.GetPathedFileName()));
  // Setters store values as given, without parsing.
  url.SetPath("x/../");
  EXPECT_EQ("x/../", Text(url.GetPath()));
}

TEST_F(URLTest, PrefixPath)
{
  URL url("res://h/x/f");
  // A missing "/" is added after the prefix, one already there is not doubled, and an empty prefix
  // changes nothing instead of adding a lone "/".
  url.PrefixPath("base");
  EXPECT_EQ("base/x/", Text(url.GetPath()));
  url.PrefixPath("root/");
  EXPECT_EQ("root/base/x/", Text(url.GetPath()));
  url.PrefixPath("");
  EXPECT_EQ("root/base/x/", Text(url.GetPath()));
  EXPECT_EQ("res://h/root/base/x/f", Text(url.GetURL()));
}

TEST_F(URLTest, CopiesAndOrdering)
{
  URL a("res://h/a"), b("res://h/b");
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  URL copy(a);
  copy.SetFileName("c");
  // Changing the copy must not reach its source.
  EXPECT_EQ("res://h/a", Text(a.GetURL()));
  EXPECT_TRUE(b < copy);
  a = copy;
  EXPECT_EQ("res://h/c", Text(a.GetURL()));
}
