// PictureCheck: pixel-exact picture comparison for tests. On a mismatch the
// pictures are written as PNG files (got, want, and a diff with the differing
// pixels in red) to $TUNEBOX_TEST_OUTPUT, else to test-pictures in the build
// folder, and the failure names the first differing pixel and the files.
// Thread contract: call from the test's own thread (it reports through gtest).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/Surface.h"

// Masks for the comparison: all 32 bits, or colour only (the top byte of a
// surface pixel is free for callers that carry opacity there).
inline constexpr uint32_t kComparePixelAll = 0xFFFFFFFF;
inline constexpr uint32_t kComparePixelColour = 0x00FFFFFF;

// Compares got with want picture-wise: rows from the top, so two surfaces of
// different row order but the same picture are the same. `name` becomes part
// of the file names (with the current test's name in front).
::testing::AssertionResult SamePixels(const Surface& got, const Surface& want,
                                      const std::string& name, uint32_t mask = kComparePixelAll);

// EXPECT_TRUE(SamePixels(...)).
void ExpectSamePixels(const Surface& got, const Surface& want, const std::string& name,
                      uint32_t mask = kComparePixelAll);

// Where picture files go; created on demand.
std::string PictureOutputDir();

// Writes the surface as <dir>/<test>-<name>.png; returns the path, or an empty
// string when it could not be written (empty surface, unwritable folder).
std::string SavePicture(const Surface& surface, const std::string& name);

// A surface holding a copy of width * height values laid out in `order`
// (for comparing raw pixel buffers).
Surface SurfaceFromPixels(int width, int height, const uint32_t* pixels,
                          RowOrder order = RowOrder::TopDown);
