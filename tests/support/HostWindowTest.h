// HostWindowTest: a fixture whose cases put controls on a headless host
// window (HostWindow, or a subclass that records more) that is the active
// window while they run. TearDown destroys it and lets go of the injected
// mouse button, so a case that ends mid-press leaves nothing held for the next.
// Thread contract: the test's own (user-interface) thread.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/WindowTestSupport.h"

template <typename Host = HostWindow>
class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Open(200, 150));
    Input().SetActiveWindow(&host);
  }
  void TearDown() override {
    host.Destroy();
    Input().InjectMouseButton(Point{0, 0}, false);
  }

  Host host;
};
