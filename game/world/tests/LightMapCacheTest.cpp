// LightMapCacheTest.cpp: the light-map cache file - names, the body's layout, and every damaged or
// stale file refused before anything from it is used.
#include "world/GzipStream.h"
#include "world/LightMapCache.h"

#include "WorldTestSupport.h"

#include <OgrePixelFormat.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace
{
const int kSide = 8;

// A page of the given side whose texels spell out their page, row and column.
class MemoryPage : public LightMapPageRows
{
public:
    MemoryPage(int side, int format, unsigned char seed) : side(side), format(format), pixels(size_t(side) * side * 4)
    {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(seed * 31 + i * 7);
    }
    int GetWidth() const override { return side; }
    int GetHeight() const override { return side; }
    int GetFormat() const override { return format; }
    const unsigned char* GetRow(int y) override { return pixels.data() + size_t(y) * side * 4; }

    int side;
    int format;
    std::vector<unsigned char> pixels;
};

LIGHTMAP_CACHE_LAYOUT Layout()
{
    LIGHTMAP_CACHE_LAYOUT layout;
    for (int i = 0; i < 16; ++i)
        layout.digest.push_back(static_cast<unsigned char>(0xA0 + i));
    layout.texelsPerUnit = 2.0f;
    layout.nx = 3;
    layout.ny = 2;
    layout.nz = 4;
    layout.pageCount = 2;
    layout.pageSide = kSide;
    layout.pageFormat = Ogre::PF_A8R8G8B8;
    return layout;
}

std::vector<unsigned char> Voxels(const LIGHTMAP_CACHE_LAYOUT& l)
{
    std::vector<unsigned char> v(size_t(l.nx) * l.ny * l.nz);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<unsigned char>(i * 5 + 1);
    return v;
}

// The uncompressed body of a valid file for Layout().
std::string ValidBody()
{
    const LIGHTMAP_CACHE_LAYOUT l = Layout();
    MemoryPage a(kSide, l.pageFormat, 1), b(kSide, l.pageFormat, 2);
    std::ostringstream out;
    EXPECT_TRUE(WriteLightMapCacheBody(out, l.digest, l.texelsPerUnit, l.nx, l.ny, l.nz, Voxels(l), {&a, &b}));
    return out.str();
}

void PutInt(std::string& body, size_t at, int32_t value)
{
    std::memcpy(&body[at], &value, 4);
}

std::string AppendInt(std::string body, int32_t value)
{
    body.resize(body.size() + 4);
    PutInt(body, body.size() - 4, value);
    return body;
}

// Field offsets of the valid body.
const size_t kDensity = 16, kCounts = 20, kVoxels = 32, kPageCount = kVoxels + 24, kPage0 = kPageCount + 4;
const size_t kPage1 = kPage0 + 12 + kSide * kSide * 4;

void Compress(const std::string& path, const std::string& body)
{
    GzipOutputStream out(path);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.close();
    ASSERT_TRUE(out.good());
}

// Catches a writer whose layout differs from the file format (field order, widths, voxel order).
TEST(LightMapCache, BodyLayout)
{
    const std::string body = ValidBody();
    ASSERT_EQ(body.size(), 16 + 4 + 12 + 24 + 4 + 2 * (12 + kSide * kSide * 4));
    float density;
    std::memcpy(&density, &body[kDensity], 4);
    EXPECT_EQ(density, 2.0f);
    int32_t n[3];
    std::memcpy(n, &body[kCounts], 12);
    EXPECT_EQ(n[0], 3);
    EXPECT_EQ(n[1], 2);
    EXPECT_EQ(n[2], 4);
    // File order: x outermost, z innermost; memory order: x fastest.
    const std::vector<unsigned char> v = Voxels(Layout());
    size_t at = kVoxels;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(static_cast<unsigned char>(body[at++]), v[i + 3 * (j + 2 * k)]) << i << j << k;
    EXPECT_EQ(LightMapVoxelSectionSize(51, 6, 51), 12u + 15606u);
    EXPECT_EQ(LightMapPageSectionSize(1024), 12u + 4194304u);
}

// Catches names that lose or double the suffix.
TEST(LightMapCache, FileNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"arena-Desert", "arena-Desert.lm"}, {"arena-Desert.lm", "arena-Desert.lm"}, {"a", "a.lm"}, {"lm", "lm.lm"},
        {".lm", ".lm"}};
    for (const auto& [key, file] : cases)
        EXPECT_EQ(LightMapCacheFileName(key), file);
}

// Catches a valid file that does not come back exactly.
TEST(LightMapCache, ValidFileReadsBack)
{
    const std::string dir = WorldTest::MakeTempDir() + "/";
    const LIGHTMAP_CACHE_LAYOUT l = Layout();
    MemoryPage a(kSide, l.pageFormat, 1), b(kSide, l.pageFormat, 2);
    ASSERT_TRUE(WriteLightMapCacheFile(dir, "arena-Desert", [&](std::ostream& out) {
        return WriteLightMapCacheBody(out, l.digest, l.texelsPerUnit, l.nx, l.ny, l.nz, Voxels(l), {&a, &b});
    }));
    EXPECT_TRUE(std::filesystem::exists(dir + "arena-Desert.lm"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1)
        << "the temporary file stays behind";
    LIGHTMAP_CACHE_CONTENT content;
    ASSERT_TRUE(ReadLightMapCacheFile(dir, "arena-Desert.lm", l, content));
    EXPECT_EQ(content.voxels, Voxels(l));
    ASSERT_EQ(content.pages.size(), 2u);
    EXPECT_EQ(content.pages[0], a.pixels);
    EXPECT_EQ(content.pages[1], b.pixels);

    // A map under "downloads/" keeps its cache in a subfolder of its own.
    ASSERT_TRUE(WriteLightMapCacheFile(dir, "downloads/arena-Jungle", [&](std::ostream& out) {
        return WriteLightMapCacheBody(out, l.digest, l.texelsPerUnit, l.nx, l.ny, l.nz, Voxels(l), {&a, &b});
    }));
    EXPECT_TRUE(ReadLightMapCacheFile(dir, "downloads/arena-Jungle", l, content));
}

// Catches files written where they must not be, and failures reported as saved.
TEST(LightMapCache, RefusedSaves)
{
    const std::string dir = WorldTest::MakeTempDir() + "/";
    const LIGHTMAP_CACHE_LAYOUT l = Layout();
    const auto body = [&](std::ostream& out) {
        return WriteLightMapCacheBody(out, l.digest, l.texelsPerUnit, l.nx, l.ny, l.nz, Voxels(l), {});
    };
    EXPECT_FALSE(WriteLightMapCacheFile(dir, "", body));
    EXPECT_FALSE(WriteLightMapCacheFile(dir, "../escape", body));
    // A map without text has no digest: no file whose fields would be shifted.
    EXPECT_FALSE(WriteLightMapCacheFile(dir, "nodigest", [&](std::ostream& out) {
        return WriteLightMapCacheBody(out, {}, l.texelsPerUnit, l.nx, l.ny, l.nz, Voxels(l), {});
    }));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    // A failed write removes its temporary file and leaves an older cache alone.
    ASSERT_TRUE(WriteLightMapCacheFile(dir, "kept", body));
    const std::string before = WorldTest::ReadFile(dir + "kept.lm");
    EXPECT_FALSE(WriteLightMapCacheFile(dir, "kept", [](std::ostream&) { return false; }));
    EXPECT_EQ(WorldTest::ReadFile(dir + "kept.lm"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    // A folder that cannot be written.
    EXPECT_FALSE(WriteLightMapCacheFile("/proc/", "nowhere", body));
}

// Every damaged, stale or foreign file is refused and leaves the output untouched.
TEST(LightMapCache, DamagedFilesAreRefused)
{
    const std::string valid = ValidBody();
    struct Case
    {
        std::string name;
        std::string body;
        bool missing = false;
    };
    std::vector<Case> cases;
    cases.push_back({"missing", valid, true});
    {
        std::string b = valid;
        b[3] ^= 1;
        cases.push_back({"other digest", b});
    }
    {
        std::string b = valid;
        const float one = 1.0f;
        std::memcpy(&b[kDensity], &one, 4);
        cases.push_back({"density 1.0", b});
    }
    const size_t boundaries[] = {0, 8, 16, 20, 24, 28, 32, 40, kPageCount, kPage0, kPage0 + 4, kPage0 + 8, kPage0 + 12,
                                 kPage0 + 12 + 100, kPage1, kPage1 + 12 + kSide * kSide * 4 - 1};
    for (size_t at : boundaries)
        cases.push_back({"truncated at " + std::to_string(at), valid.substr(0, at)});
    for (int axis = 0; axis < 3; ++axis)
    {
        // The world's counts are 3, 2 and 4.
        for (int32_t count : {-1, 0, 1, 5, 0x7FFFFFFF})
        {
            std::string b = valid;
            PutInt(b, kCounts + 4 * axis, count);
            cases.push_back({"axis " + std::to_string(axis) + " count " + std::to_string(count), b});
        }
    }
    for (int32_t count : {-1, 0, 1, 3, 0x7FFFFFFF})
    {
        std::string b = valid;
        PutInt(b, kPageCount, count);
        cases.push_back({"page count " + std::to_string(count), b});
    }
    {
        std::string b = valid;
        PutInt(b, kPage1, kSide * 2);
        cases.push_back({"page wider", b});
        b = valid;
        PutInt(b, kPage0 + 4, kSide / 2);
        cases.push_back({"page lower", b});
        b = valid;
        PutInt(b, kPage0 + 8, Ogre::PF_FLOAT32_RGBA);
        cases.push_back({"page format", b});
        b = valid;
        PutInt(b, kPage1 + 8, Ogre::PF_R8G8B8);
        cases.push_back({"second page format", b});
    }
    cases.push_back({"one trailing byte", valid + "x"});
    cases.push_back({"trailing page header", AppendInt(AppendInt(AppendInt(valid, kSide), kSide), 12)});

    const std::string dir = WorldTest::MakeTempDir() + "/";
    const LIGHTMAP_CACHE_LAYOUT l = Layout();
    for (const Case& c : cases)
    {
        const std::string key = "case";
        std::filesystem::remove(dir + "case.lm");
        if (!c.missing)
            Compress(dir + "case.lm", c.body);
        LIGHTMAP_CACHE_CONTENT content;
        content.voxels = {42};
        EXPECT_FALSE(ReadLightMapCacheFile(dir, key, l, content)) << c.name;
        EXPECT_EQ(content.voxels, std::vector<unsigned char>{42}) << c.name;
        EXPECT_TRUE(content.pages.empty()) << c.name;
    }
    // The valid body itself passes, so the cases above fail for their own damage.
    Compress(dir + "case.lm", valid);
    LIGHTMAP_CACHE_CONTENT content;
    EXPECT_TRUE(ReadLightMapCacheFile(dir, "case", l, content));
}

// Catches a flipped byte of the compressed data that is read as valid content.
TEST(LightMapCache, FlippedCompressedByteIsRefused)
{
    const std::string dir = WorldTest::MakeTempDir() + "/";
    Compress(dir + "flip.lm", ValidBody());
    const std::string packed = WorldTest::ReadFile(dir + "flip.lm");
    const LIGHTMAP_CACHE_LAYOUT l = Layout();
    int refused = 0, tried = 0;
    for (size_t at = 10; at < packed.size(); at += std::max<size_t>(1, packed.size() / 40))
    {
        std::string damaged = packed;
        damaged[at] ^= 0x10;
        WorldTest::WriteFile(dir + "flip.lm", damaged);
        LIGHTMAP_CACHE_CONTENT content;
        ++tried;
        refused += ReadLightMapCacheFile(dir, "flip", l, content) ? 0 : 1;
    }
    EXPECT_EQ(refused, tried);
}

// A stream of the given bytes followed by `zeros` zero bytes, made as they are read; counts what was read.
class CountingZeros : public std::streambuf
{
public:
    CountingZeros(std::string head, unsigned long long zeros) : head(std::move(head)), zeros(zeros) {}
    unsigned long long taken = 0;

protected:
    int_type underflow() override
    {
        const unsigned long long total = head.size() + zeros;
        if (offset >= total)
            return traits_type::eof();
        const size_t n = static_cast<size_t>(std::min<unsigned long long>(sizeof(chunk), total - offset));
        for (size_t i = 0; i < n; ++i)
            chunk[i] = offset + i < head.size() ? head[offset + i] : 0;
        offset += n;
        taken += n;
        setg(chunk, chunk, chunk + n);
        return traits_type::to_int_type(chunk[0]);
    }

private:
    std::string head;
    unsigned long long zeros;
    unsigned long long offset = 0;
    char chunk[64];
};

// Catches a reader that follows a huge stream to its end: what it reads is bounded by the layout,
// never by the stream (a decompression bomb costs nothing).
TEST(LightMapCache, ValidHeaderThenAGibibyteOfZeros)
{
    const std::string valid = ValidBody();
    const unsigned long long gibibyte = 1ull << 30;
    const std::string heads[] = {valid.substr(0, kPage0), valid.substr(0, kPage1), valid};
    for (const std::string& head : heads)
    {
        CountingZeros source(head, gibibyte);
        std::istream in(&source);
        LIGHTMAP_CACHE_CONTENT content;
        EXPECT_FALSE(ReadLightMapCacheBody(in, Layout(), content)) << head.size();
        EXPECT_LE(source.taken, valid.size() + 64) << head.size();
    }
    // The same through a real gzip file.
    const std::string dir = WorldTest::MakeTempDir() + "/";
    gzFile file = gzopen((dir + "bomb.lm").c_str(), "wb1");
    ASSERT_NE(file, nullptr);
    gzwrite(file, valid.data(), static_cast<unsigned>(kPage0));
    std::vector<char> zeros(1 << 20, 0);
    for (int i = 0; i < 64; ++i)
        gzwrite(file, zeros.data(), static_cast<unsigned>(zeros.size()));
    gzclose(file);
    LIGHTMAP_CACHE_CONTENT content;
    EXPECT_FALSE(ReadLightMapCacheFile(dir, "bomb", Layout(), content));
}
}
