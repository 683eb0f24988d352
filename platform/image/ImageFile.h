// ImageFile: reads the pictures an author hands the tools (PNG or BMP, through
// SDL2_image) and writes PNG files (extraction, drawn art). Pixels are
// 0xAARRGGBB in a top-down Surface, opacity in the top byte (255 for pictures
// without alpha).
// Thread contract: plain functions; safe to call from one thread at a time.
#pragma once

#include <string>

#include "platform/AtomicFile.h"
#include "platform/Result.h"
#include "platform/Surface.h"

class ImageFile {
 public:
  // Largest side the tool accepts: no skin or stamp comes close.
  static constexpr int kMaxSide = 4096;

  static Result<Surface> Load(const std::string& path);
  // Writes an RGBA PNG (opacity from the top byte; pass opaque = true to write
  // every pixel opaque) through an AtomicFile, so a failure leaves nothing.
  static Status SavePng(const Surface& picture, const std::string& path, bool opaque,
                        AtomicFile::Durability durability = AtomicFile::Durability::kSynced);
  // True when the name ends in .png or .bmp (any case).
  static bool IsPictureName(const std::string& name);
};
