// LightMapCache.h: the body of the light-map cache file (".lm"), written from and checked into plain
// memory. The baker supplies what the current world and work queue expect; nothing read from a file is
// used before the whole body has been read and checked.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// What a cache file must hold to be used for the current world and work queue.
struct LIGHTMAP_CACHE_LAYOUT
{
    std::vector<unsigned char> digest;   // the map's digest, 16 bytes
    float texelsPerUnit = 0.0f;
    int nx = 0, ny = 0, nz = 0;          // voxel counts the volume build gives for the world
    int pageCount = 0;                   // pages the planner gives for the queue
    int pageSide = 0;                    // texels on each side of a page
    int pageFormat = 0;                  // the engine's pixel-format code of a page
};

// One page as the writer reads it: rows of side x 4 bytes, in the texture's memory order.
class LightMapPageRows
{
public:
    virtual ~LightMapPageRows() = default;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetFormat() const = 0;
    // Row y, GetWidth() x 4 bytes; null when the page cannot be read.
    virtual const unsigned char* GetRow(int y) = 0;
};

// The checked content of a cache file.
struct LIGHTMAP_CACHE_CONTENT
{
    std::vector<unsigned char> voxels;                // nx x ny x nz bytes, x fastest, then y, then z
    std::vector<std::vector<unsigned char>> pages;    // side x side x 4 bytes each, rows first to last
};

// Bytes of the voxel section and of one page before compression.
size_t LightMapVoxelSectionSize(int nx, int ny, int nz);
size_t LightMapPageSectionSize(int side);

// The file name of a cache key: ".lm" appended unless the key already ends in it.
std::string LightMapCacheFileName(const std::string& key);

// Writes the body: digest, density, the voxel counts and voxels (x outermost, z innermost in the file;
// `voxels` is in memory order), the page count and the pages. False when the digest is not 16 bytes,
// the voxels do not match their counts, a page is not 4 bytes per texel or the stream fails.
bool WriteLightMapCacheBody(std::ostream& out, const std::vector<unsigned char>& digest, float texelsPerUnit,
                            int nx, int ny, int nz, const std::vector<unsigned char>& voxels,
                            const std::vector<LightMapPageRows*>& pages);

// Reads and checks the whole body against the layout: digest, density, voxel counts, page count,
// every page's size and format, and a clean end of the stream. Reads at most the expected size plus
// one byte. `out` is filled only when everything matches.
bool ReadLightMapCacheBody(std::istream& in, const LIGHTMAP_CACHE_LAYOUT& expected, LIGHTMAP_CACHE_CONTENT& out);

// Writes the cache file of a key in the directory (which ends in "/"): the body goes to a temporary
// file that replaces the final one only when everything reached the disk, so a crash never leaves a
// truncated file behind. Creates the subdirectory a key such as "downloads/x" needs. False, with no
// file left, for an empty key or any failure.
bool WriteLightMapCacheFile(const std::string& directory, const std::string& key,
                            const std::function<bool(std::ostream&)>& writeBody);
// Reads and checks the cache file of a key; false when it is missing, damaged or does not match.
bool ReadLightMapCacheFile(const std::string& directory, const std::string& key,
                           const LIGHTMAP_CACHE_LAYOUT& expected, LIGHTMAP_CACHE_CONTENT& out);
