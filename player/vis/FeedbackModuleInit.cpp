/*
 * Gives the audio engine a table of callbacks through which it finds, creates, feeds and deletes
 * visualizations. CreateInstance turns a name into an index in kVisualNames, Build turns the index
 * into a handler, and the engine holds that handler as an opaque instance until DestroyInstance
 * deletes it. Failures are reported by return code. A canned handler is also published through
 * CurrentCanned, which is how code outside the engine's callbacks reaches it.
 */
#include "player/vis/FeedbackModuleInit.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "player/vis/AuroraHandler.h"
#include "player/vis/CannedHandler.h"
#include "player/vis/CurrentCanned.h"
#include "player/vis/ElectricHandler.h"
#include "player/vis/GhostHandler.h"
#include "player/vis/OscilloscopeHandler.h"
#include "player/vis/SmokeHandler.h"
#include "player/vis/SpectrumHandler.h"
#include "player/vis/VUHandler.h"
#include "player/vis/VisHost.h"

namespace {

constexpr const char* kModuleName = "Sample Feedback Module";
constexpr const char* kModuleDescription = "Version 1.0";
constexpr const char* kStockDescription = "stock feedback handler";
constexpr const char* kCannedDescription = "Vadid Lumora feedback handler";

void WriteTexts(FeedbackInfo* info, const char* name, const char* description) {
  std::snprintf(info->name, sizeof info->name, "%s", name);
  std::snprintf(info->description, sizeof info->description, "%s", description);
}

// The case numbers must follow the order of kVisualNames, since the index is all that ties a name
// to its class.
std::unique_ptr<Handler> Build(int index, VisHost& host, intptr_t window, int w, int h) {
  switch (index) {
    case 0:
      return std::make_unique<SpectrumHandler>(host, window, w, h);
    case 1:
      return std::make_unique<VUHandler>(host, window, w, h);
    case 2:
      return std::make_unique<OscilloscopeHandler>(host, window, w, h);
    case 3:
      return std::make_unique<GhostHandler>(host, window, w, h);
    case 4:
      return std::make_unique<SmokeHandler>(host, window, w, h);
    case 5:
      return std::make_unique<ElectricHandler>(host, window, w, h);
    case 6:
      return std::make_unique<AuroraHandler>(host, window, w, h);
    case 7:
      return std::make_unique<CannedHandler>(host, window, w, h);
    default:
      return nullptr;
  }
}

Handler* AsHandler(XA_FeedbackHandlerInstance* instance) {
  return static_cast<Handler*>(instance);
}

int32_t Probe(const char* name) {
  if (name == nullptr) return -1;
  // A prefix match over the entry's length: "vis-vu2" is accepted here, whereas CreateInstance
  // compares the whole name.
  for (const char* entry : kVisualNames)
    if (std::strncmp(name, entry, std::strlen(entry)) == 0) return 0;
  return -1;
}

// The index field is output for the count query and input for handler info. Asking for both
// without module info stores 8 there first, so the range check then returns
// kFeedbackErrorBadIndex.
int32_t Query(FeedbackInfo* info, uint32_t flags) {
  if (info == nullptr) return kFeedbackErrorBadIndex;
  if (flags & kFeedbackQueryModuleInfo) WriteTexts(info, kModuleName, kModuleDescription);
  if (flags & kFeedbackQueryHandlerCount) info->index = kVisualCount;
  // Module and handler info share the name and description fields, so a module query ends before
  // they are overwritten.
  if ((flags & kFeedbackQueryModuleInfo) || !(flags & kFeedbackQueryHandlerInfo)) return 0;
  const int32_t index = info->index;
  if (index < 0 || index >= kVisualCount) return kFeedbackErrorBadIndex;
  WriteTexts(info, kVisualNames[index],
             index == kCannedVisual ? kCannedDescription : kStockDescription);
  info->flags = 0;
  return 0;
}

int32_t CreateInstance(XA_FeedbackHandlerInstance** out, const char* name, FeedbackModule*,
                       FeedbackEnvironment* environment, const FeedbackEnvironmentOps* ops) {
  if (out == nullptr) return kFeedbackErrorCannotBuild;
  *out = nullptr;
  if (ops == nullptr || ops->getInteger == nullptr) return kFeedbackErrorCannotBuild;
  intptr_t window = 0;
  const int32_t looked = ops->getInteger(environment, kFeedbackWindowProperty, &window);
  if (looked != 0) return looked;

  int index = -1;
  // A null name skips the loop, leaves index at -1 and is reported as an unknown name.
  for (int i = 0; name != nullptr && i < kVisualCount; ++i) {
    if (std::strcmp(name, kVisualNames[i]) == 0) {
      index = i;
      break;
    }
  }
  if (index < 0) return kFeedbackErrorUnknownName;

  VisHost* host = GetVisHost();
  if (host == nullptr) return kFeedbackErrorNoHost;
  // Nothing may escape to the engine: a handler that cannot be built is no handler.
  try {
    std::unique_ptr<Handler> handler =
        Build(index, *host, window, host->VisWidth(), host->VisHeight());
    if (!handler) return kFeedbackErrorCannotBuild;
    // Done while the unique_ptr still owns the handler, so an exception here deletes it instead of
    // leaking it. The cast holds because Build makes a CannedHandler for index 7.
    if (index == kCannedVisual) CurrentCanned::Set(static_cast<CannedHandler*>(handler.get()));
    *out = handler.release();
    return 0;
  } catch (...) {
    return kFeedbackErrorCannotBuild;
  }
}

int32_t DestroyInstance(XA_FeedbackHandlerInstance* instance) {
  // The virtual destructor reaches the derived class. For a canned handler it takes
  // CurrentCanned's guard, so this call blocks until a running tick ends. A null instance does
  // nothing.
  delete AsHandler(instance);
  return 0;
}

int32_t Start(XA_FeedbackHandlerInstance*) {
  return 0;
}

int32_t Stop(XA_FeedbackHandlerInstance*) {
  return 0;
}

int32_t Event(XA_FeedbackHandlerInstance* instance, const FeedbackEvent* event) {
  if (instance != nullptr && event != nullptr) AsHandler(instance)->Update(*event);
  return 0;
}

}  // namespace

int32_t FeedbackModuleInit(FeedbackModule* record) {
  if (record == nullptr) return -1;
  record->version = kFeedbackModuleVersion;
  record->probe = Probe;
  record->query = Query;
  record->createInstance = CreateInstance;
  record->destroyInstance = DestroyInstance;
  record->start = Start;
  record->stop = Stop;
  record->command = nullptr;
  record->event = Event;
  return 0;
}
