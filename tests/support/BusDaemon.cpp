#include "tests/support/BusDaemon.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/WaitUntil.h"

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
  bool listening = false;
  WaitUntil([&] {
    std::ifstream in(printed_);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    listening = !text.empty() && text.back() == '\n';
    return listening || process_.Ended();
  });
  return listening;
}
