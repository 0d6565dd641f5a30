// BlockType.cpp: surface levels, catalogue entries and map details.
#include "world/BlockType.h"

#include <algorithm>

// Compares and derives the surface heights of block cells, looks up and changes catalogue entries,
// and sorts maps into size classes. Equality is exact, without a tolerance, so heights that differ
// by rounding count as different.
bool BLOCK_LEVEL::operator==(const BLOCK_LEVEL& other) const
{
    return std::equal(values, values + 8, other.values);
}

void BLOCK_LEVEL::ComputeEdges()
{
    values[0] = (values[4] + values[5]) / 2;
    values[1] = (values[6] + values[7]) / 2;
    values[2] = (values[4] + values[6]) / 2;
    values[3] = (values[5] + values[7]) / 2;
}

float GetMaxLevelHeight(const BLOCK_LEVEL& level)
{
    // Starting at 0 means a cell with only negative heights yields 0.
    float highest = 0;
    for (float v : level.values)
        highest = std::max(highest, v);
    return highest;
}

float AverageOfEightHeights(const BLOCK_LEVEL& level)
{
    float sum = 0;
    for (float v : level.values)
        sum += v;
    // After ComputeEdges this equals the mean of the corners: corners 0, 0, 2, 2 give edges 0, 2,
    // 1, 1, and 8 * 0.125 = 1.
    return sum * 0.125f;
}

BLOCK_LEVEL BLOCK_TYPE::GetLevel(int index) const
{
    if (index < 0 || index >= static_cast<int>(levels.size()))
        return BLOCK_LEVEL();
    return levels[index];
}

void BLOCK_TYPE::SetFlag(unsigned int flag, bool on)
{
    if (on)
        flags |= flag;
    else
        flags &= ~flag;
}

std::string MAP_DETAILS::GetSize() const
{
    // Widened before multiplying, so large sides do not overflow int. 20 by 25 is 500 and already
    // "Medium".
    const long long area = static_cast<long long>(width) * height;
    if (area < 500)
        return "Small";
    if (area >= 800)
        return "Large";
    return "Medium";
}
