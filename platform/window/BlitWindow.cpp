#include "platform/window/BlitWindow.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

struct BlitTarget {
  std::mutex mutex;
  int width = 0;
  int height = 0;
  // Top-down, 0x00RRGGBB; only the pixels in `written` hold a copied colour.
  Surface pixels;
  // Every pixel a copy went through since the buffer was made or cleared: the
  // pixels the window paints, row span by row span.
  Region written;
  // Counts the times `written` was emptied (a clear, a new buffer), and the
  // times it changed at all.
  uint64_t life = 0;
  uint64_t version = 0;
  std::atomic<bool> fresh{false};
  std::atomic<uint64_t> frames{0};
  Window* window = nullptr;  // user-interface thread only
  // The area the last copy went through: its size, its clip's rectangles and
  // their intersection. A feedback thread copies through the same clip frame
  // after frame, so the intersection is only redone when one of them changes.
  int areaWidth = -1;
  int areaHeight = -1;
  bool areaClipped = false;
  std::vector<Rect> areaClip;
  Region area;
  // The last frame handed over (HandOverToWindow), bottom-up as it came,
  // while `framed`: it holds the pixels of `area`, the buffer the rest of
  // `written` (`rest`). Any copy, or a hand-over through another area, first
  // settles it into the buffer.
  std::vector<uint32_t> frame;
  int frameWidth = 0;
  int frameHeight = 0;
  bool framed = false;
  Region rest;
};

namespace {

std::mutex gTargetsMutex;
std::unordered_map<WindowHandle, std::shared_ptr<BlitTarget>> gTargets;

constexpr uint32_t kColour = 0x00FFFFFFu;

// Four pixels at a time in the compiler's generic vectors: the loop below
// stays a straight run of loads, ands and stores at -O2 too.
using Pixels4 = uint32_t __attribute__((vector_size(16)));

// A frame's top bytes are not part of its colours: they never reach the window.
void CopyColours(uint32_t* dst, const uint32_t* src, int n) {
  int x = 0;
  auto load = [src](int i) {
    Pixels4 v;
    std::memcpy(&v, src + i, sizeof v);
    return v;
  };
  auto store = [dst](int i, Pixels4 v) { std::memcpy(dst + i, &v, sizeof v); };
  for (; x + 16 <= n; x += 16) {
    const Pixels4 a = load(x), b = load(x + 4), c = load(x + 8), d = load(x + 12);
    store(x, a & kColour);
    store(x + 4, b & kColour);
    store(x + 8, c & kColour);
    store(x + 12, d & kColour);
  }
  for (; x + 4 <= n; x += 4) store(x, load(x) & kColour);
  for (; x < n; ++x) dst[x] = src[x] & kColour;
}

// The buffer holds nothing written: the next copy's area is worked out and
// recorded again, whatever the last one was.
void Forget(BlitTarget& t) {
  t.written = Region();
  t.rest = Region();
  t.framed = false;
  t.areaWidth = -1;
  t.life += 1;
  t.version += 1;
}

bool SameArea(const BlitTarget& t, int w, int h, const Region* clip) {
  return t.areaWidth == w && t.areaHeight == h && t.areaClipped == (clip != nullptr) &&
         (!clip || clip->Rects() == t.areaClip);
}

const Region& CopyArea(BlitTarget& t, int w, int h, const Region* clip) {
  if (!SameArea(t, w, h, clip)) {
    t.areaWidth = w;
    t.areaHeight = h;
    t.areaClipped = clip != nullptr;
    if (clip)
      t.areaClip = clip->Rects();
    else
      t.areaClip.clear();
    t.area = Region(Rect{0, 0, w, h});
    if (clip) t.area.Intersect(*clip);
    t.written.Union(t.area);
    t.rest = t.written;
    t.rest.Subtract(t.area);
    t.version += 1;
  }
  return t.area;
}

// Row y (top-down) of a bottom-up frame.
const uint32_t* FrameRow(const BlitTarget& t, int y) {
  return t.frame.data() + static_cast<size_t>(t.frameHeight - 1 - y) * t.frameWidth;
}

// The handed-over frame's pixels go into the buffer, as a copy would have put them.
void Settle(BlitTarget& t) {
  if (!t.framed) return;
  t.framed = false;
  for (const Rect& r : t.area.Rects())
    for (int y = r.top; y < r.bottom; ++y)
      CopyColours(t.pixels.Row(y) + r.left, FrameRow(t, y) + r.left, r.Width());
}

// The buffer follows the window's size at the time of the copy; false when
// a buffer of that size cannot be had.
bool FitBuffer(BlitTarget& t) {
  const int ww = t.width, wh = t.height;
  if (t.pixels.width() == ww && t.pixels.height() == wh) return true;
  auto made = Surface::Create(std::max(0, ww), std::max(0, wh));
  if (!made) return false;
  t.pixels = made.take();
  Forget(t);
  return true;
}

bool BlockFits(const void* pixels, int width, int height) {
  return pixels && width > 0 && height > 0 && width <= Surface::kMaxSide &&
         height <= Surface::kMaxSide;
}

// Another thread's frame needs the loop to take a turn; the user-interface
// thread's own (the canned animation's, from its timer) is collected by the
// painting that ends the turn it came in, so waking the loop again would only
// add an empty turn per frame.
void WakeForFrame() {
  if (!OnUiThread()) WakeMessageLoop();
}

std::shared_ptr<BlitTarget> Find(WindowHandle window) {
  std::lock_guard lock(gTargetsMutex);
  auto it = gTargets.find(window);
  return it == gTargets.end() ? nullptr : it->second;
}

}  // namespace

BlitWindow::BlitWindow() : target_(std::make_shared<BlitTarget>()) {}

BlitWindow::~BlitWindow() {
  std::lock_guard lock(gTargetsMutex);
  for (auto it = gTargets.begin(); it != gTargets.end();)
    it = it->second == target_ ? gTargets.erase(it) : std::next(it);
}

uint64_t BlitWindow::frames() const {
  return target_->frames.load();
}

bool BlitWindow::OnCreate() {
  {
    std::lock_guard lock(target_->mutex);
    target_->window = this;
    target_->width = width();
    target_->height = height();
  }
  std::lock_guard lock(gTargetsMutex);
  gTargets[handle()] = target_;
  return true;
}

void BlitWindow::OnDestroy() {
  {
    std::lock_guard lock(target_->mutex);
    target_->window = nullptr;
  }
  std::lock_guard lock(gTargetsMutex);
  gTargets.erase(handle());
}

const Region* BlitWindow::OpaqueArea() {
  std::lock_guard lock(target_->mutex);
  const Rect within{0, 0, std::min(target_->pixels.width(), width()),
                    std::min(target_->pixels.height(), height())};
  if (target_->version != answerVersion_ || within != answerWithin_) {
    answer_ = target_->written;
    answer_.Intersect(within);
    answerVersion_ = target_->version;
    answerWithin_ = within;
  }
  answered_ = true;
  answeredLife_ = target_->life;
  return &answer_;
}

void BlitWindow::OnPaint(Canvas& canvas) {
  std::lock_guard lock(target_->mutex);
  // Written pixels only grow in a buffer's life; another thread cleared it or
  // made a new one since the parent skipped its background here.
  if (answered_ && answeredLife_ != target_->life) InvalidateOwnArea();
  answered_ = false;
  // The size the next copy from another thread works with.
  target_->width = width();
  target_->height = height();
  const Surface& s = target_->pixels;
  Surface& dst = canvas.target();
  const Point o = canvas.origin();
  // The canvas clip is the window's rectangle within its parent's; keep to
  // the window, the buffer and the back buffer.
  const int left = std::max(0, -o.x);
  const int right = std::min({s.width(), width(), dst.width() - o.x});
  const int top = std::max(0, -o.y);
  const int bottom = std::min({s.height(), height(), dst.height() - o.y});
  const BlitTarget& t = *target_;
  for (const Rect& r : (t.framed ? t.rest : t.written).Rects()) {
    const int x0 = std::max(r.left, left), x1 = std::min(r.right, right);
    const int y0 = std::max(r.top, top), y1 = std::min(r.bottom, bottom);
    for (int y = y0; y < y1 && x0 < x1; ++y)
      std::memcpy(dst.RowFromTop(o.y + y) + o.x + x0, s.Row(y) + x0,
                  static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
  }
  if (!t.framed) return;
  // The handed-over frame's own area, straight from the frame: its top bytes
  // are zero already (HandOverToWindow's contract), so rows go as they are.
  for (const Rect& r : t.area.Rects()) {
    const int x0 = std::max(r.left, left), x1 = std::min({r.right, right, t.frameWidth});
    const int y0 = std::max(r.top, top), y1 = std::min({r.bottom, bottom, t.frameHeight});
    for (int y = y0; y < y1 && x0 < x1; ++y)
      std::memcpy(dst.RowFromTop(o.y + y) + o.x + x0, FrameRow(t, y) + x0,
                  static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
  }
}

bool BlitToWindow(WindowHandle window, const uint32_t* pixels, int width, int height,
                  const Region* clip) {
  if (!BlockFits(pixels, width, height)) return false;
  std::shared_ptr<BlitTarget> t = Find(window);
  if (!t) return false;
  {
    std::lock_guard lock(t->mutex);
    if (!t->window || !FitBuffer(*t)) return false;
    Settle(*t);
    const int w = std::min(width, t->pixels.width());
    const int h = std::min(height, t->pixels.height());
    for (const Rect& r : CopyArea(*t, w, h, clip).Rects()) {
      for (int y = r.top; y < r.bottom; ++y) {
        const uint32_t* src = pixels + static_cast<size_t>(height - 1 - y) * width;
        uint32_t* dst = t->pixels.Row(y);
        CopyColours(dst + r.left, src + r.left, r.Width());
      }
    }
  }
  t->frames.fetch_add(1);
  t->fresh.store(true);
  WakeForFrame();
  return true;
}

bool HandOverToWindow(WindowHandle window, std::vector<uint32_t>& pixels, int width, int height,
                      const Region* clip) {
  if (!BlockFits(pixels.data(), width, height) ||
      pixels.size() < static_cast<size_t>(width) * height)
    return false;
  std::shared_ptr<BlitTarget> t = Find(window);
  if (!t) return false;
  {
    std::lock_guard lock(t->mutex);
    if (!t->window || !FitBuffer(*t)) return false;
    const int w = std::min(width, t->pixels.width());
    const int h = std::min(height, t->pixels.height());
    // A frame of another shape, or through another area, than the one held.
    if (t->frameWidth != width || t->frameHeight != height || !SameArea(*t, w, h, clip)) Settle(*t);
    CopyArea(*t, w, h, clip);
    t->frame.swap(pixels);
    t->frameWidth = width;
    t->frameHeight = height;
    t->framed = true;
  }
  pixels.resize(static_cast<size_t>(width) * height);
  t->frames.fetch_add(1);
  t->fresh.store(true);
  WakeForFrame();
  return true;
}

bool ClearBlitWindow(WindowHandle window) {
  std::shared_ptr<BlitTarget> t = Find(window);
  if (!t) return false;
  {
    std::lock_guard lock(t->mutex);
    Forget(*t);
  }
  t->fresh.store(true);
  WakeForFrame();
  return true;
}

void CollectBlitUpdates() {
  std::vector<std::shared_ptr<BlitTarget>> fresh;
  {
    std::lock_guard lock(gTargetsMutex);
    for (auto& [handle, t] : gTargets)
      if (t->fresh.exchange(false)) fresh.push_back(t);
  }
  for (auto& t : fresh) {
    std::lock_guard lock(t->mutex);
    if (t->window) t->window->InvalidateOwnArea();
  }
}
