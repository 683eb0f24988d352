// The visualization window's drawing context on the real window layer: frame
// after frame through clips that change, are rebuilt equal, or go away, with
// blocks of other sizes than the window; copied, handed over (the window
// takes the buffer), or the two in turn. The window must show exactly what a
// pixel-by-pixel copy would have left.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/BlitWindow.h"
#include "platform/window/Window.h"
#include "player/vis/VisBlitTargetWindow.h"
#include "tests/support/PictureCheck.h"

namespace {

constexpr uint32_t kBackground = 0x00445566;
constexpr int kAreaX = 3, kAreaY = 2, kAreaW = 11, kAreaH = 9;

class MainWindow : public Window {
 public:
  bool Open() { return CreateTopLevel("vis", Rect{0, 0, 20, 14}, kStyleVisible); }

 protected:
  bool OnEraseBkgnd(Canvas& canvas) override {
    canvas.FillRect(ClientRect(), kBackground);
    return true;
  }
};

enum class Delivery { Copy, HandOver, InTurn };

void FramesThroughChangingClips(Delivery delivery) {
  MainWindow main;
  ASSERT_TRUE(main.Open());
  BlitWindow vis;
  ASSERT_TRUE(vis.CreateChild(&main, 1029, Rect{kAreaX, kAreaY, kAreaX + kAreaW, kAreaY + kAreaH},
                              "", kStyleVisible));
  VisBlitTargetWindow target(vis.handle());

  const Region left(Rect{0, 0, 5, 9});
  const Region shaped = Region::FromRects({Rect{2, 1, 10, 3}, Rect{0, 5, 3, 8}, Rect{6, 4, 11, 9}});
  struct Case {
    const char* name;
    std::optional<Region> clip;
    int w, h;
  } cases[] = {
      {"left", left, kAreaW, kAreaH},
      {"shaped", shaped, kAreaW, kAreaH},
      {"shaped-rebuilt",
       Region::FromRects({Rect{2, 1, 10, 3}, Rect{0, 5, 3, 8}, Rect{6, 4, 11, 9}}), kAreaW, kAreaH},
      {"unclipped-small", std::nullopt, 6, 4},
      {"shaped-small", shaped, 6, 4},
      {"left-oversized", left, 30, 12},
      {"beyond-the-area", Region(Rect{-4, -4, 40, 40}), 9, 13},
      {"unclipped", std::nullopt, kAreaW, kAreaH},
  };
  // What the area shows, top row first: the skin until a pixel is written.
  std::vector<std::optional<uint32_t>> shown(static_cast<size_t>(kAreaW) * kAreaH);
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    // Every pixel its own colour; a copy carries a top byte it must drop, a
    // frame handed over has none (the window shows it as it is).
    const bool handOver =
        delivery == Delivery::HandOver || (delivery == Delivery::InTurn && n % 2 == 0);
    std::vector<uint32_t> block(static_cast<size_t>(c.w) * c.h);
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = (handOver ? 0u : 0xA5000000u) | static_cast<uint32_t>(i * 2654435761u + n) >> 8;
    target.SetClip(c.clip ? std::make_shared<const Region>(*c.clip) : nullptr);
    const std::vector<uint32_t> sent = block;
    if (handOver) {
      target.HandOver(block, c.w, c.h);
      // A buffer of the frame's size comes back; what the caller then draws
      // in it is not the window's.
      ASSERT_EQ(block.size(), sent.size()) << c.name;
      std::fill(block.begin(), block.end(), 0x00DEAD00u);
    } else {
      target.Blit(block.data(), c.w, c.h);
    }
    for (int y = 0; y < std::min(c.h, kAreaH); ++y)
      for (int x = 0; x < std::min(c.w, kAreaW); ++x)
        if (!c.clip || c.clip->Contains(x, y))
          shown[static_cast<size_t>(y) * kAreaW + x] =
              sent[static_cast<size_t>(c.h - 1 - y) * c.w + x] & 0x00FFFFFFu;
    PumpMessages(false);
    Surface want = Surface::Create(20, 14, RowOrder::TopDown, kBackground).take();
    for (int y = 0; y < kAreaH; ++y)
      for (int x = 0; x < kAreaW; ++x)
        if (const auto& v = shown[static_cast<size_t>(y) * kAreaW + x])
          want.RowFromTop(kAreaY + y)[kAreaX + x] = *v;
    ASSERT_TRUE(SamePixels(main.Snapshot(), want, c.name)) << c.name;
  }
  EXPECT_EQ(vis.frames(), static_cast<uint64_t>(n));
  vis.Destroy();
  main.Destroy();
}

TEST(VisBlitTargetWindow, FramesThroughChangingClipsLandPixelForPixel) {
  for (const auto& [delivery, name] :
       {std::pair{Delivery::Copy, "copied"}, std::pair{Delivery::HandOver, "handed over"},
        std::pair{Delivery::InTurn, "in turn"}}) {
    SCOPED_TRACE(name);
    FramesThroughChangingClips(delivery);
  }
}

}  // namespace
