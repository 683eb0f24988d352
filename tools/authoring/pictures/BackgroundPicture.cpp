/*
 * Converts background pictures to and from 8-bit BMP bytes. Encoding reduces the colours to a
 * palette before writing; decoding loads the bytes through the player's image class and rebuilds a
 * true-colour surface. Failures of either step come back as error results.
 */
#include "tools/authoring/pictures/BackgroundPicture.h"

#include "platform/BmpFile.h"
#include "player/skin/CBackgroundImage.h"
#include "tools/authoring/StampImageWriter.h"
#include "tools/authoring/pictures/PaletteQuantizer.h"

Result<std::vector<uint8_t>> BackgroundPicture::Encode(const Surface& picture) {
  Result<PalettedPicture> p =
      PaletteQuantizer::QuantizeOpaque(picture, StampImageWriter::kMaxPalette, 0);
  if (!p) return Fail(p.error());
  // An empty result is how the BMP writer's failure shows here.
  std::vector<uint8_t> bmp = WriteBmp8(p->width, p->height, p->palette, p->indices);
  if (bmp.empty()) return Fail("cannot write the picture as an 8-bit BMP");
  return bmp;
}

Result<Surface> BackgroundPicture::Decode(const std::vector<uint8_t>& bmp) {
  CBackgroundImage image;
  if (!image.LoadBmp(bmp.data(), bmp.size()))
    return Fail("not an 8-bit BMP the player can show (1078-byte header layout)");
  // Stored row 0 is the bottom row; the player's values carry red in the low byte.
  Result<Surface> out = Surface::Create(image.width(), image.height(), RowOrder::BottomUp);
  if (!out) return Fail(out.error());
  for (int r = 0; r < image.height(); ++r) {
    uint32_t* row = out->Row(r);
    for (int x = 0; x < image.width(); ++x) {
      const uint32_t v = image.Pixel(x, r);
      // Swaps red and blue and clears the top byte: 0x00332211 becomes 0x00112233.
      row[x] = (v & 0xFF) << 16 | (v & 0xFF00) | ((v >> 16) & 0xFF);
    }
  }
  // Rows were filled bottom-up to match the stored order, so they are turned round only here.
  return out->WithRowOrder(RowOrder::TopDown);
}
