// The module drawing for real: a CSkin, the window layer's BlitWindow on the
// headless backend, and a feedback thread of the test's own.
#include <gtest/gtest.h>

#include <thread>

#include "platform/window/BlitWindow.h"
#include "platform/window/Window.h"
#include "player/vis/FeedbackModuleInit.h"
#include "player/vis/Handler.h"
#include "player/vis/VisHostSkin.h"
#include "tests/support/PictureCheck.h"
#include "tests/vis/VisTestSupport.h"

namespace {

constexpr uint32_t kSkinBackground = 0x00445566;

class SkinWindow : public Window {
 public:
  bool Open(int w, int h) { return CreateTopLevel("vis", Rect{0, 0, w, h}, kStyleVisible); }

 protected:
  bool OnEraseBkgnd(Canvas& canvas) override {
    canvas.FillRect(ClientRect(), kSkinBackground);
    return true;
  }
};

struct WindowEnvironment {
  intptr_t window;
};

int32_t GetWindow(FeedbackEnvironment* environment, const char* name, intptr_t* value) {
  if (std::string(name) != "CLIENT.FEEDBACK-WINDOW") return -5;
  *value = static_cast<WindowEnvironment*>(environment)->window;
  return 0;
}

TEST(VisHostSkin, HandlersReadTheSkinAndDrawIntoTheVisualizationWindow) {
  CSkin skin;
  skin.visWidth = 8;
  skin.visHeight = 6;
  // Mask: the left column is pure green, so it stays the skin's.
  Surface mask = Surface::Create(8, 6, RowOrder::BottomUp, 0x000000).take();
  for (int y = 0; y < 6; ++y) mask.RowFromTop(y)[0] = 0x00FF00;
  skin.visMask = std::make_shared<const Surface>(std::move(mask));
  skin.scopeColour = vistest::Constant(0xFF0000);

  VisHostSkin host(skin);
  SetVisHost(&host);
  SkinWindow main;
  ASSERT_TRUE(main.Open(20, 10));
  BlitWindow vis;
  ASSERT_TRUE(vis.CreateChild(&main, 1029, Rect{2, 2, 10, 8}, "", kStyleVisible));
  WindowEnvironment env{static_cast<intptr_t>(vis.handle())};
  const FeedbackEnvironmentOps ops{GetWindow};
  FeedbackModule module{};
  ASSERT_EQ(FeedbackModuleInit(&module), 0);

  XA_FeedbackHandlerInstance* instance = nullptr;
  std::thread feedback([&] {
    ASSERT_EQ(module.createInstance(&instance, "vis-oscilloscope", &module, &env, &ops), 0);
    vistest::Snapshot snap = vistest::Snapshot::Flat(0);  // row 3 everywhere
    module.event(instance, &snap.event);
  });
  feedback.join();
  ASSERT_NE(instance, nullptr);
  // The region built from the mask is the skin's now.
  std::shared_ptr<const Region> clip = skin.visClipRegion.load();
  ASSERT_TRUE(clip);
  EXPECT_EQ(*clip, Region(Rect{1, 0, 8, 6}));
  EXPECT_EQ(static_cast<Handler*>(instance)->surface().width(), 8);

  PumpMessages(false);
  // Window row 2 + (5 - 3) holds the dots; black elsewhere in the area; the
  // mask's green column and everything outside the area show the skin.
  Surface want = Surface::Create(20, 10, RowOrder::TopDown, kSkinBackground).take();
  for (int wy = 0; wy < 6; ++wy)
    for (int x = 1; x < 8; ++x) want.RowFromTop(2 + wy)[2 + x] = wy == 2 ? 0xFF0000u : 0u;
  ExpectSamePixels(main.Snapshot(), want, "oscilloscope-in-window");

  // A new handler starts from the skin's background again.
  std::thread replace([&] {
    module.destroyInstance(instance);
    ASSERT_EQ(module.createInstance(&instance, "vis-canned", &module, &env, &ops), 0);
  });
  replace.join();
  PumpMessages(false);
  ExpectSamePixels(main.Snapshot(),
                   Surface::Create(20, 10, RowOrder::TopDown, kSkinBackground).take(),
                   "repainted-from-skin");
  module.destroyInstance(instance);
  SetVisHost(nullptr);
  vis.Destroy();
  main.Destroy();
}

TEST(VisHostSkin, ColoursComeFromTheirOwnSkinSettings) {
  CSkin skin;
  // Every setting a colour of its own, so a crossed wire shows.
  SkinShared<SkinColour>* settings[] = {
      &skin.barColour,        &skin.peakColour,        &skin.scopeColour,
      &skin.ghostDotColour,   &skin.ghostTrailColour,  &skin.smokeDotColour,
      &skin.smokeTrailColour, &skin.electricDotColour, &skin.electricBeamColour,
      &skin.auroraDotColour,  &skin.auroraBeamColour};
  int n = 0;
  for (auto* setting : settings) {
    ++n;
    setting->store(SkinColour{n, -n, 100 + n});
  }
  skin.ghostFade = 17;
  skin.smokeFade = -3;
  VisHostSkin host(skin);
  const VisColours c = host.Colours();
  const SkinColour got[] = {c.barColour,        c.peakColour,        c.scopeColour,
                            c.ghostDotColour,   c.ghostTrailColour,  c.smokeDotColour,
                            c.smokeTrailColour, c.electricDotColour, c.electricBeamColour,
                            c.auroraDotColour,  c.auroraBeamColour};
  for (int i = 0; i < n; ++i) EXPECT_EQ(got[i], (SkinColour{i + 1, -(i + 1), 101 + i})) << i;
  EXPECT_EQ(c.ghostFade, 17);
  EXPECT_EQ(c.smokeFade, -3);
  skin.visWidth = 300;
  skin.visHeight = 90;
  EXPECT_EQ(host.VisWidth(), 300);
  EXPECT_EQ(host.VisHeight(), 90);
}

TEST(VisHostSkin, AHandleThatNamesNoWindowDrawsNothing) {
  CSkin skin;
  VisHostSkin host(skin);
  EXPECT_EQ(host.OpenWindow(0), nullptr);
  EXPECT_EQ(host.OpenWindow(-4), nullptr);
  EXPECT_EQ(host.OpenWindow(intptr_t{1} << 40), nullptr);
  std::unique_ptr<VisBlitTarget> gone = host.OpenWindow(999999);
  ASSERT_NE(gone, nullptr);
  uint32_t pixel = 0;
  gone->Blit(&pixel, 1, 1);  // dropped: no such window
  EXPECT_EQ(host.VisWidth(), 255);
  EXPECT_EQ(host.VisHeight(), 172);
  EXPECT_EQ(host.VisMask(), nullptr);
}

}  // namespace
