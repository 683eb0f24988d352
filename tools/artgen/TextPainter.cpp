/*
 * Renders text with FreeType, one glyph at a time, and blends it onto a canvas. Create opens the
 * library and both faces, and the painter owns them until it is destroyed. DrawCentred uses
 * Measure to find the start and passes it to Draw. Measure and Draw both set the size on the
 * shared face and overwrite its glyph slot, so calls must not overlap.
 */
#include "tools/artgen/TextPainter.h"

#include <freetype/freetype.h>

#include <cmath>

struct TextPainter::Impl {
  FT_Library library = nullptr;
  FT_Face regular = nullptr;
  FT_Face bold = nullptr;
  // Faces go before the library, since FT_Done_FreeType also frees any faces still open. The null
  // checks cover a Create that stopped halfway.
  ~Impl() {
    if (regular) FT_Done_Face(regular);
    if (bold) FT_Done_Face(bold);
    if (library) FT_Done_FreeType(library);
  }
  FT_Face Get(Face f) const { return f == Face::Bold ? bold : regular; }
};

TextPainter::TextPainter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TextPainter::~TextPainter() = default;

// On an early return impl's destructor releases whatever was already opened.
Result<std::unique_ptr<TextPainter>> TextPainter::Create() {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library)) return Fail("FreeType cannot start");
  if (FT_New_Face(impl->library, kRegularPath, 0, &impl->regular))
    return Fail(std::string(kRegularPath) + ": cannot load the font (install fonts-dejavu-core)");
  if (FT_New_Face(impl->library, kBoldPath, 0, &impl->bold))
    return Fail(std::string(kBoldPath) + ": cannot load the font (install fonts-dejavu-core)");
  return std::unique_ptr<TextPainter>(new TextPainter(std::move(impl)));
}

int TextPainter::Measure(const std::string& text, Face face, int pixelSize) {
  FT_Face f = impl_->Get(face);
  FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
  long width = 0;
  // Each byte is taken as a character code, so a multi-byte UTF-8 character counts as several
  // glyphs. Glyphs that fail to load add no width.
  for (unsigned char ch : text) {
    if (FT_Load_Char(f, ch, FT_LOAD_DEFAULT)) continue;
    width += f->glyph->advance.x;
  }
  // Advances are in 1/64 pixel; the sum is cut to whole pixels only once.
  return static_cast<int>(width >> 6);
}

void TextPainter::Draw(ArtCanvas& canvas, const std::string& text, Face face, int pixelSize,
                       float x, float baseline, const Rgba& colour) {
  FT_Face f = impl_->Get(face);
  FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
  long pen = std::lround(x * 64);
  const int base = static_cast<int>(std::lround(baseline));
  for (unsigned char ch : text) {
    if (FT_Load_Char(f, ch, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot g = f->glyph;
    const int left = static_cast<int>(pen >> 6) + g->bitmap_left;
    // bitmap_top counts upwards from the baseline, while canvas rows grow downwards.
    const int top = base - g->bitmap_top;
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const unsigned char cover = g->bitmap.buffer[row * g->bitmap.pitch + col];
        if (cover)
          canvas.Blend(left + static_cast<int>(col), top + static_cast<int>(row), colour,
                       cover / 255.0f);
      }
    pen += g->advance.x;
  }
}

void TextPainter::DrawCentred(ArtCanvas& canvas, const std::string& text, Face face, int pixelSize,
                              float left, float top, float right, float bottom,
                              const Rgba& colour) {
  const int w = Measure(text, face, pixelSize);
  // DejaVu's cap height is about 0.73 of the pixel size.
  const float cap = pixelSize * 0.73f;
  // Rounds to whole pixels. Text wider than the box starts left of it and is not clipped here.
  const float x = std::floor((left + right - w) / 2 + 0.5f);
  // The baseline is half a cap height below the middle: size 20 in a box from 0 to 40 gives 27.
  const float baseline = std::floor((top + bottom + cap) / 2 + 0.5f);
  Draw(canvas, text, face, pixelSize, x, baseline, colour);
}
