/*
 * Shares one unowned host pointer; release and acquire make its prior setup visible to readers.
 */
#include "player/vis/VisHost.h"

#include <atomic>

namespace {
std::atomic<VisHost*> gVisHost{nullptr};
}  // namespace

void SetVisHost(VisHost* host) {
  gVisHost.store(host, std::memory_order_release);
}

VisHost* GetVisHost() {
  return gVisHost.load(std::memory_order_acquire);
}
