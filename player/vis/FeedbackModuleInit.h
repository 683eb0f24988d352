// The player's feedback handler module: the record the audio engine registers
// ("function@%lx" with the address of FeedbackModuleInit) and the eight
// visualizations it creates by name.
// Thread contract: FeedbackModuleInit and every operation of the record run on
// the engine's feedback thread.
#pragma once

#include <cstdint>

#include "player/engine/FeedbackModule.h"

// Fills a zeroed record with this module's version and operations; returns 0.
int32_t FeedbackModuleInit(FeedbackModule* record);

// The handler table, index = the application's lastVisual.
inline constexpr int kVisualCount = 8;
inline constexpr const char* kVisualNames[kVisualCount] = {
    "vis-spectrum", "vis-vu",       "vis-oscilloscope", "vis-ghost",
    "vis-smoke",    "vis-electric", "vis-aurora",       "vis-canned"};
inline constexpr int kCannedVisual = 7;

inline constexpr uint32_t kFeedbackModuleVersion = 0x00030800;
inline constexpr const char* kFeedbackWindowProperty = "CLIENT.FEEDBACK-WINDOW";
// createInstance results besides the environment's own errors.
inline constexpr int32_t kFeedbackErrorUnknownName = -1;
inline constexpr int32_t kFeedbackErrorCannotBuild = -2;
inline constexpr int32_t kFeedbackErrorNoHost = -3;
