#include "platform/DialogColours.h"

#include <atomic>

namespace {
// Both colours in one word, so a reader never sees half of a change.
std::atomic<uint64_t> gColours{uint64_t{kDefaultDialogColours.background} |
                               uint64_t{kDefaultDialogColours.text} << 32};
}  // namespace

void SetDialogColours(DialogColours colours) {
  gColours.store(uint64_t{colours.background} | uint64_t{colours.text} << 32);
}

DialogColours GetDialogColours() {
  const uint64_t both = gColours.load();
  return DialogColours{static_cast<uint32_t>(both), static_cast<uint32_t>(both >> 32)};
}
