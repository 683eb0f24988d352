// End to end through the real engine and SDL's disk driver.
#include "player/audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/audio/AudioFixtures.h"

using namespace audiotest;

namespace {

constexpr int kRate = 44100;

struct EngineRun {
  explicit EngineRun(const std::string& name) : outFile(TempPath(name + ".raw")), disk(outFile) {
    engine = AudioEngine::Create(target).take();
  }
  ~EngineRun() {
    // The engine must let go of the file before it is removed. After Finish the pointer is already
    // null and this reset does nothing.
    engine.reset();
    std::remove(outFile.c_str());
  }
  // Ends the engine (closing the device, which completes the file) and reads the file.
  std::vector<int16_t> Finish() {
    engine.reset();
    return ReadRaw16(outFile);
  }
  std::string outFile;
  DiskAudio disk;
  // Declared before the engine, as disk is, so both outlive it even where members are destroyed in
  // reverse order.
  FakeTarget target;
  std::unique_ptr<AudioEngine> engine;
};

}  // namespace

TEST(AudioEngine, PlaysAWavFileBitExactAtUnity) {
  const auto input = Signal16(2, kRate / 2);
  const std::string wav = TempPath("exact.wav");
  ASSERT_TRUE(WriteWav16(wav, kRate, 2, input));
  EngineRun run("exact");
  run.engine->OpenInput(wav.c_str());
  run.engine->Play();
  // Waiting for the end of the stream ensures that the whole song was played before Finish closes
  // the device.
  ASSERT_TRUE(run.target.WaitForState(AudioEngine::kEndOfStream));
  const auto seen = run.target.Take();
  EXPECT_EQ(WithoutPositions(seen), (std::vector<std::string>{"Ready", "InputState 0", "OutputState 0",
                                                               "PlayerState 1", "PlayerState 3"}));
  // Silence around the song depends on timing, so it is trimmed before the samples are compared.
  const auto out = TrimSilence(run.Finish(), 2);
  ASSERT_EQ(out.size(), input.size());
  EXPECT_TRUE(out == input);
  std::remove(wav.c_str());
}
