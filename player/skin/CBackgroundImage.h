// CBackgroundImage: a mix's background picture, an 8-bit BMP in the
// 1078-byte-header layout, expanded into one Windows colour value per pixel
// (red in bits 0-7, green 8-15, blue 16-23; not the 0x00RRGGBB of surfaces).
// Row 0 is the file's first stored row, which for the usual bottom-up file is
// the picture's bottom row; a top-down file keeps its stored order too.
// Thread contract: a plain value; its owner decides which thread touches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CBackgroundImage {
 public:
  CBackgroundImage() = default;
  CBackgroundImage(const CBackgroundImage&) = default;
  CBackgroundImage(CBackgroundImage&&) = default;
  CBackgroundImage& operator=(const CBackgroundImage&) = default;
  CBackgroundImage& operator=(CBackgroundImage&&) = default;
  virtual ~CBackgroundImage();

  // Reads the picture. The colour table is always the 256 entries at byte 54
  // and the pixels always start at byte 1078, whatever the headers say; other
  // BMP variants are not recognised. Refuses (false, object left empty) a
  // buffer too short for the headers and colour table, a width <= 0, a height
  // of 0, a size above the surface limits, and pixel data shorter than
  // height rows of the width rounded up to 4 bytes. A failed load also drops
  // any picture loaded before.
  bool LoadBmp(const uint8_t* bytes, size_t size);
  // Same, refusing also a picture of more than maxPixels pixels; the sides in
  // the header decide, before anything is allocated or read.
  bool LoadBmp(const uint8_t* bytes, size_t size, size_t maxPixels);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return pixels_.empty(); }
  // width * height values, row after row; null while empty.
  const uint32_t* pixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  // The value at column x of stored row r; 0 outside the picture.
  uint32_t Pixel(int x, int r) const {
    if (x < 0 || r < 0 || x >= width_ || r >= height_) return 0;
    return pixels_[static_cast<size_t>(r) * width_ + x];
  }

 private:
  void Clear();

  std::vector<uint32_t> pixels_;
  int width_ = 0;
  int height_ = 0;
};
