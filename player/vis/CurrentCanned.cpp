/*
 * Keeps one global handler pointer behind a recursive mutex: an instance holds the mutex for its
 * whole life, while the static calls lock it just for their own length.
 */
#include "player/vis/CurrentCanned.h"

namespace {
std::recursive_mutex gCannedGuard;
CannedHandler* currentCanned = nullptr;  // read and written only under gCannedGuard
}  // namespace

CurrentCanned::CurrentCanned() : lock_(gCannedGuard) {}

CurrentCanned::~CurrentCanned() = default;

CannedHandler* CurrentCanned::get() const {
  return currentCanned;
}

void CurrentCanned::Set(CannedHandler* handler) {
  std::lock_guard lock(gCannedGuard);
  currentCanned = handler;
}

void CurrentCanned::Release(CannedHandler* handler) {
  std::lock_guard lock(gCannedGuard);
  // The comparison keeps a dying handler from clearing another one set since.
  if (currentCanned == handler) currentCanned = nullptr;
}

bool CurrentCanned::Exists() {
  std::lock_guard lock(gCannedGuard);
  return currentCanned != nullptr;
}
