#include "player/vis/CannedHandler.h"

#include <algorithm>
#include <cstring>

#include "player/mix/CStampSeq.h"
#include "player/vis/CurrentCanned.h"
#include "player/vis/PixelVector.h"

CannedHandler::CannedHandler(VisHost& host, intptr_t window, int width, int height)
    : Handler(host, window, width, height),
      canvas_(std::make_unique<StampCanvas>(surface_, width, height)) {}

CannedHandler::~CannedHandler() {
  // First of all, so no tick can start on what follows and a running one ends.
  CurrentCanned::Release(this);
}

void CannedHandler::Update(const FeedbackEvent&) {}

void CannedHandler::SetColourIndex(int i) {
  if (i < 0 || i >= kPaletteSize) return;
  colourIndex = i;
  colour = kPalette[static_cast<size_t>(i)];
}

void CannedHandler::SetPulse(bool on) {
  pulse = on;
  fadeLevel = 0;
  fadeDirection = on ? -1 : 0;
}

void CannedHandler::SetCycling(bool on, int i) {
  cycling = on;
  if (on) {
    holdTicks = 0;
    SetColourIndex(i);
  }
}

void CannedHandler::ShowPicture(const CBackgroundImage& p) {
  canvas_->CopyPicture(p);
}

void CannedHandler::HidePicture() {
  canvas_->Fill(StampCanvas::kBlank);
  surface_.Clear(kGrey);
}

void CannedHandler::StepColour() {
  // A cue may have left an index outside the palette; wrap from where it is.
  colourIndex = ((colourIndex + 1) % kPaletteSize + kPaletteSize) % kPaletteSize;
  colour = kPalette[static_cast<size_t>(colourIndex)];
}

void CannedHandler::BeginFrame() {
  // The whole surface starts grey; Compose repaints every row but the top
  // one, so only that row needs the grey written here.
  if (surface_.height() > 0) {
    pixelvector::Fill(surface_.Row(surface_.height() - 1), static_cast<size_t>(surface_.width()),
                      kGrey);
  }
  if (pulse) {
    FadeStep();
  } else {
    fadeLevel = 0;
    if (cycling) {
      if (holdTicks < kHoldTicks) {
        holdTicks += 1;
      } else {
        holdTicks = 0;
        StepColour();
      }
    }
  }
  Compose(colour, fadeLevel);
}

void CannedHandler::FadeStep() {
  if (fadeDirection < 0) {
    fadeLevel = std::min(fadeLevel + kFadeStep, kFadeMax);
    if (fadeLevel >= kFadeMax) {
      if (cycling) {
        StepColour();
        fadeDirection = +1;
      } else {
        fadeDirection = 0;
      }
    }
  } else if (fadeDirection > 0) {
    fadeLevel = std::max(fadeLevel - kFadeStep, 0);
    if (fadeLevel <= 0) fadeDirection = cycling ? -1 : 0;
  }
}

void CannedHandler::Compose(uint32_t c, int level) {
  const int l = std::clamp(level, 0, kFadeMax);
  int r = static_cast<int>((c >> 16) & 0xFF);
  int g = static_cast<int>((c >> 8) & 0xFF);
  int b = static_cast<int>(c & 0xFF);
  if (pulse) {
    r = std::max(r - l, kDarkest);
    g = std::max(g - l, kDarkest);
    b = std::max(b - l, kDarkest);
  }
  const int w = surface_.width();
  const int rows = surface_.writableRows();  // the top row keeps BeginFrame's grey
  if (!pictureShown) {
    const uint32_t flat = static_cast<uint32_t>(r << 16 | g << 8 | b);
    pixelvector::Fill(surface_.pixels(), static_cast<size_t>(w) * rows, flat);
    return;
  }
  const uint32_t* layer = canvas_->surfaceOrder();
  uint32_t* out = surface_.pixels();
  const size_t count = static_cast<size_t>(w) * rows;
  if (r < kShowPictureBelow && g < kShowPictureBelow && b < kShowPictureBelow) {
    std::copy(layer, layer + count, out);
    return;
  }
  // Only the picture's channels brighter than 255 - L show through. With the
  // levels the fade produces the sums stay within 255; a cue that set the level
  // by hand is held to it too.
  const int t = kFadeMax - l;
  // Byte by byte: the picture less the smaller of it and t, then added to the
  // colour but by no more than the colour's headroom to 255.
  namespace pv = pixelvector;
  const pv::Bytes16 threshold =
      reinterpret_cast<pv::Bytes16>(pv::Pixels4{} + static_cast<uint32_t>(t) * 0x010101u);
  const pv::Bytes16 base =
      reinterpret_cast<pv::Bytes16>(pv::Pixels4{} + static_cast<uint32_t>(r << 16 | g << 8 | b));
  const pv::Bytes16 headroom = ~base;
  size_t i = 0;
  for (; i + pv::kLanes <= count; i += pv::kLanes) {
    const pv::Bytes16 q = reinterpret_cast<pv::Bytes16>(pv::Load(layer + i));
    const pv::Bytes16 over = q - (q < threshold ? q : threshold);
    pv::Store(out + i, reinterpret_cast<pv::Pixels4>(base + (over < headroom ? over : headroom)));
  }
  for (; i < count; ++i) {
    const uint32_t p = layer[i];
    const int pr = static_cast<int>(p >> 16 & 0xFF);
    const int pg = static_cast<int>(p >> 8 & 0xFF);
    const int pb = static_cast<int>(p & 0xFF);
    const int or_ = std::min(r + std::max(pr - t, 0), 255);
    const int og = std::min(g + std::max(pg - t, 0), 255);
    const int ob = std::min(b + std::max(pb - t, 0), 255);
    out[i] = static_cast<uint32_t>(or_ << 16 | og << 8 | ob);
  }
}

namespace {

enum class Cover { None, Full, Partly };

// Whether four stamp pixels are all clear, all opaque, or neither.
Cover Opacity(pixelvector::Pixels4 s) {
  uint64_t alpha[2];
  const pixelvector::Pixels4 a = s & 0xFF000000u;
  std::memcpy(alpha, &a, sizeof alpha);
  if ((alpha[0] | alpha[1]) == 0) return Cover::None;
  if ((alpha[0] & alpha[1]) == 0xFF000000FF000000u) return Cover::Full;
  return Cover::Partly;
}

}  // namespace

void CannedHandler::DrawStamp(CStampSeq& sequence) {
  const CStampImage* image = sequence.CurrentImage();
  if (image == nullptr) return;
  const int64_t x0 = int64_t{sequence.x} + sequence.xOffset;
  const int64_t y0 = int64_t{sequence.y} + sequence.yOffset;
  const int64_t w = image->width;
  const int64_t h = image->height;
  const bool whole = image->stride >= image->width && image->width >= 0 && image->height >= 0 &&
                     image->pixels.size() >= static_cast<size_t>(image->stride) * image->height;
  if (whole) {
    // Only the part inside the writable rows and columns is visited.
    const int64_t i0 = std::max<int64_t>(0, -x0);
    const int64_t i1 = std::min<int64_t>(w, surface_.width() - x0);
    const int64_t k0 = std::max<int64_t>(0, -y0);
    const int64_t k1 = std::min<int64_t>(h, surface_.writableRows() - y0);
    for (int64_t k = k0; k < k1; ++k) {
      const int sy = static_cast<int>(y0 + k);
      uint32_t* row = surface_.Row(sy);
      const uint32_t* src = image->pixels.data() + static_cast<size_t>(k) * image->stride;
      int64_t i = i0;
      for (; i + pixelvector::kLanes <= i1; i += pixelvector::kLanes) {
        uint32_t* d = row + (x0 + i);
        const pixelvector::Pixels4 s = pixelvector::Load(src + i);
        // A stamp is mostly clear around its shape and opaque inside it: four
        // such pixels leave the frame or replace it without blending.
        switch (Opacity(s)) {
          case Cover::None:
            continue;
          case Cover::Full:
            pixelvector::Store(d, s & 0x00FFFFFFu);
            continue;
          case Cover::Partly:
            break;
        }
        const pixelvector::Ints4 shows = reinterpret_cast<pixelvector::Ints4>((s >> 24) != 0);
        pixelvector::Store(
            d, pixelvector::Select(shows, Blend(pixelvector::Load(d), s), pixelvector::Load(d)));
      }
      for (; i < i1; ++i) {
        const uint32_t s = src[i];
        if ((s >> 24) == 0) continue;
        uint32_t& d = row[x0 + i];
        d = Blend(d, s);
      }
    }
  }
  sequence.Advance();
}

void CannedHandler::Present() {
  // BeginFrame repaints every pixel, so the frame can go without a copy.
  surface_.HandOver();
}
