/*
 * Turns a picture's pixels into a palette and one index per pixel. Both entry points read the
 * surface top row first and count its distinct colours, and only a picture with too many goes
 * through libimagequant, which also dithers it. The resulting per-pixel colours then pass through
 * the same canonical step, which builds the palette afresh from the colours in use. Stamps are
 * stored premultiplied with a reserved transparent key, while opaque pictures carry one opacity
 * value in every palette entry.
 */
#include "tools/authoring/pictures/PaletteQuantizer.h"

#include <libimagequant.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "tools/authoring/StampImageWriter.h"

namespace {

// These deleters let unique_ptr release the library's handles on every early return in
// RunQuantizer.
struct AttrFree {
  void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct ImageFree {
  void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct ResultFree {
  void operator()(liq_result* r) const { liq_result_destroy(r); }
};

// Quantizes straight-alpha 0xAARRGGBB pixels to at most maxColours; returns
// each pixel's chosen palette colour (straight alpha, 0xAARRGGBB).
Result<std::vector<uint32_t>> RunQuantizer(const std::vector<uint32_t>& argb, int width, int height,
                                           int maxColours) {
  // libimagequant reads bytes in R, G, B, A order, so each packed pixel is taken apart by shifts,
  // whatever the machine's byte order. The library keeps a pointer to this buffer instead of
  // copying it, so the buffer must outlive `image`; declaring it first ensures that.
  std::vector<uint8_t> rgba(argb.size() * 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    rgba[4 * i + 0] = static_cast<uint8_t>(argb[i] >> 16);
    rgba[4 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgba[4 * i + 2] = static_cast<uint8_t>(argb[i]);
    rgba[4 * i + 3] = static_cast<uint8_t>(argb[i] >> 24);
  }
  std::unique_ptr<liq_attr, AttrFree> attr(liq_attr_create());
  if (!attr) return Fail("the quantizer could not start");
  if (liq_set_max_colors(attr.get(), maxColours) != LIQ_OK ||
      liq_set_quality(attr.get(), PaletteQuantizer::kMinQuality, PaletteQuantizer::kMaxQuality) !=
          LIQ_OK)
    return Fail("the quantizer refused its settings");
  std::unique_ptr<liq_image, ImageFree> image(
      liq_image_create_rgba(attr.get(), rgba.data(), width, height, 0));
  if (!image) return Fail("the quantizer refused the picture");
  liq_result* raw = nullptr;
  const liq_error err = liq_image_quantize(image.get(), attr.get(), &raw);
  // Ownership is taken before the error is looked at, so both failure returns below release
  // whatever was produced.
  std::unique_ptr<liq_result, ResultFree> result(raw);
  // The library reports this when the palette would fall below kMinQuality; it gets its own
  // message because the picture, not the tool, is the cause.
  if (err == LIQ_QUALITY_TOO_LOW)
    return Fail("too many colours to keep the picture's quality in a palette");
  if (err != LIQ_OK || !result) return Fail("the quantizer failed");
  // Dithering takes effect during remapping, so the level must be set before the remapped image is
  // written.
  liq_set_dithering_level(result.get(), PaletteQuantizer::kDitherLevel);
  std::vector<uint8_t> remapped(argb.size());
  if (liq_write_remapped_image(result.get(), image.get(), remapped.data(), remapped.size()) !=
      LIQ_OK)
    return Fail("the quantizer could not remap the picture");
  // The palette is fetched after remapping because remapping may still adjust its entries.
  const liq_palette* palette = liq_get_palette(result.get());
  std::vector<uint32_t> out(argb.size());
  for (size_t i = 0; i < argb.size(); ++i) {
    const unsigned index = remapped[i];
    if (!palette || index >= palette->count) return Fail("the quantizer gave a bad palette index");
    const liq_color c = palette->entries[index];
    out[i] = uint32_t{c.a} << 24 | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
  }
  return out;
}

// The canonical paletted form of per-pixel colours: optional leading key, then
// the other colours sorted and unique.
PalettedPicture Canonical(const std::vector<uint32_t>& colours, int width, int height, bool withKey,
                          uint32_t key) {
  std::vector<uint32_t> unique;
  unique.reserve(colours.size());
  // The key is left out here because it is put in front separately; otherwise it would appear
  // twice. For colours C, K, A, C with key K, the palette becomes K, A, C and the indices 2, 0, 1,
  // 2.
  for (uint32_t c : colours)
    if (!withKey || c != key) unique.push_back(c);
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  PalettedPicture p;
  p.width = width;
  p.height = height;
  // The key holds entry 0 even when no pixel uses it.
  if (withKey) p.palette.push_back(key);
  p.palette.insert(p.palette.end(), unique.begin(), unique.end());
  std::unordered_map<uint32_t, uint8_t> indexOf;
  // Indices are one byte, so the palette must not exceed 256 entries; both callers bring the
  // colour count down before they get here.
  for (size_t i = 0; i < p.palette.size(); ++i)
    indexOf.emplace(p.palette[i], static_cast<uint8_t>(i));
  p.indices.resize(colours.size());
  for (size_t i = 0; i < colours.size(); ++i) p.indices[i] = indexOf.at(colours[i]);
  return p;
}

// Takes the colours by value because erasing and sorting would otherwise destroy the caller's
// pixel order.
size_t DistinctCount(std::vector<uint32_t> colours, bool withKey, uint32_t key) {
  if (withKey) colours.erase(std::remove(colours.begin(), colours.end(), key), colours.end());
  std::sort(colours.begin(), colours.end());
  return static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

std::vector<uint32_t> TopDownPixels(const Surface& s) {
  std::vector<uint32_t> out;
  out.reserve(s.pixelCount());
  for (int y = 0; y < s.height(); ++y)
    out.insert(out.end(), s.RowFromTop(y), s.RowFromTop(y) + s.width());
  return out;
}

}  // namespace

uint32_t PaletteQuantizer::Premultiply(uint32_t argb) {
  const uint32_t a = argb >> 24;
  // Adding 127 before dividing by 255 rounds to nearest: channel 255 at opacity 128 gives 32767 /
  // 255 = 128.
  auto ch = [&](int shift) { return (((argb >> shift) & 0xFF) * a + 127) / 255; };
  return a << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
}

uint32_t PaletteQuantizer::Unpremultiply(uint32_t premultiplied) {
  const uint32_t a = premultiplied >> 24;
  // Opacity 0 holds no recoverable colour and would divide by zero, so the transparent key also
  // comes back as 0.
  if (a == 0) return 0;
  auto ch = [&](int shift) {
    // The cap matters only for a channel above its opacity; one equal to it gives exactly 255.
    return std::min<uint32_t>(255, (((premultiplied >> shift) & 0xFF) * 255 + a / 2) / a);
  };
  return a << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
}

Result<PalettedPicture> PaletteQuantizer::QuantizeStamp(const Surface& rgba) {
  if (rgba.empty()) return Fail("the picture is empty");
  const uint32_t key = StampImageWriter::kTransparentKey;
  const int maxColours = StampImageWriter::kMaxPalette - 1;  // the key takes one entry
  std::vector<uint32_t> straight = TopDownPixels(rgba);
  auto premultiplied = [&](const std::vector<uint32_t>& in) {
    std::vector<uint32_t> out(in.size());
    // Fully transparent pixels all become the key, whatever colour they hid. A visible pixel keeps
    // a nonzero top byte, so it cannot collide with a key of opacity 0.
    for (size_t i = 0; i < in.size(); ++i) out[i] = (in[i] >> 24) == 0 ? key : Premultiply(in[i]);
    return out;
  };
  std::vector<uint32_t> colours = premultiplied(straight);
  if (DistinctCount(colours, true, key) > static_cast<size_t>(maxColours)) {
    Result<std::vector<uint32_t>> q =
        RunQuantizer(straight, rgba.width(), rgba.height(), maxColours);
    if (!q) return Fail(q.error());
    colours = premultiplied(q.value());
  }
  return Canonical(colours, rgba.width(), rgba.height(), true, key);
}

Result<PalettedPicture> PaletteQuantizer::QuantizeOpaque(const Surface& rgb, int maxColours,
                                                         uint8_t opacity) {
  if (rgb.empty()) return Fail("the picture is empty");
  if (maxColours < 1 || maxColours > StampImageWriter::kMaxPalette) return Fail("bad palette size");
  const uint32_t top = uint32_t{opacity} << 24;
  std::vector<uint32_t> colours = TopDownPixels(rgb);
  // Opacity is forced to 255 first, so pixels differing only in their top byte count as one colour
  // and the quantizer sees an opaque picture.
  for (uint32_t& c : colours) c = (c & 0x00FFFFFFu) | 0xFF000000u;
  if (DistinctCount(colours, false, 0) > static_cast<size_t>(maxColours)) {
    Result<std::vector<uint32_t>> q = RunQuantizer(colours, rgb.width(), rgb.height(), maxColours);
    if (!q) return Fail(q.error());
    colours = q.take();
  }
  for (uint32_t& c : colours) c = (c & 0x00FFFFFFu) | top;
  return Canonical(colours, rgb.width(), rgb.height(), false, 0);
}
