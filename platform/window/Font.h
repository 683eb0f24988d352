// Font: the dialog font (a sans face at the pixel size of an 8-point dialog
// font), found through fontconfig and drawn with SDL2_ttf, both loaded with
// the first text drawn (the main window draws none, so the player starts
// without them); rendered strings are cached, since controls draw the same
// few labels every frame.
// Thread contract: user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Surface.h"

class Font {
 public:
  // 8 points at 96 dots per inch.
  static constexpr int kDialogFontPixels = 11;
  static constexpr const char* kFallbackPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

  // The process-wide dialog font; null when no font could be opened (text is
  // then not drawn, and nothing else fails).
  static Font* Dialog();

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The rendered text as a coverage mask: each pixel's low byte is the ink
  // (0 to 255). Empty text gives an empty surface. Cached.
  const Surface& Render(std::string_view text);
  int TextWidth(std::string_view text);
  int lineHeight() const { return lineHeight_; }
  int ascent() const { return ascent_; }
  const std::string& path() const { return path_; }

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  int lineHeight_ = 0;
  int ascent_ = 0;
  std::string path_;
};
