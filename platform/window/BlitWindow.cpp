#include "platform/window/BlitWindow.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

struct BlitTarget {
  std::mutex mutex;
  int width = 0;
  int height = 0;
  // Top-down; the top byte is 0xFF where a pixel was written.
  Surface pixels;
  std::atomic<bool> fresh{false};
  std::atomic<uint64_t> frames{0};
  Window* window = nullptr;  // user-interface thread only
};

namespace {

std::mutex gTargetsMutex;
std::unordered_map<WindowHandle, std::shared_ptr<BlitTarget>> gTargets;

constexpr uint32_t kWritten = 0xFF000000u;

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

uint64_t BlitWindow::frames() const { return target_->frames.load(); }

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

void BlitWindow::OnPaint(Canvas& canvas) {
  std::lock_guard lock(target_->mutex);
  // The size the next copy from another thread works with.
  target_->width = width();
  target_->height = height();
  const Surface& s = target_->pixels;
  const int w = std::min(s.width(), width()), h = std::min(s.height(), height());
  Surface& dst = canvas.target();
  const Point o = canvas.origin();
  // The canvas clip is the window's rectangle within its parent's; keep to
  // the back buffer as well.
  const int x0 = std::max(0, -o.x), x1 = std::min(w, dst.width() - o.x);
  const int y0 = std::max(0, -o.y), y1 = std::min(h, dst.height() - o.y);
  for (int y = y0; y < y1; ++y) {
    const uint32_t* src = s.Row(y);
    uint32_t* row = dst.RowFromTop(o.y + y);
    // Written as a blend so the compiler can vectorise it.
    for (int x = x0; x < x1; ++x) {
      const uint32_t v = src[x];
      uint32_t& d = row[o.x + x];
      d = (v & kWritten) ? (v & 0x00FFFFFFu) : d;
    }
  }
}

bool BlitToWindow(WindowHandle window, const uint32_t* pixels, int width, int height, const Region* clip) {
  if (!pixels || width <= 0 || height <= 0 || width > Surface::kMaxSide || height > Surface::kMaxSide) return false;
  std::shared_ptr<BlitTarget> t = Find(window);
  if (!t) return false;
  {
    std::lock_guard lock(t->mutex);
    if (!t->window) return false;
    // The buffer follows the window's size at the time of the copy.
    const int ww = t->width, wh = t->height;
    if (t->pixels.width() != ww || t->pixels.height() != wh) {
      auto made = Surface::Create(std::max(0, ww), std::max(0, wh));
      if (!made) return false;
      t->pixels = made.take();
    }
    const int w = std::min(width, t->pixels.width());
    const int h = std::min(height, t->pixels.height());
    Region area(Rect{0, 0, w, h});
    if (clip) area.Intersect(*clip);
    for (const Rect& r : area.Rects()) {
      for (int y = r.top; y < r.bottom; ++y) {
        const uint32_t* src = pixels + static_cast<size_t>(height - 1 - y) * width;
        uint32_t* dst = t->pixels.Row(y);
        for (int x = r.left; x < r.right; ++x) dst[x] = (src[x] & 0x00FFFFFFu) | kWritten;
      }
    }
  }
  t->frames.fetch_add(1);
  t->fresh.store(true);
  WakeMessageLoop();
  return true;
}

bool ClearBlitWindow(WindowHandle window) {
  std::shared_ptr<BlitTarget> t = Find(window);
  if (!t) return false;
  {
    std::lock_guard lock(t->mutex);
    t->pixels.Fill(0);
  }
  t->fresh.store(true);
  WakeMessageLoop();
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
    if (t->window) t->window->Invalidate();
  }
}
