// The whole road of a snapshot: a tone played by the real engine, its
// feedback thread driving the player's module, the spectrum handler's bars
// reaching the visualization window.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "player/engine/AudioEngine.h"
#include "player/vis/FeedbackModuleInit.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/vis/VisTestSupport.h"

namespace {

class Quiet : public NotificationTarget {
 public:
  void Post(const EngineNotification&) override {}
};

void Put(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>(v >> (8 * i) & 0xFF), f);
}

// A 16-bit stereo WAV of a tone.
bool WriteTone(const std::string& path, int rate, double seconds, double hz) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const uint32_t frames = static_cast<uint32_t>(rate * seconds);
  const uint32_t data = frames * 4;
  std::fputs("RIFF", f);
  Put(f, 36 + data, 4);
  std::fputs("WAVEfmt ", f);
  Put(f, 16, 4);
  Put(f, 1, 2);
  Put(f, 2, 2);
  Put(f, static_cast<uint32_t>(rate), 4);
  Put(f, static_cast<uint32_t>(rate) * 4, 4);
  Put(f, 4, 2);
  Put(f, 16, 2);
  std::fputs("data", f);
  Put(f, data, 4);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto s = static_cast<int16_t>(std::lround(24000 * std::sin(2 * M_PI * hz * i / rate)));
    Put(f, static_cast<uint16_t>(s), 2);
    Put(f, static_cast<uint16_t>(s), 2);
  }
  return std::fclose(f) == 0;
}

// The tallest bar in the window's frame (top row first): rows of bar colour
// counted up from the bottom, the most over all columns.
int TallestBar(const std::vector<uint32_t>& frame, int w, int h, uint32_t colour) {
  int tallest = 0;
  for (int x = 0; x < w; ++x) {
    int rows = 0;
    while (rows < h && frame[static_cast<size_t>(h - 1 - rows) * w + x] == colour) ++rows;
    tallest = std::max(tallest, rows);
  }
  return tallest;
}

TEST(EngineSpectrum, AToneThroughTheEngineMovesTheSpectrumBars) {
  const TempFolder temp("vis-tone");
  const std::string path = temp / "tone.wav";
  ASSERT_TRUE(WriteTone(path, 22050, 1.5, 2756.25));  // the centre of bin 16 of 128 points

  vistest::FakeHost host(255, 172);
  host.colours.barColour = vistest::Constant(0x00C000);
  host.colours.peakColour = vistest::Constant(0xFFFFFF);
  SetVisHost(&host);
  Quiet target;
  {
    auto made = AudioEngine::Create(target, AudioEngineOptions{true});
    ASSERT_TRUE(made.ok()) << made.error();
    std::unique_ptr<AudioEngine> engine = made.take();
    char registration[64];
    std::snprintf(registration, sizeof registration, "function@%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&FeedbackModuleInit)));
    engine->RegisterFeedbackModule(registration);
    engine->SetFeedbackEnvironmentInteger("CLIENT.FEEDBACK-WINDOW", 5);
    engine->SetFeedbackRate(100);
    engine->SetFeedbackHandlerName("vis-spectrum");
    engine->StartFeedback();
    engine->OpenInput(path.c_str());
    engine->Play();

    // Wait (bounded, so a broken engine fails instead of hanging) until a few
    // snapshots have been drawn and the bars stand well above their marks.
    int tallest = 0;
    int blits = 0;
    WaitUntil([&] {
      VisBlitTargetMemory* window = host.window();
      if (window == nullptr) return false;
      blits = window->BlitCount();
      tallest = TallestBar(window->Frame(), 255, 172, 0x00C000);
      return tallest >= 20 && blits >= 5;
    });
    EXPECT_GE(tallest, 20);
    EXPECT_GE(blits, 5);

    // The empty name ends the visualization; the engine then stops.
    engine->SetFeedbackHandlerName("");
    engine->Stop();
    engine->WaitIdle();
  }
  SetVisHost(nullptr);
  std::filesystem::remove(path);
}

}  // namespace
