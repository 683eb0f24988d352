// PngWriter: a small PNG encoder for tests, so a failing picture check leaves
// a file anyone can open. 8-bit RGB or RGBA, no interlace, zlib compression.
// Thread contract: free functions without shared state; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Surface.h"

enum class PngChannels {
  Rgb,   // the low 24 bits of each pixel
  Rgba,  // plus the top byte as opacity (0 transparent, 255 opaque)
};

// The PNG file of the surface, top row first whatever its row order; empty for
// an empty surface (PNG has no zero-sized pictures).
std::vector<uint8_t> EncodePng(const Surface& surface, PngChannels channels = PngChannels::Rgb);

// Encodes and writes the file; false when the surface is empty or the file
// cannot be written.
bool WritePng(const std::string& path, const Surface& surface,
              PngChannels channels = PngChannels::Rgb);
