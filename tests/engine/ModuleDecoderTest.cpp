// The decoder module: songs that are not plain WAV files go through it, and a
// module that is missing or broken fails those songs with the reason, never
// the player, while plain WAV files still play.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "player/engine/AudioEngine.h"
#include "player/engine/ModuleDecoder.h"
#include "player/engine/WavDecoder.h"
#include "tests/support/AudioFixtures.h"

using namespace audiotest;

namespace {

const std::string kMissing = "/nonexistent/tunebox-ffmpeg.so";

std::string Mp2(const std::string& name) {
  const std::string path = TempPath(name);
  EXPECT_TRUE(WriteMp2(path, 44100, 2, Sine16(44100, 2, 4410, 1000, 0.5)));
  return path;
}

std::string Wav(const std::string& name, WavCoding coding = WavCoding::S16) {
  const std::string path = TempPath(name);
  EXPECT_TRUE(WriteWav(path, coding, 44100, 2, std::vector<double>(2 * 4410, 0.25)));
  return path;
}

bool Opened(const std::vector<EngineNotification>& seen) {
  for (const auto& n : seen) {
    if (n.kind == EngineNotificationKind::InputState && n.a == 0) return true;
  }
  return false;
}

}  // namespace

TEST(ModuleDecoder, TheBuildsModuleDecodesWhatTheOwnReaderLeaves) {
  for (const std::string& path : {Mp2("module.mp2"), Wav("float.wav", WavCoding::F32)}) {
    SCOPED_TRACE(path);
    auto d = AudioDecoder::Open(path);
    ASSERT_TRUE(d) << d.error();
    EXPECT_NE(dynamic_cast<ModuleDecoder*>(d.value().get()), nullptr);
    EXPECT_EQ(d.value()->sourceChannels(), 2);
    std::vector<int16_t> out(2 * 8000);
    EXPECT_GT(d.value()->Read(out.data(), 8000), 4000);
  }
}

TEST(ModuleDecoder, AMissingOrBrokenModuleFailsOnlyTheSongsThatNeedIt) {
  const std::string mp2 = Mp2("needs.mp2");
  const std::string wav = Wav("plain.wav");
  const std::string garbage = TempPath("garbage.so");
  std::ofstream(garbage, std::ios::binary) << "\x7f"
                                              "ELF but nothing more";
  struct Case {
    std::string module;
    const char* reason;
  };
  // libz is a shared object without the entry function.
  for (const Case& c : {Case{kMissing, "No such file"}, Case{garbage, "cannot be loaded"},
                        Case{"libz.so.1", "not one of this version"}}) {
    SCOPED_TRACE(c.module);
    auto refused = AudioDecoder::Open(mp2, c.module);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("decoder module"), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find(c.reason), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find(mp2), std::string::npos) << refused.error();
    auto plain = AudioDecoder::Open(wav, c.module);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_NE(dynamic_cast<WavDecoder*>(plain.value().get()), nullptr);
  }
}

TEST(ModuleDecoder, TheEngineWithoutItSaysWhyAndStillPlaysWavFiles) {
  const std::string mp2 = Mp2("engine-needs.mp2");
  const std::string wav = Wav("engine-plain.wav");
  FakeTarget target;
  AudioEngineOptions options;
  options.nullOutput = true;
  options.decoderModule = kMissing;
  auto engine = AudioEngine::Create(target, options).take();
  testing::internal::CaptureStderr();
  engine->OpenInput(mp2.c_str());
  engine->WaitIdle();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("decoder module cannot be loaded"), std::string::npos) << said;
  EXPECT_FALSE(Opened(target.Snapshot()));
  engine->Play();  // no input: nothing happens
  engine->OpenInput(wav.c_str());
  engine->Play();
  ASSERT_TRUE(target.WaitForState(AudioEngine::kEndOfStream));
  EXPECT_TRUE(Opened(target.Snapshot()));
}

TEST(ModuleDecoder, AWavAtAnotherRateThanTheDeviceGoesOnThroughTheModule) {
  // 0.2 s at 22050 Hz on a device that runs at 44100 Hz.
  const std::string path = TempPath("slow-rate.wav");
  ASSERT_TRUE(WriteWav16(path, 22050, 2, Sine16(22050, 2, 4410, 440, 0.5)));
  for (const bool withModule : {true, false}) {
    SCOPED_TRACE(withModule ? "with the module" : "without it");
    FakeTarget target;
    AudioEngineOptions options;
    options.nullOutput = true;
    options.nullOutputRate = 44100;
    if (!withModule) options.decoderModule = kMissing;
    auto engine = AudioEngine::Create(target, options).take();
    engine->OpenInput(path.c_str());
    testing::internal::CaptureStderr();
    engine->Play();
    engine->WaitIdle();
    const std::string said = testing::internal::GetCapturedStderr();
    if (!withModule) {
      // Played at the wrong speed it would be heard an octave up: it is not played.
      EXPECT_NE(said.find("cannot convert the sound to 44100 Hz"), std::string::npos) << said;
      EXPECT_EQ(Describe(target.Snapshot()).back(), "OutputState 0");
      continue;
    }
    EXPECT_EQ(said, "");
    ASSERT_TRUE(target.WaitForState(AudioEngine::kEndOfStream));
    const auto seen = Describe(target.Take());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "InputPosition 400/400"), seen.end());
  }
}

namespace {

// The fake modules of tests/support/modules, by what their entry hands out.
std::string FakeModule(int table) {
  return std::string(TB_FAKE_MODULES_DIR) + "/fake-decoder-" + std::to_string(table) + ".so";
}

}  // namespace

TEST(ModuleDecoder, ATableThatIsNotWholeOrOfThisVersionIsRefused) {
  const std::string mp2 = Mp2("table.mp2");
  const std::string wav = Wav("table.wav");
  // 1: no table, 2: another version, 3: shorter than this version's, 4: an entry left out.
  for (const int table : {1, 2, 3, 4}) {
    SCOPED_TRACE(table);
    auto refused = AudioDecoder::Open(mp2, FakeModule(table));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("not one of this version"), std::string::npos)
        << refused.error();
    auto plain = AudioDecoder::Open(wav, FakeModule(table));
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_NE(dynamic_cast<WavDecoder*>(plain.value().get()), nullptr);
  }
  auto good = AudioDecoder::Open(mp2, FakeModule(0));
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good.value()->totalFrames(), 1000);
}

TEST(ModuleDecoder, WhatADecoderAnswersIsCheckedBeforeTheEngineReliesOnIt) {
  struct Case {
    const char* song;  // the fake module's decoders behave by the song's name
    const char* refusal;
  };
  for (const Case& c :
       {Case{"long-error", "xxxx"}, Case{"silent-failure", "cannot open the input"},
        Case{"no-rate", "no playable sound"}, Case{"no-channels", "no playable"},
        Case{"six-channels-out", "no playable"}, Case{"huge-rate", "no playable"}}) {
    SCOPED_TRACE(c.song);
    auto refused = ModuleDecoder::Open(TempPath(c.song), FakeModule(0));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(c.refusal), std::string::npos) << refused.error();
    EXPECT_LT(refused.error().size(), 1024u);
  }
  // Counts past what was asked or below zero never reach the engine; nor do
  // positions outside the song or a negative length. The buffer is exactly
  // the size asked, so the sanitizer build sees a write past it.
  std::vector<int16_t> out(2 * 256);
  auto more = ModuleDecoder::Open(TempPath("reads-more"), FakeModule(0)).take();
  EXPECT_EQ(more->Read(out.data(), 256), 256);
  EXPECT_EQ(more->Read(out.data(), 0), 0);
  EXPECT_EQ(more->Read(out.data(), -4), 0);
  auto negative = ModuleDecoder::Open(TempPath("reads-negative"), FakeModule(0)).take();
  EXPECT_EQ(negative->Read(out.data(), 256), 0);
  auto wild = ModuleDecoder::Open(TempPath("position-wild"), FakeModule(0)).take();
  EXPECT_EQ(wild->position(), 0);
  EXPECT_EQ(wild->Read(out.data(), 256), 256);
  EXPECT_EQ(wild->position(), wild->totalFrames());
  auto noLength = ModuleDecoder::Open(TempPath("negative-length"), FakeModule(0)).take();
  EXPECT_EQ(noLength->totalFrames(), 0);
}

TEST(ModuleDecoder, AFormatTheDecoderDoesNotDeliverIsNotTaken) {
  std::vector<int16_t> out(2 * 256);
  // It says yes and goes on at 44100 Hz: the engine must not think it resamples.
  auto ignores = ModuleDecoder::Open(TempPath("ignores-the-format"), FakeModule(0)).take();
  EXPECT_FALSE(ignores->SetOutputFormat(22050, 2));
  EXPECT_EQ(ignores->outputRate(), 44100);
  // It says yes to a format of no channels: the song ends, nothing is read.
  auto breaks = ModuleDecoder::Open(TempPath("breaks-on-format"), FakeModule(0)).take();
  EXPECT_FALSE(breaks->SetOutputFormat(44100, 1));
  EXPECT_EQ(breaks->outputChannels(), 2);
  EXPECT_EQ(breaks->Read(out.data(), 256), 0);
  // The good one converts.
  auto good = ModuleDecoder::Open(TempPath("plays"), FakeModule(0)).take();
  EXPECT_TRUE(good->SetOutputFormat(22050, 1));
  EXPECT_EQ(good->outputChannels(), 1);
  EXPECT_EQ(good->Read(out.data(), 256), 256);
}

TEST(ModuleDecoder, ASeekBeforeTheSwitchToTheModuleKeepsItsPlace) {
  // Half a second, sought to its middle while stopped, then played on a device
  // at another rate: the module takes over there, and the position goes on from
  // the middle (neither jumping to the end nor back before it).
  struct Case {
    int songRate;
    int deviceRate;
  };
  for (const Case& c : {Case{44100, 22050}, Case{22050, 44100}}) {
    SCOPED_TRACE(std::to_string(c.songRate) + " Hz on " + std::to_string(c.deviceRate));
    const std::string path = TempPath("switch-" + std::to_string(c.songRate) + ".wav");
    ASSERT_TRUE(WriteWav16(path, c.songRate, 2, Sine16(c.songRate, 2, c.songRate / 2, 440, 0.5)));
    FakeTarget target;
    AudioEngineOptions options;
    options.nullOutput = true;
    options.nullOutputRate = c.deviceRate;
    auto engine = AudioEngine::Create(target, options).take();
    engine->OpenInput(path.c_str());
    engine->Seek(200, 400);
    engine->Play();
    ASSERT_TRUE(target.WaitForState(AudioEngine::kEndOfStream));
    bool playing = false;
    int between = 0;
    for (const std::string& n : Describe(target.Take())) {
      if (n == "PlayerState 1") playing = true;
      if (!playing || n.rfind("InputPosition ", 0) != 0) continue;
      const int offset = std::stoi(n.substr(14));
      EXPECT_GE(offset, 200) << n;
      if (offset > 200 && offset < 400) ++between;
    }
    EXPECT_GT(between, 10);
  }
}

TEST(ModuleDecoder, ADecoderThatSaysItConvertsButDoesNotIsNotPlayed) {
  // The fake decoder says yes to 22050 Hz and goes on at 44100 Hz: played, it
  // would be heard an octave down.
  FakeTarget target;
  AudioEngineOptions options;
  options.nullOutput = true;
  options.nullOutputRate = 22050;
  options.decoderModule = FakeModule(0);
  options.everySongThroughModule = true;
  auto engine = AudioEngine::Create(target, options).take();
  engine->OpenInput(TempPath("ignores-the-format").c_str());
  testing::internal::CaptureStderr();
  engine->Play();
  engine->WaitIdle();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot convert the sound to 22050 Hz, 2 channels: the decoder module "
                      "cannot deliver it"),
            std::string::npos)
      << said;
  const auto seen = Describe(target.Snapshot());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), "PlayerState 1"), seen.end());
  EXPECT_TRUE(Opened(target.Snapshot()));
}
