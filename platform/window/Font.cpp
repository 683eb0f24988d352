/*
 * Finds a sans font file through fontconfig, opens it once for the process and turns strings into
 * coverage masks. Dialog makes the single font on first use; Render and TextWidth then work on its
 * SDL_ttf handle, which Impl owns and closes. Rendered masks stay in a list ordered by last use,
 * with a map from text to list position for the look-up. The list and the map must change
 * together, or the map would hold dead iterators.
 */
#include "platform/window/Font.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <list>
#include <unordered_map>

namespace {

constexpr size_t kRenderCacheLimit = 256;

std::string MatchSansFont() {
  std::string found;
  // A configuration of our own, released after the one look-up.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return found;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans"));
  if (!pattern) {
    FcConfigDestroy(config);
    return found;
  }
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    FcChar8* file = nullptr;
    // The string belongs to the matched pattern, so it is copied into found before the pattern is
    // destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
      found = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return found;
}

}  // namespace

struct Font::Impl {
  TTF_Font* font = nullptr;
  // Least recently used first.
  std::list<std::pair<std::string, Surface>> order;
  std::unordered_map<std::string, std::list<std::pair<std::string, Surface>>::iterator> index;
  Surface empty;
  ~Impl() {
    if (font) TTF_CloseFont(font);
  }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  lineHeight_ = TTF_FontLineSkip(impl_->font);
  ascent_ = TTF_FontAscent(impl_->font);
}

Font::~Font() = default;

Font* Font::Dialog() {
  // The initialiser runs once, so a failure is remembered as null and not tried again.
  static std::unique_ptr<Font> font = []() -> std::unique_ptr<Font> {
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    // The matched file comes first; an empty path or one that does not open moves on to the
    // fallback.
    for (const std::string& path : {MatchSansFont(), std::string(kFallbackPath)}) {
      if (path.empty()) continue;
      if (TTF_Font* ttf = TTF_OpenFont(path.c_str(), kDialogFontPixels)) {
        auto impl = std::make_unique<Impl>();
        impl->font = ttf;
        std::unique_ptr<Font> made(new Font(std::move(impl)));
        made->path_ = path;
        return made;
      }
    }
    return nullptr;
  }();
  return font.get();
}

// The reference points into the cache and stays good until that entry is evicted, which a later
// call with new text can do; use it before rendering many other strings.
const Surface& Font::Render(std::string_view text) {
  if (text.empty()) return impl_->empty;
  std::string key(text);
  if (auto it = impl_->index.find(key); it != impl_->index.end()) {
    // Moves the entry to the most recent end; splice keeps list iterators valid, so the map needs
    // no update.
    impl_->order.splice(impl_->order.end(), impl_->order, it->second);
    return it->second->second;
  }
  // Stays empty if rendering fails, and is cached like that, so the failure is not repeated while
  // the entry lives.
  Surface mask;
  SDL_Color white{255, 255, 255, 255};
  if (SDL_Surface* glyphs = TTF_RenderUTF8_Blended(impl_->font, key.c_str(), white)) {
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(glyphs);
    if (argb) {
      if (auto made = Surface::Create(argb->w, argb->h); made) {
        mask = made.take();
        SDL_LockSurface(argb);
        for (int y = 0; y < argb->h; ++y) {
          // Rows are stepped by pitch, which counts bytes and may exceed four times the width.
          const auto* src = reinterpret_cast<const uint32_t*>(
              static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch);
          uint32_t* dst = mask.Row(y);
          // The glyphs are white, so coverage sits in the alpha byte: 0x80FFFFFF becomes 0x80.
          for (int x = 0; x < argb->w; ++x) dst[x] = src[x] >> 24;
        }
        SDL_UnlockSurface(argb);
      }
      SDL_FreeSurface(argb);
    }
  }
  if (impl_->order.size() >= kRenderCacheLimit) {
    // The map entry goes first, because its key is read from the list node removed next.
    impl_->index.erase(impl_->order.front().first);
    impl_->order.pop_front();
  }
  impl_->order.emplace_back(key, std::move(mask));
  auto last = std::prev(impl_->order.end());
  impl_->index.emplace(std::move(key), last);
  return last->second;
}

int Font::TextWidth(std::string_view text) {
  if (text.empty()) return 0;
  int w = 0;
  int h = 0;
  std::string copy(text);
  if (TTF_SizeUTF8(impl_->font, copy.c_str(), &w, &h) != 0) return 0;
  return w;
}
