// PulseServerTest: a fixture whose cases play to a PulseAudio server of their
// own (see PulseServer). SetUp skips the case where pulseaudio is not
// installed, starts the server in the case's folder and points libpulse and
// the output's choice at it; TearDown puts back the test environment's
// default (SDL's dummy driver, no server). A fixture that adds a SetUp of its
// own calls this one first and stops where Started() says false.
// Thread contract: the test's own thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/PulseServer.h"
#include "tests/support/TempFolder.h"

class PulseServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // False once SetUp skipped the case or failed to start the server.
  static bool Started() { return !IsSkipped() && !HasFatalFailure(); }

  TempFolder folder_{"pulse"};
  std::unique_ptr<PulseServer> server_;
};
