// The guard between the feedback thread, which creates and destroys the
// canned handler, and the user-interface thread, which ticks it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "player/mix/CStampSeq.h"
#include "player/vis/CannedHandler.h"
#include "player/vis/CurrentCanned.h"
#include "player/vis/FeedbackModuleInit.h"
#include "tests/vis/VisTestSupport.h"

using vistest::FakeHost;

namespace {

int32_t GetWindow(FeedbackEnvironment*, const char*, intptr_t* value) {
  *value = 7;
  return 0;
}
const FeedbackEnvironmentOps kOps{GetWindow};

std::unique_ptr<CStampSeq> Stamp() {
  auto seq = std::make_unique<CStampSeq>();
  for (int n = 0; n < 4; ++n) {
    auto image = std::make_unique<CStampImage>();
    image->width = image->stride = image->height = 8;
    image->pixels.assign(64, 0xFF00FF00u);
    image->advanceToggle = 1;
    seq->images.push_back(std::move(image));
  }
  return seq;
}

TEST(CurrentCanned, DestructionWaitsForARunningTick) {
  FakeHost host(16, 16);
  FeedbackModule module{};
  FeedbackModuleInit(&module);
  SetVisHost(&host);
  XA_FeedbackHandlerInstance* instance = nullptr;
  ASSERT_EQ(module.createInstance(&instance, "vis-canned", &module, nullptr, &kOps), 0);

  std::atomic<bool> destroyed{false};
  std::thread feedback;
  {
    CurrentCanned tick;
    ASSERT_TRUE(tick);
    feedback = std::thread([&] {
      module.destroyInstance(instance);
      destroyed = true;
    });
    // However long the tick runs, the handler stays whole until it ends.
    for (int i = 0; i < 20; ++i) {
      tick->BeginFrame();
      tick->Present();
      std::this_thread::yield();
    }
    EXPECT_FALSE(destroyed.load());
  }
  feedback.join();
  EXPECT_TRUE(destroyed.load());
  // A tick after destruction finds nothing.
  CurrentCanned after;
  EXPECT_EQ(after.get(), nullptr);
  SetVisHost(nullptr);
}

TEST(CurrentCanned, SwitchingHandlersWhileTheInterfaceTicksIsSafe) {
  FakeHost host(64, 48);
  FeedbackModule module{};
  FeedbackModuleInit(&module);
  SetVisHost(&host);
  std::atomic<bool> done{false};
  std::atomic<int> ticked{0};

  std::thread feedback([&] {
    vistest::Snapshot snap = vistest::Snapshot::Flat(30);
    for (int round = 0; round < 150; ++round) {
      const char* name = kVisualNames[round % 3 == 2 ? round % kVisualCount : kCannedVisual];
      XA_FeedbackHandlerInstance* instance = nullptr;
      if (module.createInstance(&instance, name, &module, nullptr, &kOps) != 0) continue;
      module.start(instance);
      // Every other canned handler lives until the interface has ticked it,
      // so ticks and destruction really do meet.
      const int seen = ticked.load();
      if (name == kVisualNames[kCannedVisual] && round % 2 == 0)
        while (ticked.load() == seen) std::this_thread::yield();
      for (int e = 0; e < 3; ++e) module.event(instance, &snap.event);
      module.stop(instance);
      module.destroyInstance(instance);
    }
    done = true;
  });

  // The user-interface side: the mix's tick, cues and stamps through the guard.
  std::unique_ptr<CStampSeq> seq = Stamp();
  while (!done.load()) {
    CurrentCanned canned;
    if (CannedHandler* c = canned.get()) {
      c->SetCycling(true, ticked % 16);
      c->BeginFrame();
      seq->x = ticked % 70 - 10;
      if (seq->Finished()) seq->Rewind();
      c->DrawStamp(*seq);
      c->Present();
      ++ticked;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));  // real ticks are 30 ms apart
  }
  feedback.join();
  EXPECT_GE(ticked.load(), 50);
  EXPECT_FALSE(CurrentCanned::Exists());
  SetVisHost(nullptr);
}

}  // namespace
