// RegionFromBitmap: the part of a picture that is (or is not) a key colour, as
// a region; the main window takes its shape from the skin picture this way and
// the visualization area its clip from the mask picture.
// Thread contract: a pure function of its arguments; safe on any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Region.h"
#include "platform/Surface.h"

// How many one-row runs are gathered before they are united with the result:
// uniting once per batch instead of once per run keeps a large picture fast.
inline constexpr int kRegionRunBatch = 2000;

// The pure green of skin pictures that lies outside the window.
inline constexpr uint32_t kSkinTransparentKey = 0x00FF00;

// With excludeKey set, the region covers every pixel whose colour differs from
// key; with it cleared, every pixel whose colour equals key. Only the low 24
// bits count (key bits 0-7 against blue, 8-15 green, 16-23 red, the layout of
// the surface's 0x00RRGGBB pixels); the top byte of key and pixels is ignored.
// Rows are counted from the top of the picture whatever its storage order.
// Returns null for a null or empty bitmap (or when memory runs out); a picture
// made only of excluded pixels gives an empty region, not null.
std::unique_ptr<Region> RegionFromBitmap(const Surface* bitmap, uint32_t key, bool excludeKey);
