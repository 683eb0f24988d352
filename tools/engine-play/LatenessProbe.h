// LatenessProbe: a feedback module of its own with one handler, "counter",
// that records how late each snapshot arrives (delivery time minus the
// snapshot's moment). engine-play and the engine benchmarks attach it.
// Thread contract: the engine's feedback thread records; any thread reads the
// figures once the engine has stopped or while it runs (guarded).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "player/engine/FeedbackModule.h"

namespace lateness_probe {

constexpr char kHandlerName[] = "counter";

int32_t Init(FeedbackModule* record);
// The text RegisterFeedbackModule takes for this module.
std::string RegistrationText();
// Time each event spends, to play a slow handler.
void SetHandlerCost(std::chrono::milliseconds cost);
// The lateness of every event since the last call, in milliseconds, sorted.
std::vector<double> TakeSortedLatenessMs();

}  // namespace lateness_probe
