/*
 * Converts a background picture to an 8-bit BMP, reducing its colours to a full-size palette with
 * top bytes of 0, and reads a BMP back as a top-down surface.
 */
#include "tools/mixpack/BackgroundPicture.h"

#include "platform/BmpFile.h"
#include "tools/authoring/StampImageWriter.h"
#include "tools/mixpack/PaletteQuantizer.h"

Result<std::vector<uint8_t>> BackgroundPicture::Encode(const Surface& picture) {
  Result<PalettedPicture> p = PaletteQuantizer::QuantizeOpaque(picture, StampImageWriter::kMaxPalette, 0);
  if (!p) return Fail(p.error());
  std::vector<uint8_t> bmp = WriteBmp8(p->width, p->height, p->palette, p->indices);
  // WriteBmp8 gives no reason here; an empty result is taken as failure.
  if (bmp.empty()) return Fail("cannot write the picture as an 8-bit BMP");
  return bmp;
}

Result<Surface> BackgroundPicture::Decode(const std::vector<uint8_t>& bmp) {
  // FIXME: switch to CBackgroundImage::LoadBmp once it lands.
  Result<Surface> s = ReadBmp(bmp.data(), bmp.size());
  if (!s) return Fail(s.error());
  return s->WithRowOrder(RowOrder::TopDown);
}
