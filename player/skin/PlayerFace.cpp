#include "player/skin/PlayerFace.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/BmpFile.h"
#include "player/skin/RegionFromBitmap.h"

namespace {

constexpr int kOpen = 0;
constexpr int kOpt = 6;
constexpr int kVis = 8;

// Copies the top-left w x h of src to (x, y) of dst, both top-down, clipped to both.
void CopyArea(const Surface& src, Surface& dst, int x, int y, int w, int h) {
  w = std::min({w, src.width(), dst.width() - x});
  h = std::min({h, src.height(), dst.height() - y});
  const int sx = std::max(0, -x), sy = std::max(0, -y);
  for (int row = sy; row < h; ++row) {
    const uint32_t* from = src.RowFromTop(row);
    std::copy(from + sx, from + std::max(sx, w), dst.RowFromTop(y + row) + x + sx);
  }
}

// A working file read and then deleted, whether or not it decoded.
Result<Surface> TakeFile(const std::string& path) {
  Result<Surface> picture = ReadBmpFile(path);
  unlink(path.c_str());
  if (!picture) return Fail(picture.error());
  return picture.take().WithRowOrder(RowOrder::TopDown);
}

}  // namespace

PlayerFace::Looks PlayerFace::MixPlaying() {
  Looks looks;
  looks.fill(ButtonLook::kNormal);
  for (int k : {kOpen, kOpt, kVis}) looks[static_cast<size_t>(k)] = ButtonLook::kDisabled;
  return looks;
}

Result<PlayerFace> PlayerFace::TakeWorkingFiles(const CSkin& skin) {
  const std::string folder = skin.WorkingFolder() + "/";
  PlayerFace face;
  Result<Surface> picture = TakeFile(folder + CSkin::kSkinPictureFile);
  // Every button's files go even when the skin picture is bad: working files
  // are consumed by whoever loads them.
  std::string error = picture ? "" : picture.error();
  for (size_t k = 0; k < buttonNames.size(); ++k) {
    for (size_t look = 0; look < kLooks; ++look) {
      Result<Surface> button = TakeFile(folder + buttonNames[k] + CSkin::kButtonFileSuffixes[look]);
      if (button) {
        face.buttons_[k][look] = button.take();
      } else if (look == static_cast<size_t>(ButtonLook::kNormal) && error.empty()) {
        error = button.error();
      }
    }
  }
  if (!error.empty()) return Fail(error);
  face.skin_ = picture.take();
  face.rects_ = skin.buttonRects;
  // A picture the region cannot be built from leaves the window unshaped.
  std::unique_ptr<Region> outline = RegionFromBitmap(&face.skin_, kSkinTransparentKey, true);
  face.outline_ = outline ? *outline : Region(Rect{0, 0, face.width(), face.height()});
  return face;
}

Rect PlayerFace::ButtonPlace(int k) const {
  const Rect& r = rects_[static_cast<size_t>(k)];
  const Surface& normal = buttons_[static_cast<size_t>(k)][0];
  return Rect{r.left, r.top, r.left + normal.width(), r.top + normal.height()};
}

Surface PlayerFace::Paint(const Looks& looks, uint32_t outside) const {
  Surface full = skin_.WithRowOrder(RowOrder::TopDown);
  for (int k = 0; k < kSkinButtonCount; ++k) {
    const auto& pictures = buttons_[static_cast<size_t>(k)];
    const Surface* picture = &pictures[static_cast<size_t>(looks[static_cast<size_t>(k)])];
    if (picture->empty()) picture = &pictures[0];
    const Rect place = ButtonPlace(k);
    CopyArea(*picture, full, place.left, place.top, place.Width(), place.Height());
  }
  Surface face = Surface::Create(width(), height(), RowOrder::TopDown, outside).take();
  for (const Rect& r : outline_.Rects()) {
    for (int y = r.top; y < r.bottom; ++y)
      std::copy(full.RowFromTop(y) + r.left, full.RowFromTop(y) + r.right,
                face.RowFromTop(y) + r.left);
  }
  return face;
}
