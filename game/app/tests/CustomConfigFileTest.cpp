// CustomConfigFile: typed reads with defaults, and atomic writes of configuration files.
#include "app/CustomConfigFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace
{
// Checks the configuration reader and the atomic file writer against real files. Each test that
// needs files makes a TempDir, whose destructor removes the directory and its contents, even when
// an ASSERT leaves the test early. LoadText writes a text there and reads it back through Load, so
// the parser is tested along the same path the program uses.
struct TempDir
{
    std::filesystem::path path;
    TempDir()
    {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tarn-config-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

CustomConfigFile LoadText(const TempDir& dir, const std::string& text)
{
    const std::string file = (dir.path / "test.cfg").string();
    // The temporary stream is flushed and closed at the end of this statement, so Load sees the
    // whole text.
    std::ofstream(file) << text;
    CustomConfigFile cfg;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // an object.
    EXPECT_TRUE(cfg.Load(file));
    return cfg;
}
}

TEST(CustomConfigFile, TypedReads)
{
    TempDir dir;
    // The text mixes the separators: equals sign, colon and white space. "spaced" also has a blank
    // after its value, which must not stop it reading as 3.
    const CustomConfigFile cfg = LoadText(dir,
        "[S]\nzero1=01\nplus=+1\ntrueWord=true\nmixed=1x\nletters=abc\nLower=7\ntwo=2\n"
        "neg=-42\nreal=2.5\nspaced\t 3 \ncolon: 4\nhuge=99999999999\nhex=0x10\n");
    struct Case { const char* key; int asInt; bool asBool; float asFloat; };
    // A value that does not fit the type wholly gives the default, not a partial result: "1x"
    // reads as 9, not 1. "huge" is beyond a 32-bit int, so GetInt gives 9 while GetFloat still
    // accepts it.
    const Case cases[] = {
        // key        int   bool   float   (defaults: 9, false, 0.5)
        {"zero1",     1,    true,  1.0f},
        {"plus",      1,    true,  1.0f},
        {"trueWord",  9,    false, 0.5f},
        {"mixed",     9,    false, 0.5f},
        {"letters",   9,    false, 0.5f},
        {"lower",     9,    false, 0.5f},   // keys keep their letter case
        {"two",       2,    false, 2.0f},   // bools accept only 0 and 1
        {"neg",       -42,  false, -42.0f},
        {"real",      9,    false, 2.5f},
        {"spaced",    3,    false, 3.0f},
        {"colon",     4,    false, 4.0f},
        {"huge",      9,    false, 99999999999.0f},
        {"hex",       9,    false, 0.5f},
        {"missing",   9,    false, 0.5f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(cfg.GetInt(c.key, "S", 9), c.asInt) << c.key;
        EXPECT_EQ(cfg.GetBool(c.key, "S", false), c.asBool) << c.key;
        EXPECT_FLOAT_EQ(cfg.GetFloat(c.key, "S", 0.5f), c.asFloat) << c.key;
    }
    EXPECT_EQ(cfg.GetString("letters", "S", "d"), "abc");
    // A key present in one section must not be found through another.
    EXPECT_EQ(cfg.GetString("letters", "Other", "d"), "d");
}

TEST(CustomConfigFile, MissingFileLoadsNothing)
{
    CustomConfigFile cfg;
    EXPECT_FALSE(cfg.Load("/nonexistent/tarn/none.cfg"));
}

TEST(CustomConfigFile, AtomicWriteReplacesTheFileOwnerOnly)
{
    TempDir dir;
    const std::string file = (dir.path / "server.cfg").string();
    // The old text is longer on purpose: overwriting it in place without truncation would leave a
    // tail that the comparison below catches.
    std::ofstream(file) << "old contents that are longer than the new ones\n";
    // Starting from 0644 shows that the final 0600 comes from the writer and is not carried over
    // from the old file.
    chmod(file.c_str(), 0644);
    ASSERT_TRUE(WriteFileAtomically(file, "[General]\nPassword=x\n"));
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[General]\nPassword=x\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
    // The parent directory does not exist, so the write must report failure and not create it.
    EXPECT_FALSE(WriteFileAtomically((dir.path / "no/such/dir.cfg").string(), "x"));
}
