/*
 * Opens one sans font at run time and turns strings into coverage masks. The first call to
 * Font::Dialog loads the two libraries, asks fontconfig for a file, falls back to a fixed path and
 * keeps the outcome, even a failure, for the life of the process. Every later library call goes
 * through the function table that the font's Impl points to. Render keeps its masks in a list
 * ordered by use, with a hash index into it, and drops the oldest when full.
 */
#include "platform/window/Font.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <list>
#include <unordered_map>

namespace {

constexpr size_t kRenderCacheLimit = 256;
// The libraries' names, as their run-time packages install them.
constexpr char kTtfLibrary[] = "libSDL2_ttf-2.0.so.0";
constexpr char kFontconfigLibrary[] = "libfontconfig.so.1";

// SDL2_ttf and fontconfig (with FreeType, HarfBuzz and GLib behind them) are
// loaded with the first text a dialog draws: the main window draws none, so
// the player starts without them. Loaded for good, as SDL keeps what it
// opened for them until the end.
struct TextLibraries {
  // Taking the types from the headers with decltype keeps the signatures in step without linking
  // to the libraries, since the operand is never evaluated.
  decltype(&TTF_WasInit) wasInit;
  decltype(&TTF_Init) init;
  decltype(&TTF_OpenFont) openFont;
  decltype(&TTF_CloseFont) closeFont;
  decltype(&TTF_FontLineSkip) lineSkip;
  decltype(&TTF_FontAscent) ascent;
  decltype(&TTF_RenderUTF8_Blended) renderBlended;
  decltype(&TTF_SizeUTF8) sizeUtf8;
  decltype(&FcInitLoadConfigAndFonts) loadConfig;
  decltype(&FcNameParse) nameParse;
  decltype(&FcConfigDestroy) configDestroy;
  decltype(&FcConfigSubstitute) configSubstitute;
  decltype(&FcDefaultSubstitute) defaultSubstitute;
  decltype(&FcFontMatch) fontMatch;
  decltype(&FcPatternGetString) patternGetString;
  decltype(&FcPatternDestroy) patternDestroy;

  // Null when either library or one of its functions is missing.
  static const TextLibraries* Get() {
    // A null result is kept too, so a failed load isn't tried again.
    static const std::unique_ptr<TextLibraries> loaded = Load();
    return loaded.get();
  }

 private:
  template <typename F>
  static bool Find(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(::dlsym(library, name));
    return out != nullptr;
  }

  static std::unique_ptr<TextLibraries> Load() {
    // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load and not a
    // later call during painting.
    void* ttf = ::dlopen(kTtfLibrary, RTLD_NOW | RTLD_LOCAL);
    void* fc = ::dlopen(kFontconfigLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!ttf || !fc) return nullptr;
    auto t = std::make_unique<TextLibraries>();
    // One missing function rejects the whole table, so users of a non-null table need not check
    // single pointers.
    const bool all =
        Find(ttf, "TTF_WasInit", t->wasInit) && Find(ttf, "TTF_Init", t->init) &&
        Find(ttf, "TTF_OpenFont", t->openFont) && Find(ttf, "TTF_CloseFont", t->closeFont) &&
        Find(ttf, "TTF_FontLineSkip", t->lineSkip) && Find(ttf, "TTF_FontAscent", t->ascent) &&
        Find(ttf, "TTF_RenderUTF8_Blended", t->renderBlended) &&
        Find(ttf, "TTF_SizeUTF8", t->sizeUtf8) &&
        Find(fc, "FcInitLoadConfigAndFonts", t->loadConfig) &&
        Find(fc, "FcNameParse", t->nameParse) && Find(fc, "FcConfigDestroy", t->configDestroy) &&
        Find(fc, "FcConfigSubstitute", t->configSubstitute) &&
        Find(fc, "FcDefaultSubstitute", t->defaultSubstitute) &&
        Find(fc, "FcFontMatch", t->fontMatch) &&
        Find(fc, "FcPatternGetString", t->patternGetString) &&
        Find(fc, "FcPatternDestroy", t->patternDestroy);
    return all ? std::move(t) : nullptr;
  }
};

std::string MatchSansFont(const TextLibraries& lib) {
  std::string found;
  // A configuration of our own, released after the one look-up.
  FcConfig* config = lib.loadConfig();
  if (!config) return found;
  FcPattern* pattern = lib.nameParse(reinterpret_cast<const FcChar8*>("sans"));
  if (!pattern) {
    lib.configDestroy(config);
    return found;
  }
  // fontconfig expects both substitutions, the configuration's and then the defaults, before a
  // match is asked for.
  lib.configSubstitute(config, pattern, FcMatchPattern);
  lib.defaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = lib.fontMatch(config, pattern, &result)) {
    FcChar8* file = nullptr;
    // The file name is owned by the matched pattern, so it is copied before the pattern is
    // destroyed.
    if (lib.patternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
      found = reinterpret_cast<const char*>(file);
    lib.patternDestroy(match);
  }
  lib.patternDestroy(pattern);
  lib.configDestroy(config);
  return found;
}

}  // namespace

struct Font::Impl {
  const TextLibraries* lib = nullptr;
  TTF_Font* font = nullptr;
  // Least recently used first.
  std::list<std::pair<std::string, Surface>> order;
  // List iterators stay valid when other entries are moved or erased, which is why the index can
  // store them.
  std::unordered_map<std::string, std::list<std::pair<std::string, Surface>>::iterator> index;
  Surface empty;
  ~Impl() {
    // The font has to be closed through the table, so lib must be set whenever font is.
    if (font) lib->closeFont(font);
  }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  lineHeight_ = impl_->lib->lineSkip(impl_->font);
  ascent_ = impl_->lib->ascent(impl_->font);
}

Font::~Font() = default;

Font* Font::Dialog() {
  static std::unique_ptr<Font> font = []() -> std::unique_ptr<Font> {
    const TextLibraries* lib = TextLibraries::Get();
    // TTF_Init returns 0 on success and is skipped if the library is already initialised.
    if (!lib || (!lib->wasInit() && lib->init() != 0)) return nullptr;
    // The matched font is tried first; an empty path means that no match was found, and a file
    // that won't open leads on to the fallback.
    for (const std::string& path : {MatchSansFont(*lib), std::string(kFallbackPath)}) {
      if (path.empty()) continue;
      if (TTF_Font* ttf = lib->openFont(path.c_str(), kDialogFontPixels)) {
        auto impl = std::make_unique<Impl>();
        impl->lib = lib;
        impl->font = ttf;
        // The constructor is private, so std::make_unique can't be used here.
        std::unique_ptr<Font> made(new Font(std::move(impl)));
        made->path_ = path;
        return made;
      }
    }
    return nullptr;
  }();
  return font.get();
}

// The returned reference lives in the cache, so it holds only until a later call evicts that
// entry.
const Surface& Font::Render(std::string_view text) {
  if (text.empty()) return impl_->empty;
  std::string key(text);
  if (auto it = impl_->index.find(key); it != impl_->index.end()) {
    // Moves the entry to the most recently used end without copying it or invalidating its
    // iterator.
    impl_->order.splice(impl_->order.end(), impl_->order, it->second);
    return it->second->second;
  }
  // Stays empty if any step below fails, and is cached like that; Canvas::DrawText skips empty
  // masks.
  Surface mask;
  SDL_Color white{255, 255, 255, 255};
  if (SDL_Surface* glyphs = impl_->lib->renderBlended(impl_->font, key.c_str(), white)) {
    // The fixed format puts alpha in the top byte, whatever layout the glyphs came in.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(glyphs);
    if (argb) {
      if (auto made = Surface::Create(argb->w, argb->h); made) {
        mask = made.take();
        SDL_LockSurface(argb);
        for (int y = 0; y < argb->h; ++y) {
          // The pitch is in bytes and may include padding, so rows are found by byte offset.
          const auto* src = reinterpret_cast<const uint32_t*>(
              static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch);
          uint32_t* dst = mask.Row(y);
          // The glyphs are white, so only alpha carries the shape: 0x80FFFFFF becomes ink 128.
          for (int x = 0; x < argb->w; ++x) dst[x] = src[x] >> 24;
        }
        SDL_UnlockSurface(argb);
      }
      SDL_FreeSurface(argb);
    }
  }
  if (impl_->order.size() >= kRenderCacheLimit) {
    // The index entry goes first, because its key is read from the list node that is then removed.
    // With 256 strings cached, a new one pushes out the one unused for longest.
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
  // SDL2_ttf needs a terminated string, which a string_view doesn't promise.
  std::string copy(text);
  if (impl_->lib->sizeUtf8(impl_->font, copy.c_str(), &w, &h) != 0) return 0;
  return w;
}
