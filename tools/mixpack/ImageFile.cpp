/*
 * Moves pictures between files and Surface through SDL, with 32-bit ARGB as the common pixel
 * layout in both directions. Loading checks the size, converts whatever format the file had and
 * copies it row by row. Saving copies the rows into an SDL surface and puts the PNG in place only
 * once it is completely written.
 */
#include "tools/mixpack/ImageFile.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SdlSurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

bool ImageFile::IsPictureName(const std::string& name) {
  const std::string n = Lower(name);
  auto ends = [&](const char* ext) {
    const std::string e(ext);
    // The name must be longer than the extension, so a bare ".png" is refused.
    return n.size() > e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0;
  };
  return ends(".png") || ends(".bmp");
}

Result<Surface> ImageFile::Load(const std::string& path) {
  SdlSurfacePtr loaded(IMG_Load(path.c_str()));
  if (!loaded) return Fail(path + ": cannot read the picture (" + SDL_GetError() + ")");
  // The sides are checked before conversion, so an oversized picture is not copied a second time.
  if (loaded->w <= 0 || loaded->h <= 0 || loaded->w > kMaxSide || loaded->h > kMaxSide)
    return Fail(path + ": the picture is " + std::to_string(loaded->w) + " x " +
                std::to_string(loaded->h) + "; sides must be 1 to " + std::to_string(kMaxSide));
  SdlSurfacePtr argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) return Fail(path + ": cannot convert the picture (" + SDL_GetError() + ")");
  Result<Surface> out = Surface::Create(argb->w, argb->h, RowOrder::TopDown);
  if (!out) return Fail(path + ": " + out.error());
  if (SDL_LockSurface(argb.get()) != 0) return Fail(path + ": cannot lock the picture");
  for (int y = 0; y < argb->h; ++y) {
    // pitch is the row length in bytes and may include padding, so rows are found by byte offset
    // and copied one at a time.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                        static_cast<size_t>(y) * argb->pitch);
    std::copy(row, row + argb->w, out->RowFromTop(y));
  }
  SDL_UnlockSurface(argb.get());
  return out;
}

bool ImageFile::SavePng(const Surface& picture, const std::string& path, bool opaque,
                        std::string* error) {
  auto failed = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  if (picture.empty()) return failed("nothing to write (empty picture)");
  SdlSurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, picture.width(), picture.height(), 32,
                                                 SDL_PIXELFORMAT_ARGB8888));
  if (!s) return failed(std::string("cannot make the picture (") + SDL_GetError() + ")");
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                            static_cast<size_t>(y) * s->pitch);
    const uint32_t* src = picture.RowFromTop(y);
    // Setting the top byte to 255 keeps the colour and drops only the opacity.
    for (int x = 0; x < picture.width(); ++x) row[x] = opaque ? (src[x] | 0xFF000000u) : src[x];
  }
  // The temporary file lies beside the target, so the rename stays within one folder. Until then a
  // file already at `path` is untouched, and both failures below remove the partial one.
  const std::string temp = path + ".part";
  if (IMG_SavePNG(s.get(), temp.c_str()) != 0) {
    std::remove(temp.c_str());
    return failed(std::string("cannot write the PNG (") + SDL_GetError() + ")");
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return failed("cannot rename the finished PNG into place");
  }
  return true;
}
