// End to end through the real engine and SDL's disk driver.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <thread>

#include "player/engine/AudioEngine.h"
#include "tests/support/AudioFixtures.h"

using namespace audiotest;

namespace {

constexpr int kRate = 44100;

// Plain WAV files by the engine's own reader, or (true) through the decoder module.
AudioEngineOptions Reader(bool throughModule, bool nullOutput = false) {
  // Whatever is not set here keeps the engine's default.
  AudioEngineOptions options;
  options.nullOutput = nullOutput;
  options.everySongThroughModule = throughModule;
  return options;
}

// An engine playing into a file, with the target that collects its notifications. The member order
// matters: outFile is built before disk, which takes its path, and both exist before the
// constructor body creates the engine. The destructor ends the engine first, so the file is no
// longer being written when it is removed.
struct EngineRun {
  EngineRun(const std::string& name, bool throughModule)
      : outFile(TempPath(name + ".raw")), disk(outFile) {
    engine = AudioEngine::Create(target, Reader(throughModule)).take();
  }
  ~EngineRun() {
    engine.reset();
    std::remove(outFile.c_str());
  }
  // Ends the engine (closing the device, which completes the file) and reads the file.
  std::vector<int16_t> Finish() {
    // The engine pointer is null from here on, so a case must make its last engine call before
    // this. The target stays usable, and the destructor's second reset does nothing.
    engine.reset();
    return ReadRaw16(outFile);
  }
  std::string outFile;
  DiskAudio disk;
  FakeTarget target;
  std::unique_ptr<AudioEngine> engine;
};

// Each case runs with both readers of a plain WAV file.
class AudioEngineReaders : public testing::TestWithParam<bool> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Readers, AudioEngineReaders, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Module" : "OwnReader";
                         });

TEST_P(AudioEngineReaders, PlaysAWavFileBitExactAtUnity) {
  const auto input = Signal16(2, kRate / 2);
  const std::string wav = TempPath("exact.wav");
  ASSERT_TRUE(WriteWav16(wav, kRate, 2, input));
  EngineRun run("exact", GetParam());
  run.engine->OpenInput(wav.c_str());
  run.engine->Play();
  ASSERT_TRUE(run.target.WaitForState(AudioEngine::kEndOfStream));
  const auto seen = run.target.Take();
  // The list ends at PlayerState 3: without kModeReleaseOutputWhenStopped the output stays open,
  // and no OutputState 1 follows as it does in the end of stream case.
  EXPECT_EQ(WithoutPositions(seen),
            (std::vector<std::string>{"Ready", "InputState 0", "OutputState 0", "PlayerState 1",
                                      "PlayerState 3"}));
  // The device's file can have silence before and after the song, so the ends are trimmed before
  // lengths are compared.
  const auto out = TrimSilence(run.Finish(), 2);
  ASSERT_EQ(out.size(), input.size());
  EXPECT_TRUE(out == input);
  std::remove(wav.c_str());
}

namespace {

// Judges the first position report after the marker and no later one: with 150 and then 200 behind
// the marker, asking for 200 gives false. It is also false when the marker, or a position after
// it, is missing.
bool HasPositionAfter(const std::vector<EngineNotification>& list, const std::string& marker,
                      int32_t offset) {
  bool after = false;
  for (const auto& n : list) {
    if (Describe(n) == marker) after = true;
    if (after && n.kind == EngineNotificationKind::InputPosition)
      return n.a == offset && n.b == 400;
  }
  return false;
}

// Neighbouring reports must differ and lie within 0 to 400. A lower value than the last is
// accepted, which a list spanning two plays needs, as the position goes back to the start there.
// The initial -1 lets a first report of 0 pass.
void ExpectPositionsRise(const std::vector<EngineNotification>& list) {
  int32_t last = -1;
  for (const auto& n : list) {
    if (n.kind != EngineNotificationKind::InputPosition) continue;
    EXPECT_EQ(n.b, 400);
    EXPECT_GE(n.a, 0);
    EXPECT_LE(n.a, 400);
    EXPECT_NE(n.a, last);  // reported only when the offset changes
    last = n.a;
  }
}

}  // namespace

TEST_P(AudioEngineReaders, NotifiesOpenPlayPauseSeekStopCloseInOrder) {
  // The dummy driver plays in real time, so the transport requests land mid-song.
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string wav = TempPath("order.wav");
  // Twenty seconds, so one of the 400 position steps lasts 50 ms and the song cannot end while the
  // requests below are made.
  ASSERT_TRUE(WriteWav16(wav, 8000, 1, Sine16(8000, 1, 8000 * 20, 300, 0.3)));
  FakeTarget target;
  auto engine = AudioEngine::Create(target, Reader(GetParam())).take();
  engine->SetPlayerMode(AudioEngine::kModeReleaseOutputWhenStopped);
  engine->OpenInput(wav.c_str());
  engine->Play();
  // Pause is refused without a notification unless a song is playing, so the test waits for the
  // state before asking.
  ASSERT_TRUE(target.WaitForState(1));
  engine->Pause();
  ASSERT_TRUE(target.WaitForState(2));
  // Halfway, 10 s into the song, asked for while paused; the position must be reported without
  // waiting for Play.
  engine->Seek(200, 400);
  engine->Play();
  engine->Seek(3, 4);
  engine->WaitIdle();
  // A position report after the second seek has come.
  ASSERT_TRUE(target.WaitFor([](const std::vector<EngineNotification>& seen) {
    return std::any_of(seen.begin(), seen.end(), [](const EngineNotification& n) {
      return n.kind == EngineNotificationKind::InputPosition && n.a >= 300;
    });
  }));
  engine->Stop();
  engine->CloseInput();
  engine->WaitIdle();
  const auto seen = target.Take();
  // Seeks change no state and so do not appear. OutputState 0 comes once, because the output stays
  // open through the pause.
  EXPECT_EQ(WithoutPositions(seen),
            (std::vector<std::string>{"Ready", "InputState 0", "OutputState 0", "PlayerState 1",
                                      "PlayerState 2", "PlayerState 1", "PlayerState 0",
                                      "OutputState 1", "InputState 1"}));
  EXPECT_TRUE(HasPositionAfter(seen, "PlayerState 2", 200));
  // The second seek, given as 3 of 4, is reported on the 400 scale, and the
  // sound still queued from before it never pulls the position back.
  bool afterSeek = false;
  for (const auto& n : seen) {
    if (n.kind == EngineNotificationKind::InputPosition && n.a == 300) afterSeek = true;
    if (afterSeek && n.kind == EngineNotificationKind::InputPosition) {
      EXPECT_GE(n.a, 300);
    }
    // Reports that follow the stop belong to no playing song and are left out of the check.
    if (Describe(n) == "PlayerState 0") break;
  }
  // The exact value 300 must have been reported; a first report of 301 would leave the flag unset.
  EXPECT_TRUE(afterSeek);
  engine.reset();
  std::remove(wav.c_str());
}

TEST_P(AudioEngineReaders, EndOfStreamReportsTheEndAndReleasesTheOutput) {
  const auto input = Signal16(2, kRate);
  const std::string wav = TempPath("eos.wav");
  ASSERT_TRUE(WriteWav16(wav, kRate, 2, input));
  EngineRun run("eos", GetParam());
  run.engine->SetPlayerMode(AudioEngine::kModeReleaseOutputWhenStopped);
  run.engine->OpenInput(wav.c_str());
  run.engine->Play();
  ASSERT_TRUE(run.target.WaitForState(3));
  run.engine->WaitIdle();
  // PlayerState 3 comes before the output is released, so waiting for that state alone could take
  // the list one entry short.
  ASSERT_TRUE(run.target.WaitFor([](const std::vector<EngineNotification>& l) {
    return !l.empty() && Describe(l.back()) == "OutputState 1";
  }));
  // Taking the list also empties it. Otherwise the wait after the second Play would find the old
  // OutputState 1 at the end and return at once.
  const auto seen = run.target.Take();
  ExpectPositionsRise(seen);
  const auto names = Describe(seen);
  // Guards the unsigned subtractions below, which would wrap around on a shorter list.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[names.size() - 3], "InputPosition 400/400");
  EXPECT_EQ(names[names.size() - 2], "PlayerState 3");
  // Play after the end starts again from the beginning.
  run.engine->Play();
  ASSERT_TRUE(run.target.WaitFor([](const std::vector<EngineNotification>& l) {
    return !l.empty() && Describe(l.back()) == "OutputState 1";
  }));
  const auto again = WithoutPositions(run.target.Take());
  // The input stayed open after the end, so no InputState appears; the released output is opened
  // again.
  EXPECT_EQ(again, (std::vector<std::string>{"OutputState 0", "PlayerState 1", "PlayerState 3",
                                             "OutputState 1"}));
  std::remove(wav.c_str());
}

TEST_P(AudioEngineReaders, FailedRequestsNotifyNothing) {
  const std::string wav = TempPath("fail.wav");
  ASSERT_TRUE(WriteWav16(wav, 8000, 1, Sine16(8000, 1, 800, 300, 0.3)));
  FakeTarget target;
  auto engine = AudioEngine::Create(target, Reader(GetParam(), true)).take();
  engine->OpenInput(nullptr);  // nothing to reopen yet
  engine->OpenInput(TempPath("missing.wav").c_str());
  engine->Play();
  engine->Pause();
  engine->Stop();
  engine->Seek(1, 2);
  engine->CloseInput();
  // Balance and level run from 0 to 100. A call with one value out of range is refused whole,
  // including its valid values: level 50 here must not be taken, and the answer at the end of this
  // case is still 100.
  engine->SetOutputVolume(101, 50, 50);
  engine->SetOutputVolume(50, -1, 50);
  engine->RegisterFeedbackModule("function@");
  engine->RegisterFeedbackModule("garbage");
  engine->WaitIdle();
  EXPECT_EQ(Describe(target.Take()), (std::vector<std::string>{"Ready"}));

  engine->OpenInput(wav.c_str());
  engine->Seek(3, 2);  // beyond the range
  engine->Seek(1, 0);  // no range
  engine->Pause();     // not playing
  engine->Stop();      // already stopped
  engine->CloseInput();
  engine->OpenInput("");  // reopens the previous input
  engine->WaitIdle();
  // One opening, one closing and one reopening; the refused requests in between leave no trace.
  EXPECT_EQ(Describe(target.Take()),
            (std::vector<std::string>{"InputState 0", "InputState 1", "InputState 0"}));
  // The rejected volumes changed nothing.
  engine->RequestOutputVolume();
  engine->WaitIdle();
  EXPECT_EQ(Describe(target.Take()),
            (std::vector<std::string>{"OutputBalance 50", "OutputLevel 100"}));
  std::remove(wav.c_str());
}

// The arguments are balance, level and master, and 255 leaves a value as it is. The second call
// therefore changes the master alone, and the first answer is still 30 and 70; the master is not
// part of the answer. The third call changes the level to 20 and keeps balance 30.
TEST(AudioEngine, KeepsVolumeAndEqualizerSettingsAndAnswersForThem) {
  FakeTarget target;
  auto engine = AudioEngine::Create(target, AudioEngineOptions{true}).take();
  engine->SetOutputVolume(30, 70, 255);
  engine->SetOutputVolume(255, 255, 80);
  engine->RequestOutputVolume();
  engine->SetOutputVolume(255, 20, 255);
  engine->RequestOutputVolume();
  engine->RequestEqualizer();
  // 64 entries, 32 for each channel. The answer is described by its first two and its last, hence
  // the values at 0, 1 and 63.
  EqualizerTable t{};
  t[0] = -100;
  t[1] = 7;
  t[63] = 100;
  engine->SetEqualizer(t.data());
  t[0] = 0;  // the engine took a copy
  engine->RequestEqualizer();
  engine->SetEqualizer(nullptr);
  engine->RequestEqualizer();
  engine->WaitIdle();
  EXPECT_EQ(Describe(target.Take()),
            (std::vector<std::string>{"Ready", "OutputBalance 30", "OutputLevel 70",
                                      "OutputBalance 30", "OutputLevel 20", "Equalizer none",
                                      "Equalizer -100,7..100", "Equalizer none"}));
}

TEST_P(AudioEngineReaders, VolumeAndBalanceSetTheChannelLevels) {
  struct Case {
    int balance, level;
    double leftDb, rightDb;  // relative to the input; -200 for silence
  };
  // The level acts squared: 50 of 100 is a gain of 0.5 * 0.5 = 0.25, or -12.04 dB.
  const double quarter = 20 * std::log10(0.25);
  // Balance lowers the far side and leaves the near one at full level. At 75 the left gets cos(45
  // degrees) = 0.707, or -3.01 dB, and the right 0 dB.
  const double side = 20 * std::log10(std::cos(std::numbers::pi / 4));
  for (const Case c : {Case{50, 50, quarter, quarter}, Case{75, 100, side, 0},
                       Case{25, 100, 0, side}, Case{100, 100, -200, 0}, Case{50, 0, -200, -200}}) {
    SCOPED_TRACE("balance " + std::to_string(c.balance) + " level " + std::to_string(c.level));
    const auto input = Sine16(kRate, 2, kRate / 2, 1000, 0.5);
    const std::string wav = TempPath("volume.wav");
    ASSERT_TRUE(WriteWav16(wav, kRate, 2, input));
    EngineRun run("volume", GetParam());
    run.engine->SetOutputVolume(c.balance, c.level, 255);
    run.engine->OpenInput(wav.c_str());
    run.engine->Play();
    ASSERT_TRUE(run.target.WaitForState(3));
    const auto raw = run.Finish();
    const auto out = TrimSilence(raw, 2);
    // At level 0 the whole output is silence, so trimming leaves nothing and there is no tone to
    // measure.
    if (c.leftDb < -100 && c.rightDb < -100) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_GT(out.size(), 2u * 12000);
    // Frames 4000 to 12000, starting about 90 ms in, well past the start of the sound.
    const std::vector<int16_t> mid(out.begin() + 2 * 4000, out.begin() + 2 * 12000);
    const double in = 20 * std::log10(0.5);
    for (int ch = 0; ch < 2; ++ch) {
      const double expect = ch == 0 ? c.leftDb : c.rightDb;
      // Taking off the input's own -6.02 dB leaves the gain: a tone measured at -18.06 dB gives
      // -12.04.
      const double got = ToneLevelDb(mid, 2, ch, kRate, 1000) - in;
      // The -200 in the table is a mark for silence, not a level to be met; a measured channel
      // more than 90 dB down is enough.
      if (expect < -100) {
        EXPECT_LT(got, -90) << "channel " << ch;
      } else {
        EXPECT_NEAR(got, expect, 0.05) << "channel " << ch;
      }
    }
    std::remove(wav.c_str());
  }
}

TEST_P(AudioEngineReaders, EqualizerShapesTheToneAndAFlatTableIsTransparent) {
  struct Case {
    int band, steps;
  };
  for (const Case c : {Case{12, 100}, Case{20, -100}, Case{8, 0}}) {
    SCOPED_TRACE("band " + std::to_string(c.band) + " steps " + std::to_string(c.steps));
    const double hz = Equalizer::CentreHz(c.band);
    // The quarter amplitude leaves room for the largest boost: 100 steps of 0.12 dB are 12 dB, a
    // factor of 3.98, which brings the peak to 0.995 of full scale.
    const auto input = Sine16(kRate, 2, kRate / 2, hz, 0.25);
    const std::string wav = TempPath("eq.wav");
    ASSERT_TRUE(WriteWav16(wav, kRate, 2, input));
    EngineRun run("eq", GetParam());
    EqualizerTable t{};
    // Left bands come first and right bands 32 further on, so band 12 is set at 12 and 44.
    t[c.band] = t[32 + c.band] = static_cast<int8_t>(c.steps);
    run.engine->SetEqualizer(t.data());
    run.engine->OpenInput(wav.c_str());
    run.engine->Play();
    ASSERT_TRUE(run.target.WaitForState(3));
    const auto out = TrimSilence(run.Finish(), 2);
    if (c.steps == 0) {
      // With zero steps the samples must pass unchanged. The input is trimmed as well, because
      // zeros at the ends of the sine are cut from the output too.
      EXPECT_TRUE(out == TrimSilence(input, 2));
      continue;
    }
    ASSERT_GT(out.size(), 2u * 20000);
    // Frames 8000 to 20000 of 22050, when the filters have long settled on the tone.
    const std::vector<int16_t> mid(out.begin() + 2 * 8000, out.begin() + 2 * 20000);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_NEAR(ToneLevelDb(mid, 2, ch, kRate, hz) - 20 * std::log10(0.25),
                  c.steps * Equalizer::kDbPerStep, 0.3);
    }
    std::remove(wav.c_str());
  }
}

TEST(AudioEngine, PlaysMpegAudioToTheEnd) {
  const std::string mp2 = TempPath("song.mp2");
  ASSERT_TRUE(WriteMp2(mp2, kRate, 2, Sine16(kRate, 2, kRate, 1000, 0.5)));
  EngineRun run("mp2", false);
  run.engine->OpenInput(mp2.c_str());
  run.engine->Play();
  ASSERT_TRUE(run.target.WaitForState(3));
  const auto out = TrimSilence(run.Finish(), 2);
  // The same two blocks of slack as for the decoder alone, 2304 frames.
  EXPECT_NEAR(static_cast<double>(out.size() / 2), kRate, 2 * 1152.0);
  const std::vector<int16_t> mid(out.begin() + 2 * 10000, out.begin() + 2 * 30000);
  EXPECT_NEAR(ToneLevelDb(mid, 2, 0, kRate, 1000), 20 * std::log10(0.5), 0.5);
  std::remove(mp2.c_str());
}

// A seek made while stopped is kept as the place where Play starts, and it is reported before
// Play: 300 must be the first position after the opening.
TEST_P(AudioEngineReaders, SeekWhileStoppedPlaysFromThatFrameExactly) {
  const auto input = Signal16(2, kRate);
  const std::string wav = TempPath("seek.wav");
  ASSERT_TRUE(WriteWav16(wav, kRate, 2, input));
  EngineRun run("seek", GetParam());
  run.engine->OpenInput(wav.c_str());
  run.engine->Seek(300, 400);
  run.engine->Play();
  ASSERT_TRUE(run.target.WaitForState(3));
  const auto seen = run.target.Take();
  EXPECT_TRUE(HasPositionAfter(seen, "InputState 0", 300));
  const auto out = TrimSilence(run.Finish(), 2);
  // 300 of 400 is frame 33075 of 44100, so the last 11025 frames must come out, with no sample
  // lost or added at the cut.
  const std::vector<int16_t> tail(input.begin() + 2 * (kRate * 3 / 4), input.end());
  EXPECT_TRUE(out == tail) << out.size() << " samples, expected " << tail.size();
  std::remove(wav.c_str());
}

TEST_P(AudioEngineReaders, WithoutADeviceItPlaysIntoTheNullOutput) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const std::string wav = TempPath("null.wav");
  ASSERT_TRUE(WriteWav16(wav, 8000, 1, Sine16(8000, 1, 2400, 300, 0.3)));
  FakeTarget target;
  // Capturing starts before Create, so a message from the engine's start is caught as well.
  testing::internal::CaptureStderr();
  auto engine = AudioEngine::Create(target, Reader(GetParam())).take();
  // The second round gives the engine a chance to repeat its notice, which the check below
  // forbids.
  for (int round = 0; round < 2; ++round) {
    engine->OpenInput(wav.c_str());
    engine->Play();
    ASSERT_TRUE(target.WaitForState(3));
    engine->Stop();
    engine->WaitIdle();
  }
  // Ending the engine before the capture ends keeps its last output in the text.
  engine.reset();
  const std::string err = testing::internal::GetCapturedStderr();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto seen = target.Take();
  ExpectPositionsRise(seen);
  // Stop after the end of the song still moves the player from state 3 to state 0.
  EXPECT_EQ(Describe(seen.back()), "PlayerState 0");
  // Said once, not once per opening, under this program's own name and with SDL's reason
  // (which names the driver it could not start).
  const std::string notice =
      std::string(program_invocation_short_name) + ": no audio device could be opened (";
  // Must hold before the next check, which looks for a second notice from one character after the
  // first.
  ASSERT_NE(err.find(notice), std::string::npos) << err;
  EXPECT_EQ(err.find(notice, err.find(notice) + 1), std::string::npos) << err;
  EXPECT_NE(err.find("no-such-driver"), std::string::npos) << err;
  EXPECT_EQ(err.find("tunebox"), std::string::npos) << err;
  std::remove(wav.c_str());
}
