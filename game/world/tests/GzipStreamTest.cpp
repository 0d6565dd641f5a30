// GzipStreamTest.cpp: the gzip file streams under the light-map cache.
#include "world/GzipStream.h"

#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
std::string Bytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(random() & 0xFF);
    return s;
}

// Catches lost or repeated bytes where the buffer refills, for single characters and for block reads.
TEST(GzipStream, RoundTripsAroundTheBufferEdges)
{
    const std::string dir = WorldTest::MakeTempDir();
    const size_t lengths[] = {0, 1, 4, 5, 298, 299, 300, 301, 302, 303, 304, 598, 599, 605, 4096, 1 << 20};
    for (size_t length : lengths)
    {
        const std::string path = dir + "/round" + std::to_string(length) + ".gz";
        const std::string data = Bytes(length, static_cast<unsigned>(length));
        {
            GzipOutputStream out(path);
            ASSERT_TRUE(out.good());
            // Characters one by one for the first part, one block for the rest.
            const size_t split = std::min<size_t>(length, 700);
            for (size_t i = 0; i < split; ++i)
                out.put(data[i]);
            out.write(data.data() + split, static_cast<std::streamsize>(length - split));
            out.close();
            ASSERT_TRUE(out.good()) << length;
        }
        {
            GzipInputStream in(path);
            ASSERT_TRUE(in.good());
            std::string back;
            for (int c; back.size() < std::min<size_t>(length, 650) && (c = in.get()) != EOF;)
                back.push_back(static_cast<char>(c));
            std::vector<char> rest(length + 10);
            in.read(rest.data(), static_cast<std::streamsize>(rest.size()));
            back.append(rest.data(), static_cast<size_t>(in.gcount()));
            EXPECT_EQ(back.size(), length);
            EXPECT_TRUE(back == data) << length;
            EXPECT_FALSE(in.bad());
        }
    }
}

// Catches a put-back area lost when the buffer refills.
TEST(GzipStream, FourCharactersGoBackAcrossARefill)
{
    const std::string dir = WorldTest::MakeTempDir();
    const std::string data = Bytes(1000, 7);
    {
        GzipOutputStream out(dir + "/back.gz");
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    for (size_t at : {299u, 300u, 303u, 598u, 900u})
    {
        GzipInputStream in(dir + "/back.gz");
        std::vector<char> first(at);
        in.read(first.data(), static_cast<std::streamsize>(at));
        ASSERT_EQ(static_cast<size_t>(in.gcount()), at);
        ASSERT_NE(in.get(), EOF);   // may refill here
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(in.unget()) << at << " back " << i;
        EXPECT_EQ(in.get(), static_cast<unsigned char>(data[at - 4])) << at;
        EXPECT_EQ(in.get(), static_cast<unsigned char>(data[at - 3])) << at;
    }
}

// Catches modes the buffer cannot serve, and a failed open that looks like an empty file.
TEST(GzipStream, RefusedModesAndMissingFilesGiveTheBadState)
{
    const std::string dir = WorldTest::MakeTempDir();
    const std::string path = dir + "/modes.gz";
    {
        GzipOutputStream out(path);
        out << "text";
    }
    const std::ios_base::openmode refused[] = {std::ios_base::out | std::ios_base::app,
                                               std::ios_base::out | std::ios_base::ate,
                                               std::ios_base::in | std::ios_base::ate,
                                               std::ios_base::in | std::ios_base::out,
                                               std::ios_base::openmode()};
    for (std::ios_base::openmode mode : refused)
    {
        GzipInputStream in(path, mode);
        EXPECT_TRUE(in.bad()) << mode;
        EXPECT_FALSE(in.is_open());
    }
    GzipInputStream twice(path);
    ASSERT_TRUE(twice.good());
    EXPECT_EQ(twice.rdbuf()->open(path, std::ios_base::in), nullptr);   // already open
    std::string word;
    twice >> word;
    EXPECT_EQ(word, "text");

    GzipInputStream missing(dir + "/none.gz");
    EXPECT_TRUE(missing.bad());
    GzipOutputStream nowhere(dir + "/no/such/folder/x.gz");
    EXPECT_TRUE(nowhere.bad());
}

// Catches a reader stalled by a FIFO named like a cache file, and a write through a planted link.
TEST(GzipStream, OnlyRegularFilesAreReadAndLinksAreNeverWrittenThrough)
{
    const std::string dir = WorldTest::MakeTempDir();
    const std::string fifo = dir + "/fifo.gz";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    GzipInputStream stalled(fifo);   // returns at once: nobody writes to the FIFO
    EXPECT_TRUE(stalled.bad());
    GzipInputStream folder(dir);
    EXPECT_TRUE(folder.bad());

    const std::string outside = dir + "/outside.txt";
    WorldTest::WriteFile(outside, "keep");
    const std::string link = dir + "/link.gz";
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    {
        GzipOutputStream out(link);
        EXPECT_TRUE(out.bad());
    }
    EXPECT_EQ(WorldTest::ReadFile(outside), "keep");
}

// Catches a full disk reported as a saved file.
TEST(GzipStream, WriteToAFullDeviceFails)
{
    GzipOutputStream out("/dev/full");
    ASSERT_TRUE(out.good());
    const std::string data = Bytes(1 << 16, 9);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    EXPECT_TRUE(out.bad());
}

// Catches damaged data read as a shorter file.
TEST(GzipStream, DamagedDataGivesTheBadState)
{
    const std::string dir = WorldTest::MakeTempDir();
    const std::string path = dir + "/damaged.gz";
    const std::string data = Bytes(5000, 1);
    {
        GzipOutputStream out(path);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    std::string file = WorldTest::ReadFile(path);
    file[file.size() - 6] ^= 0x40;   // inside the check sum
    WorldTest::WriteFile(path, file);
    GzipInputStream in(path);
    std::vector<char> all(6000);
    in.read(all.data(), static_cast<std::streamsize>(all.size()));
    EXPECT_TRUE(in.bad());
}
}
