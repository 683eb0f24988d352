/*
 * Starts a dbus-daemon with its output sent to a file, then polls that file until it ends in a
 * complete line, the daemon has ended or 20 seconds have passed.
 */
#include "tests/support/BusDaemon.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

ChildProcess::Options PrintTo(const std::string& path) {
  ChildProcess::Options options;
  options.outPath = path;
  return options;
}

}  // namespace

// The members are declared in this order because process_ is started with both the path and the
// address.
BusDaemon::BusDaemon(const std::string& folder)
    : printed_(folder + "/bus-address"),
      address_("unix:path=" + folder + "/bus"),
      process_(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address",
                                        "--address=" + address_},
               PrintTo(printed_)) {
  ready_ = WaitUntilListening();
}

// The address is one line; a part of it is not yet the daemon's word.
bool BusDaemon::WaitUntilListening() {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limit) {
    std::ifstream in(printed_);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!text.empty() && text.back() == '\n') return true;
    // Spares a test the full wait when the daemon could not start or quit early.
    if (process_.Ended()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}
