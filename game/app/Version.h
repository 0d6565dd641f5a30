// The game's version: major, minor and revision joined with points.
#pragma once

namespace Tarn
{
constexpr int VERSION_MAJOR = 1;
constexpr int VERSION_MINOR = 1;
constexpr int VERSION_REVISION = 0;

// "1.1.0"
const char* GetVersionText();
}
