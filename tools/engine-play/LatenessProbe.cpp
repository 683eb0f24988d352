/*
 * Measures how late feedback events are delivered. Init fills the module record with the callbacks
 * below, and each event adds one lateness figure to a shared list that TakeSortedLatenessMs
 * empties.
 */
#include "tools/engine-play/LatenessProbe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace lateness_probe {
namespace {

constexpr uint32_t kModuleVersion = kFeedbackModuleApiVersion << 8;

// Guards both latenessMs and handlerCost, which are used from the event callback and from the
// tool's own threads.
std::mutex statsMutex;
std::vector<double> latenessMs;
std::chrono::milliseconds handlerCost{0};

struct Counter : XA_FeedbackHandlerInstance {};

int32_t Probe(const char* name) {
  return std::strcmp(name, kHandlerName) == 0 ? 0 : -1;
}
int32_t Query(FeedbackInfo*, uint32_t) {
  return 0;
}
int32_t Create(XA_FeedbackHandlerInstance** out, const char*, FeedbackModule*, FeedbackEnvironment*,
               const FeedbackEnvironmentOps*) {
  *out = new Counter();
  return 0;
}
int32_t Destroy(XA_FeedbackHandlerInstance* instance) {
  delete static_cast<Counter*>(instance);
  return 0;
}
int32_t Nothing(XA_FeedbackHandlerInstance*) {
  return 0;
}
int32_t Event(XA_FeedbackHandlerInstance*, const FeedbackEvent* e) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const double nowUs =
      static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  // The moment comes as whole seconds plus microseconds of wall-clock time, hence system_clock
  // above. A moment of 10 s + 250000 us delivered at 10262500 us is 12.5 ms late.
  const double momentUs = e->seconds * 1e6 + e->microseconds;
  std::chrono::milliseconds cost;
  {
    std::lock_guard lock(statsMutex);
    latenessMs.push_back((nowUs - momentUs) / 1000.0);
    cost = handlerCost;
  }
  // The sleep comes after the lock is released, so a slow handler does not block readers, and
  // after the figure is stored, so it does not count towards its own event.
  if (cost.count() > 0) std::this_thread::sleep_for(cost);
  return 0;
}

}  // namespace

int32_t Init(FeedbackModule* m) {
  m->version = kModuleVersion;
  m->probe = Probe;
  m->query = Query;
  m->createInstance = Create;
  m->destroyInstance = Destroy;
  m->start = Nothing;
  m->stop = Nothing;
  m->event = Event;
  return 0;
}

std::string RegistrationText() {
  char address[64];
  std::snprintf(address, sizeof address, "function@%lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&Init)));
  return address;
}

void SetHandlerCost(std::chrono::milliseconds cost) {
  std::lock_guard lock(statsMutex);
  handlerCost = cost;
}

std::vector<double> TakeSortedLatenessMs() {
  std::vector<double> v;
  {
    std::lock_guard lock(statsMutex);
    // Swapping leaves the shared list empty and lets the sort run without the lock.
    v.swap(latenessMs);
  }
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace lateness_probe
