// The window layer's costs: presenting the player-sized window while another
// thread feeds its visualization child, and a message across threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/window/BitmapButton.h"
#include "platform/window/BlitWindow.h"
#include "platform/window/Dialog.h"
#include "platform/window/HiddenWindow.h"
#include "platform/window/Trackbar.h"
#include "platform/window/WindowSystem.h"

namespace {

constexpr int kWidth = 480, kHeight = 360;
constexpr int kVisWidth = 255, kVisHeight = 172;
constexpr int kButtons = 10;

class SkinWindow : public Window {
 public:
  Surface skin = Surface::Create(kWidth, kHeight, RowOrder::BottomUp, 0x00405060u).take();

 protected:
  bool OnEraseBkgnd(Canvas& canvas) override {
    canvas.Blit(skin, 0, 0);
    return true;
  }
};

// Every frame: the skin, ten picture buttons, two trackbars and the
// visualization child that a feedback thread refills as fast as it can.
void BM_PresentPlayerFrame(benchmark::State& state) {
  SkinWindow main;
  main.CreateTopLevel("bench", Rect{0, 0, kWidth, kHeight}, kStyleVisible);
  std::vector<std::unique_ptr<BitmapButton>> buttons;
  for (int i = 0; i < kButtons; ++i) {
    auto b = std::make_unique<BitmapButton>();
    b->CreateChild(&main, 1860 + i, Rect{10 + 46 * i, 300, 10 + 46 * i + 40, 340}, "B",
                   kStyleVisible | kStyleTabStop);
    for (int s = 0; s < BitmapButton::kSlotCount; ++s)
      b->SetBitmap(static_cast<BitmapButton::Slot>(s),
                   Surface::Create(40, 40, RowOrder::BottomUp, 0x111111u * s).take());
    buttons.push_back(std::move(b));
  }
  Trackbar pos(Trackbar::Orientation::Horizontal), vol(Trackbar::Orientation::Vertical);
  pos.CreateChild(&main, 1028, Rect{10, 270, 470, 290}, "", kStyleVisible | kStyleTabStop);
  vol.CreateChild(&main, 1016, Rect{440, 20, 460, 200}, "", kStyleVisible | kStyleTabStop);
  pos.SetRange(0, 400);
  vol.SetRange(0, 100);
  BlitWindow vis;
  vis.CreateChild(&main, 1029, Rect{100, 40, 100 + kVisWidth, 40 + kVisHeight}, "", kStyleVisible);
  Region clip(Rect{0, 0, kVisWidth, kVisHeight});
  clip = Region::FromRects({Rect{0, 0, kVisWidth, kVisHeight / 2},
                            Rect{10, kVisHeight / 2, kVisWidth - 10, kVisHeight}});

  std::atomic<bool> stop{false};
  const WindowHandle target = vis.handle();
  std::thread feedback([&] {
    std::vector<uint32_t> frame(static_cast<size_t>(kVisWidth) * kVisHeight);
    uint32_t n = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      std::fill(frame.begin(), frame.end(), n++);
      BlitToWindow(target, frame.data(), kVisWidth, kVisHeight, &clip);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  WindowSystem& system = WindowSystem::Get();
  int p = 0;
  for (auto _ : state) {
    pos.SetPos(p++ % 400);  // something changes every frame
    system.PaintAll();      // paint and present on this (the user-interface) thread
  }
  stop.store(true);
  feedback.join();
  state.counters["visFrames"] = static_cast<double>(vis.frames());
  main.Destroy();
}
// CPU time is this thread's: the user-interface thread's share of a frame.
BENCHMARK(BM_PresentPlayerFrame)->Unit(benchmark::kMicrosecond);

// One message from another thread to a window procedure on this thread,
// waiting each time: post, wake, dispatch.
void BM_PostAndDispatchAcrossThreads(benchmark::State& state) {
  std::atomic<int> requested{0};
  std::atomic<bool> stop{false};
  int handled = 0;
  HiddenWindow sink([&](const Message& m) -> LResult {
    if (m.id == kMsgEngineNotifyFirst) ++handled;
    return 0;
  });
  const WindowHandle target = sink.handle();
  std::thread engine([&] {
    int posted = 0;
    while (!stop.load(std::memory_order_acquire)) {
      if (requested.load(std::memory_order_acquire) > posted) {
        PostMessage(target, kMsgEngineNotifyFirst, static_cast<WParam>(posted), 0);
        ++posted;
      }
    }
  });
  for (auto _ : state) {
    const int want = handled + 1;
    requested.fetch_add(1, std::memory_order_release);
    while (handled < want) PumpMessages(true);
  }
  stop.store(true, std::memory_order_release);
  engine.join();
}
BENCHMARK(BM_PostAndDispatchAcrossThreads)->Unit(benchmark::kMicrosecond);

// Throughput: a burst of notifications posted from another thread.
void BM_PostBurstAcrossThreads(benchmark::State& state) {
  constexpr int kBurst = 1000;
  int handled = 0;
  HiddenWindow sink([&](const Message&) -> LResult {
    ++handled;
    return 0;
  });
  const WindowHandle target = sink.handle();
  for (auto _ : state) {
    handled = 0;
    std::thread engine([&] {
      for (int i = 0; i < kBurst; ++i) PostMessage(target, kMsgEngineNotifyFirst, i, 0);
    });
    while (handled < kBurst) PumpMessages(true);
    engine.join();
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_PostBurstAcrossThreads)->Unit(benchmark::kMicrosecond);

}  // namespace
