// The engine's threads carry their names while it plays, so top -H, ps -L and
// a profiler tell the control thread, the decode path, the feedback thread and
// the null output's consumer apart; they go with the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "player/engine/AudioEngine.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TaskNames.h"
#include "tests/support/WaitUntil.h"

using namespace audiotest;

TEST(ThreadNames, EachEngineThreadShowsItsNameWhilePlaying) {
  const char* const names[] = {"tb-engine", "tb-decode", "tb-feedback", "tb-null-output"};
  const std::string wav = TempPath("names.wav");
  ASSERT_TRUE(WriteWav16(wav, 8000, 2, Sine16(8000, 2, 8000 * 20, 440, 0.3)));
  FakeTarget target;
  auto engine = AudioEngine::Create(target, AudioEngineOptions{true}).take();
  engine->OpenInput(wav.c_str());
  engine->Play();
  ASSERT_TRUE(target.WaitForState(AudioEngine::kPlaying));
  // A new thread shows its creator's name until its first step names it, so
  // the names are waited for.
  auto allNamed = [&] {
    for (const char* name : names)
      if (TaskNames::Count(name) != 1) return false;
    return true;
  };
  EXPECT_TRUE(WaitUntil(allNamed)) << "the threads: " << TaskNames::Describe();
  engine.reset();
  for (const char* name : names)
    EXPECT_EQ(TaskNames::Count(name), 0) << name << "; the threads: " << TaskNames::Describe();
  std::remove(wav.c_str());
}
