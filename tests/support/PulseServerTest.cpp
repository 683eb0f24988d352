#include "tests/support/PulseServerTest.h"

#include <cstdlib>

void PulseServerTest::SetUp() {
  if (!PulseServer::Installed()) GTEST_SKIP() << "pulseaudio, parec or pactl not installed";
  server_ = std::make_unique<PulseServer>(folder_.path());
  ASSERT_TRUE(server_->ready()) << "the private PulseAudio server did not start";
  server_->Use();
  // No backend forced: the output chooses the server because it answers.
  ::unsetenv("TUNEBOX_AUDIO");
}

void PulseServerTest::TearDown() {
  ::setenv("TUNEBOX_AUDIO", "sdl", 1);
  ::unsetenv("PULSE_SERVER");
}
