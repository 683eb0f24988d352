// Visualization costs at the skin's default area, 255 x 172: per snapshot,
// a sound handler's Update with its copy into the visualization window's
// buffer; per tick, the canned visualization's frame with six 64 x 64 stamps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/window/BlitWindow.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "player/mix/CStampSeq.h"
#include "player/skin/CSkin.h"
#include "player/vis/CannedHandler.h"
#include "player/vis/CurrentCanned.h"
#include "player/vis/FeedbackModuleInit.h"
#include "player/vis/VisHostSkin.h"
#include "player/vis/VisSurface.h"

namespace {

constexpr int kW = 255;
constexpr int kH = 172;

class BenchWindow : public Window {
 public:
  bool Open() { return CreateTopLevel("bench", Rect{0, 0, 300, 220}, kStyleVisible); }
};

SkinColour Ramp() {
  SkinColour c;
  c.red = -1;
  c.green = -2;
  c.blue = 200;
  return c;
}

// The skin host, optionally without a window: then the handlers draw only
// in memory, which isolates their own share.
class BenchHost : public VisHostSkin {
 public:
  BenchHost(CSkin& skin, bool window) : VisHostSkin(skin), window_(window) {}
  std::unique_ptr<VisBlitTarget> OpenWindow(intptr_t window) override {
    return window_ ? VisHostSkin::OpenWindow(window) : nullptr;
  }

 private:
  bool window_;
};

// The application's side: a skin with a rounded mask, a main window and its
// visualization child.
struct Stage {
  // The order of the members matters: host keeps a reference to skin, so skin is constructed first
  // and destroyed last of the two.
  CSkin skin;
  BenchHost host;
  BenchWindow main;
  BlitWindow vis;
  FeedbackModule module{};
  // The child window's handle as a number. The benchmarks pass this field's address as the
  // feedback environment, so the stage must outlive the handler instances made with it.
  intptr_t window = 0;
  bool ready = false;

  explicit Stage(bool withWindow = true) : host(skin, withWindow) {
    Surface mask = Surface::Create(kW, kH, RowOrder::BottomUp, 0).take();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int dx = std::min(x, kW - 1 - x);
        const int dy = std::min(y, kH - 1 - y);
        // Marks a diagonal cut in each corner, where the distances to the two nearest edges add up
        // to less than 12: (3, 8) gives 11 and is marked, (3, 9) gives 12 and is not. Each corner
        // loses 12 + 11 + ... + 1 = 78 pixels.
        if (dx + dy < 12) mask.RowFromTop(y)[x] = 0x00FF00;
      }
    skin.visMask = std::make_shared<const Surface>(std::move(mask));
    // The list holds pointers so that store reaches the skin's own members and not copies of them.
    for (auto* c : {&skin.barColour, &skin.peakColour, &skin.scopeColour, &skin.ghostDotColour,
                    &skin.ghostTrailColour, &skin.smokeDotColour, &skin.smokeTrailColour,
                    &skin.electricDotColour, &skin.electricBeamColour, &skin.auroraDotColour,
                    &skin.auroraBeamColour})
      c->store(Ramp());
    skin.ghostFade = 12;
    skin.smokeFade = 8;
    // The host is set for the whole program and cleared again by the destructor, so two stages
    // must not be alive at once.
    SetVisHost(&host);
    // The child is tried only when the main window opened; if either fails, ready stays false and
    // the benchmarks skip their run.
    ready = main.Open() &&
            vis.CreateChild(&main, 1029, Rect{20, 20, 20 + kW, 20 + kH}, "", kStyleVisible);
    window = static_cast<intptr_t>(vis.handle());
    FeedbackModuleInit(&module);
  }
  // The host pointer is cleared while host still exists, and the child window goes before its
  // parent.
  ~Stage() {
    SetVisHost(nullptr);
    vis.Destroy();
    main.Destroy();
  }
};

// Answers any name with the window handle, as the environment pointer is really the address of
// Stage::window; 0 reports success.
int32_t GetWindow(FeedbackEnvironment* environment, const char*, intptr_t* value) {
  *value = *static_cast<intptr_t*>(environment);
  return 0;
}
const FeedbackEnvironmentOps kOps{GetWindow};

void BM_SoundHandlerEvent(benchmark::State& state) {
  Stage stage(state.range(1) != 0);
  if (!stage.ready) return state.SkipWithError("no window");
  XA_FeedbackHandlerInstance* instance = nullptr;
  const char* name = kVisualNames[state.range(0)];
  if (stage.module.createInstance(&instance, name, &stage.module, &stage.window, &kOps) != 0) {
    state.SkipWithError("cannot create the handler");
    return;
  }
  // A few snapshots of a sweeping tone, stereo.
  std::vector<std::vector<int8_t>> blocks;
  for (int b = 0; b < 8; ++b) {
    std::vector<int8_t> block(512);
    for (int i = 0; i < 256; ++i) {
      // Block 0 is a plain sine, since its cosine factor is 1; later blocks are faster and
      // modulated, up to 0.33 radians a sample in block 7. The peak of 110 stays inside int8_t.
      const double v = 110 * std::sin(i * (0.05 + 0.04 * b)) * std::cos(i * 0.003 * b);
      // The channels are not interleaved: the first 256 bytes are one channel and the next 256 the
      // other, here with equal content.
      block[i] = block[256 + i] = static_cast<int8_t>(std::lround(v));
    }
    blocks.push_back(std::move(block));
  }
  // The events only point into blocks, so blocks must stay unchanged until the last event call.
  std::vector<FeedbackEvent> events(blocks.size());
  for (size_t b = 0; b < blocks.size(); ++b) {
    events[b].channels = 2;
    events[b].samplesPerChannel = 256;
    events[b].samples = blocks[b].data();
  }
  size_t next = 0;
  for (auto _ : state) {
    stage.module.event(instance, &events[next]);
    next = (next + 1) % events.size();
  }
  state.SetLabel(name);
  stage.module.destroyInstance(instance);
  // Handles the messages still queued while the stage's windows exist.
  PumpMessages(false);
}
// Second argument: 1 with the copy into the window, 0 drawing in memory only.
BENCHMARK(BM_SoundHandlerEvent)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {1, 0}})
    ->Unit(benchmark::kMicrosecond);

// The layer's share of every event: one frame copied into the window through
// the skin's clip region (range 1) or with no clip (range 0).
void BM_WindowBlitOnly(benchmark::State& state) {
  Stage stage;
  std::vector<uint32_t> frame(static_cast<size_t>(kW) * kH, 0x00123456);
  std::unique_ptr<Region> clip;
  // Creating a VisSurface has to come before the load, because it makes the skin's clip region
  // available. The region is copied so that the clip does not depend on the surface, which is gone
  // at the end of this block.
  if (state.range(0)) {
    VisSurface surface;
    surface.Create(stage.host, nullptr, kW, kH);
    clip = std::make_unique<Region>(*stage.skin.visClipRegion.load());
  }
  if (!stage.ready) return state.SkipWithError("no window");
  for (auto _ : state)
    if (!BlitToWindow(static_cast<WindowHandle>(stage.window), frame.data(), kW, kH, clip.get()))
      return state.SkipWithError("the blit was refused");
  PumpMessages(false);
}
BENCHMARK(BM_WindowBlitOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CannedTick(benchmark::State& state) {
  Stage stage;
  if (!stage.ready) return state.SkipWithError("no window");
  XA_FeedbackHandlerInstance* instance = nullptr;
  if (stage.module.createInstance(&instance, "vis-canned", &stage.module, &stage.window, &kOps) !=
      0) {
    state.SkipWithError("cannot create the canned handler");
    return;
  }
  // Six 64 x 64 stamps of 16 frames with a soft edge, spread over the area.
  std::vector<std::unique_ptr<CStampSeq>> stamps;
  for (int s = 0; s < 6; ++s) {
    auto seq = std::make_unique<CStampSeq>();
    for (int f = 0; f < 16; ++f) {
      auto image = std::make_unique<CStampImage>();
      image->width = image->height = image->stride = 64;
      image->pixels.resize(64 * 64);
      for (int k = 0; k < 64; ++k)
        for (int i = 0; i < 64; ++i) {
          // The distance is counted along rows and columns, which makes a diamond: up to 28 from
          // the centre is opaque, 29 to 40 is half covered and the rest is clear. Pixel (62, 32)
          // is at 30 and gets 128.
          const int d = std::abs(i - 32) + std::abs(k - 32);
          const uint32_t a = d > 40 ? 0 : d > 28 ? 128 : 255;
          // The colour is scaled by the coverage, so no channel exceeds alpha. In frame 15 the
          // level is 195, which stays 195 where a is 255 and becomes 128 * 195 / 255 = 97 at the
          // soft edge. The level changes with f, so the frames differ.
          const uint32_t c = a * (f * 13 % 255) / 255;
          image->pixels[k * 64 + i] = a << 24 | c << 16 | (a / 2) << 8 | c / 2;
        }
      image->advanceToggle = 1;
      seq->images.push_back(std::move(image));
    }
    // Three columns at -10, 80 and 170 and two rows at -5 and 85. The first column and row hang
    // over the area's edges, so drawing has to clip, while the last ones end at 234 and 149,
    // inside 255 x 172.
    seq->x = (s % 3) * 90 - 10;
    seq->y = (s / 3) * 90 - 5;
    stamps.push_back(std::move(seq));
  }
  {
    // The block ends this CurrentCanned before the timed loop makes its own.
    CurrentCanned canned;
    canned->SetCycling(true, 0);
    canned->SetPulse(true);
  }
  for (auto _ : state) {
    CurrentCanned canned;
    CannedHandler* c = canned.get();
    c->BeginFrame();
    for (auto& seq : stamps) {
      // A finished sequence starts over, so the load stays at six stamps however many ticks are
      // run.
      if (seq->Finished()) seq->Rewind();
      c->DrawStamp(*seq);
    }
    c->Present();
  }
  stage.module.destroyInstance(instance);
  PumpMessages(false);
}
BENCHMARK(BM_CannedTick)->Unit(benchmark::kMicrosecond);

}  // namespace
