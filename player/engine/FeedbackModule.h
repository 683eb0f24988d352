// The contract between the audio engine's feedback thread and a feedback
// handler module: the module record, the snapshot record and the environment
// accessors. Thread contract: every operation of a module is called on the
// engine's feedback thread.
#pragma once

#include <cstdint>

// The opaque instance the engine holds; a module's handlers derive from it.
struct XA_FeedbackHandlerInstance {};

// One sound snapshot. The sample block belongs to the engine and is valid only
// during the event call.
struct FeedbackEvent {
  int32_t seconds;             // moment the sound is heard: time of day, seconds part
  int32_t microseconds;        // 0 ... 999999
  uint32_t engineValue;        // the engine's own; no handler reads it
  uint16_t channels;           // 1 or 2
  uint16_t samplesPerChannel;  // N; the engine always sends 256
  const int8_t* samples;       // N x channels, planar: left block, then right
};

// Information record filled by query. Texts are zero-terminated.
struct FeedbackInfo {
  int32_t index;  // input: handler index; output: handler count
  int32_t flags;  // set to 0 for handler information
  char name[255];
  char description[256];
};

// Accessors the engine offers a module while it creates an instance.
using FeedbackEnvironment = void;
struct FeedbackEnvironmentOps {
  // Looks up a named integer: 0 and the value, or a negative error.
  int32_t (*getInteger)(FeedbackEnvironment* environment, const char* name, intptr_t* value);
};

struct FeedbackModule;

// The module record: the version and eight operations, in this order.
struct FeedbackModule {
  uint32_t version;
  int32_t (*probe)(const char* name);
  int32_t (*query)(FeedbackInfo* info, uint32_t flags);
  int32_t (*createInstance)(XA_FeedbackHandlerInstance** out, const char* name,
                            FeedbackModule* module, FeedbackEnvironment* environment,
                            const FeedbackEnvironmentOps* environmentOps);
  int32_t (*destroyInstance)(XA_FeedbackHandlerInstance* instance);
  int32_t (*start)(XA_FeedbackHandlerInstance* instance);
  int32_t (*stop)(XA_FeedbackHandlerInstance* instance);
  int32_t (*command)(XA_FeedbackHandlerInstance* instance, int32_t code, void* data);
  int32_t (*event)(XA_FeedbackHandlerInstance* instance, const FeedbackEvent* event);
};

// The registration function the engine calls with a zeroed record.
using FeedbackModuleInitFunction = int32_t (*)(FeedbackModule* record);

// Query flag bits, taken in this order.
constexpr uint32_t kFeedbackQueryModuleInfo = 1u << 0;
constexpr uint32_t kFeedbackQueryHandlerCount = 1u << 1;
constexpr uint32_t kFeedbackQueryHandlerInfo = 1u << 2;

// Bits 8 to 23 of the version that the engine accepts.
constexpr uint32_t kFeedbackModuleApiVersion = 0x0308;
// The engine's error for a bad handler index.
constexpr int32_t kFeedbackErrorBadIndex = -102;
