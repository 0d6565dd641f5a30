// LightMapCache.cpp: writing and checking the light-map cache body.
#include "world/LightMapCache.h"

#include "world/GzipStream.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace
{
// Stores light-map pages and the voxel volume in a gzip file and reads them back only if they fit
// the current world. The body is a digest, the texel density, the grid size, the voxels and then
// the pages, with numbers stored low byte first. Writer and reader go through these fields in the
// same order, so a change to one needs the same change in the other. Files are built under a
// temporary name and renamed when complete; loaded content reaches the caller only after the last
// check.
const size_t kDigestSize = 16;
const int kBytesPerTexel = 4;

// Writes the low byte first whatever the machine's own order: 1024 becomes 00 04 00 00. Going
// through unsigned keeps the shifts well defined for negative values.
void PutInt(std::ostream& out, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out.write(bytes, 4);
}

void PutFloat(std::ostream& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutInt(out, static_cast<int32_t>(bits));
}

// A short read counts as failure, so a truncated file is noticed at the first incomplete field.
bool GetBytes(std::istream& in, void* to, size_t n)
{
    in.read(static_cast<char*>(to), static_cast<std::streamsize>(n));
    return static_cast<size_t>(in.gcount()) == n;
}

bool GetInt(std::istream& in, int32_t& value)
{
    // Unsigned bytes, so that values from 0x80 up are not sign-extended when widened.
    unsigned char b[4];
    if (!GetBytes(in, b, 4))
        return false;
    value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

bool GetFloat(std::istream& in, float& value)
{
    int32_t bits;
    if (!GetInt(in, bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}
}

// Three 4-byte sizes come before one byte per voxel: a grid of 2 by 3 by 4 takes 12 + 24 = 36
// bytes.
size_t LightMapVoxelSectionSize(int nx, int ny, int nz)
{
    return 12 + size_t(nx) * size_t(ny) * size_t(nz);
}

size_t LightMapPageSectionSize(int side)
{
    // The 12 bytes are width, height and format. A side of 1024 gives 12 + 4194304 = 4194316.
    return 12 + size_t(side) * size_t(side) * kBytesPerTexel;
}

std::string LightMapCacheFileName(const std::string& key)
{
    const std::string suffix = ".lm";
    // A key that already ends in the suffix is used as it is, so the suffix is not added twice.
    if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
        return key;
    return key + suffix;
}

// Can return false after part of the body is out, so the caller must then discard the output, as
// WriteLightMapCacheFile does.
bool WriteLightMapCacheBody(std::ostream& out, const std::vector<unsigned char>& digest, float texelsPerUnit,
                            int nx, int ny, int nz, const std::vector<unsigned char>& voxels,
                            const std::vector<LightMapPageRows*>& pages)
{
    if (digest.size() != kDigestSize || nx < 0 || ny < 0 || nz < 0 ||
        voxels.size() != size_t(nx) * size_t(ny) * size_t(nz))
        return false;
    out.write(reinterpret_cast<const char*>(digest.data()), kDigestSize);
    PutFloat(out, texelsPerUnit);
    PutInt(out, nx);
    PutInt(out, ny);
    PutInt(out, nz);
    // The file keeps each (x, y) column of z values together.
    std::vector<char> column(static_cast<size_t>(nz));
    for (int i = 0; i < nx; ++i)
    {
        for (int j = 0; j < ny; ++j)
        {
            // In memory x runs fastest, in the file z does. In a grid of 4 by 3 by 2, voxel (1, 2,
            // 1) lies at 1 + 4 * (2 + 3 * 1) = 21 in memory but is byte 11 of the file's voxels.
            for (int k = 0; k < nz; ++k)
                column[k] = static_cast<char>(voxels[size_t(i) + size_t(nx) * (size_t(j) + size_t(ny) * size_t(k))]);
            out.write(column.data(), nz);
        }
    }
    PutInt(out, static_cast<int32_t>(pages.size()));
    for (LightMapPageRows* page : pages)
    {
        const int width = page->GetWidth(), height = page->GetHeight();
        if (width < 0 || height < 0)
            return false;
        PutInt(out, width);
        PutInt(out, height);
        PutInt(out, page->GetFormat());
        for (int y = 0; y < height; ++y)
        {
            const unsigned char* row = page->GetRow(y);
            if (!row)
                return false;
            out.write(reinterpret_cast<const char*>(row), std::streamsize(width) * kBytesPerTexel);
        }
    }
    // The single writes are not checked; a failed one leaves the stream in a failed state, which
    // shows here.
    return static_cast<bool>(out);
}

bool ReadLightMapCacheBody(std::istream& in, const LIGHTMAP_CACHE_LAYOUT& expected, LIGHTMAP_CACHE_CONTENT& out)
{
    // Every field is checked as soon as it is read, so a size from the file never drives a read or
    // an allocation beyond what the current world expects.
    unsigned char digest[kDigestSize];
    if (expected.digest.size() != kDigestSize || !GetBytes(in, digest, kDigestSize) ||
        std::memcmp(digest, expected.digest.data(), kDigestSize) != 0)
        return false;
    float density = 0.0f;
    if (!GetFloat(in, density) || density != expected.texelsPerUnit)
        return false;
    int32_t n[3];
    for (int32_t& value : n)
        if (!GetInt(in, value))
            return false;
    const int nx = expected.nx, ny = expected.ny, nz = expected.nz;
    // Negative sizes are refused before the conversion to size_t below, which would turn them into
    // huge ones.
    if (n[0] != nx || n[1] != ny || n[2] != nz || nx < 0 || ny < 0 || nz < 0)
        return false;
    // Filled locally and moved to the caller at the end, so a failed read leaves out unchanged.
    LIGHTMAP_CACHE_CONTENT content;
    content.voxels.resize(size_t(nx) * size_t(ny) * size_t(nz));
    std::vector<unsigned char> column(static_cast<size_t>(nz));
    for (int i = 0; i < nx; ++i)
    {
        for (int j = 0; j < ny; ++j)
        {
            if (!GetBytes(in, column.data(), column.size()))
                return false;
            for (int k = 0; k < nz; ++k)
                content.voxels[size_t(i) + size_t(nx) * (size_t(j) + size_t(ny) * size_t(k))] = column[k];
        }
    }
    int32_t pageCount = 0;
    if (!GetInt(in, pageCount) || pageCount != expected.pageCount || pageCount < 0)
        return false;
    const size_t rowBytes = size_t(expected.pageSide) * kBytesPerTexel;
    for (int32_t p = 0; p < pageCount; ++p)
    {
        int32_t width = 0, height = 0, format = 0;
        if (!GetInt(in, width) || !GetInt(in, height) || !GetInt(in, format))
            return false;
        if (width != expected.pageSide || height != expected.pageSide || format != expected.pageFormat ||
            expected.pageSide <= 0)
            return false;
        std::vector<unsigned char> pixels(rowBytes * size_t(height));
        if (!GetBytes(in, pixels.data(), pixels.size()))
            return false;
        content.pages.push_back(std::move(pixels));
    }
    // The stream must end here: one more byte means the file is not what it claims.
    char extra;
    // Failing to get another byte is the good case here; bad() then tells a stream error from a
    // plain end.
    if (GetBytes(in, &extra, 1) || in.bad())
        return false;
    out = std::move(content);
    return true;
}

namespace
{
// Keys name files under the cache directory only.
bool IsUsableKey(const std::string& key)
{
    // Refuses ".." anywhere, even in "a..b". A slash inside is allowed, so "maps/a" names a file
    // in a subfolder.
    return !key.empty() && key[0] != '/' && key.find("..") == std::string::npos;
}
}

bool WriteLightMapCacheFile(const std::string& directory, const std::string& key,
                            const std::function<bool(std::ostream&)>& writeBody)
{
    if (!IsUsableKey(key))
        return false;
    // The two strings are simply joined, so directory must end with a separator.
    const std::filesystem::path path = directory + LightMapCacheFileName(key);
    std::error_code error;
    // The error is not looked at: if the folder is missing, creating the temporary file fails
    // next.
    std::filesystem::create_directories(path.parent_path(), error);
    // A fresh name nobody can foresee, made by us: a link planted in the folder is never followed.
    std::string temporary = path.string() + ".XXXXXX";
    // Fills in the X characters in place and creates the file. The descriptor is not needed, as
    // the gzip stream opens the file by name.
    const int made = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (made < 0)
        return false;
    ::close(made);
    bool written = false;
    {
        GzipOutputStream out(temporary);
        written = out.good() && writeBody(out) && out.good();
        // Closing can still write buffered data, so the stream is tested once more afterwards.
        out.close();
        written = written && out.good();
    }
    // The temporary file is in the target's folder, so the rename replaces an older cache in one
    // step. If anything failed, that older file stays.
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

bool ReadLightMapCacheFile(const std::string& directory, const std::string& key,
                           const LIGHTMAP_CACHE_LAYOUT& expected, LIGHTMAP_CACHE_CONTENT& out)
{
    if (!IsUsableKey(key))
        return false;
    GzipInputStream in(directory + LightMapCacheFileName(key));
    return in.good() && ReadLightMapCacheBody(in, expected, out);
}
