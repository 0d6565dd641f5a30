// Procedural surface painters shared by the prop, player and block textures (all tileable).
#pragma once

#include "Image.h"

namespace mediagen
{

Image Noisy(int size, Colour base, float grain, uint32_t seed, int period = 4);
Image Bricks(int size, Colour brick, Colour mortar, int rows, int cols, uint32_t seed);
Image Tiles(int size, Colour a, Colour b, int count, bool checker, uint32_t seed);
Image Sand(int size, Colour base, uint32_t seed);
Image Cracked(int size, Colour base, Colour crack, uint32_t seed);
Image Rock(int size, Colour base, uint32_t seed);
Image Planks(int size, Colour wood, int planks, bool crate, uint32_t seed);
Image Leaves(int size, Colour dark, Colour light, uint32_t seed);
Image Grass(int size, Colour dark, Colour light, uint32_t seed);
Image Pavement(int size, Colour stone, Colour gap, uint32_t seed);
Image Metal(int size, Colour base, uint32_t seed);
// A soft radial spot (alpha falls off to the edge).
Image Spot(int size, Colour centre, Colour edge, float power);

} // namespace mediagen
