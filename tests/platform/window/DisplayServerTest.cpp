// What the layer asks of the X server itself, on an Xvfb of the test's own
// (skipped where Xvfb is not installed): an event sent to a window that has
// gone, the way SDL's wake-up reaches a dialog just closed, must not end the
// program, and every other error still reaches the handler that was there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "platform/window/DisplayServer.h"
#include "tests/support/ChildProcess.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

// An X server of the test's own; -displayfd has it pick a free display and
// write its number once it takes connections.
class OwnXServer {
 public:
  OwnXServer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    ChildProcess::Options options;
    options.inputFd = writeEnd.get();  // the server's descriptor 3
    server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-nolisten", "tcp"},
                    options);
    writeEnd = UniqueFd();
    if (!server_->started()) return;
    std::string number;
    pollfd p{readEnd.get(), POLLIN, 0};
    char c = 0;
    // A bound for a broken server, not a time it is expected to take.
    while (poll(&p, 1, 20000) == 1 && read(readEnd.get(), &c, 1) == 1 && c != '\n') number += c;
    if (c == '\n' && !number.empty()) name_ = ":" + number;
  }
  // SIGTERM, so that the server removes its lock file and socket.
  ~OwnXServer() {
    if (!installed()) return;
    server_->Signal(SIGTERM);
    server_->Wait();
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  bool installed() const { return server_ && server_->started(); }
  // ":N", or empty when the server did not come up.
  const std::string& name() const { return name_; }

 private:
  std::optional<ChildProcess> server_;
  std::string name_;
};

std::vector<unsigned char> seen;  // request codes the handler before ours got

int Record(Display*, XErrorEvent* error) {
  seen.push_back(error->request_code);
  return 0;
}

TEST(DisplayServerTest, AnEventToAGoneWindowIsNoErrorAndOtherErrorsStillCount) {
  OwnXServer server;
  if (!server.installed()) GTEST_SKIP() << "no Xvfb (Debian package xvfb)";
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not come up";
  Display* sender = XOpenDisplay(server.name().c_str());
  Display* owner = XOpenDisplay(server.name().c_str());
  ASSERT_TRUE(sender && owner);
  // The window goes on one connection; the other still has its id.
  const ::Window gone = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 10, 10, 0, 0, 0);
  XSync(owner, False);
  XDestroyWindow(owner, gone);
  XSync(owner, False);

  XSetErrorHandler(&Record);
  display_server::TolerateEventsToGoneWindows();
  display_server::TolerateEventsToGoneWindows();  // twice is once
  XEvent wake{};
  wake.xclient.type = ClientMessage;
  wake.xclient.window = gone;
  wake.xclient.message_type = XInternAtom(sender, "TUNEBOX_TEST_WAKE", False);
  wake.xclient.format = 8;
  XSendEvent(sender, gone, False, NoEventMask, &wake);
  XSync(sender, False);
  EXPECT_TRUE(seen.empty()) << "the event to the gone window reached the old handler";

  XMapWindow(sender, gone);
  XSync(sender, False);
  EXPECT_EQ(seen, std::vector<unsigned char>{X_MapWindow});
  XCloseDisplay(owner);
  XCloseDisplay(sender);
}

}  // namespace
