// TextPainter: draws text on an ArtCanvas with FreeType from the DejaVu fonts
// (fonts-dejavu-core; its licence allows embedding rendered text).
// Thread contract: one owner thread.
#pragma once

#include <memory>
#include <string>

#include "platform/Result.h"
#include "tools/artgen/ArtCanvas.h"

class TextPainter {
 public:
  enum class Face { Regular, Bold };
  static constexpr const char* kRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static constexpr const char* kBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

  static Result<std::unique_ptr<TextPainter>> Create();
  ~TextPainter();

  // Width in pixels of text at the given pixel size.
  int Measure(const std::string& text, Face face, int pixelSize);
  // Draws with the baseline at y, starting at x.
  void Draw(ArtCanvas& canvas, const std::string& text, Face face, int pixelSize, float x,
            float baseline, const Rgba& colour);
  // Centred in the box horizontally, vertically by cap height.
  void DrawCentred(ArtCanvas& canvas, const std::string& text, Face face, int pixelSize, float left,
                   float top, float right, float bottom, const Rgba& colour);

 private:
  struct Impl;
  explicit TextPainter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
