/*
 * Drives the feedback module through its record of function pointers, the way an engine does: fill
 * the record, probe and query names, then create, start, feed, stop and destroy handlers against a
 * fake skin host. A create call gets its window from the fake Environment through kOps, its size
 * from the installed host and its handler type from the name. The fixture installs a new host
 * before each test and removes it afterwards, so no test inherits another's host. Refused
 * creations are checked for a cleared output pointer as well as for a negative result.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "player/vis/CannedHandler.h"
#include "player/vis/CurrentCanned.h"
#include "player/vis/FeedbackModuleInit.h"
#include "player/vis/Handler.h"
#include "player/vis/SpectrumHandler.h"
#include "tests/vis/VisTestSupport.h"

using vistest::FakeHost;
using vistest::Snapshot;

namespace {

// The engine's side of the environment: one window property, or an error.
struct Environment {
  intptr_t window = 42;
  int32_t result = 0;
  int lookups = 0;
  std::string asked;
};

// The cast holds only because Create passes the address of an Environment as the environment
// argument. The name is recorded before the result is looked at, so it is known even for a failed
// lookup, and on an error *value stays unwritten.
int32_t GetInteger(FeedbackEnvironment* environment, const char* name, intptr_t* value) {
  auto* env = static_cast<Environment*>(environment);
  ++env->lookups;
  env->asked = name;
  if (env->result != 0) return env->result;
  *value = env->window;
  return 0;
}

const FeedbackEnvironmentOps kOps = {GetInteger};

class FeedbackModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FeedbackModuleInit(&module), 0);
    SetVisHost(&host);
  }
  // The installed pointer refers to this fixture's own host member, so it has to be cleared before
  // that member is destroyed.
  void TearDown() override { SetVisHost(nullptr); }

  // Leaves *out as the caller set it, so a test can plant a stale pointer there and see whether
  // the module clears it.
  int32_t Create(const char* name, XA_FeedbackHandlerInstance** out) {
    return module.createInstance(out, name, &module, &env, &kOps);
  }

  FeedbackModule module{};
  FakeHost host{64, 48};
  Environment env;
};

TEST_F(FeedbackModuleTest, TheRecordCarriesTheVersionAndEveryOperationButCommand) {
  EXPECT_EQ(module.version, 0x00030800u);
  // Shifting the low byte out of 0x00030800 leaves 0x0308, which must equal the API version
  // constant.
  EXPECT_EQ((module.version >> 8) & 0xFFFF, kFeedbackModuleApiVersion);
  EXPECT_NE(module.probe, nullptr);
  EXPECT_NE(module.query, nullptr);
  EXPECT_NE(module.createInstance, nullptr);
  EXPECT_NE(module.destroyInstance, nullptr);
  EXPECT_NE(module.start, nullptr);
  EXPECT_NE(module.stop, nullptr);
  EXPECT_EQ(module.command, nullptr);
  EXPECT_NE(module.event, nullptr);
}

// A name matches when it begins with a whole table entry: vis-vu-extra passes because of vis-vu,
// while vis-v is too short for it. Case counts, and the match starts at the first character.
// Creation is stricter and wants the exact name.
TEST_F(FeedbackModuleTest, ProbeMatchesEachTableNameOverItsOwnLength) {
  struct Case {
    const char* name;
    int32_t want;
  } cases[] = {{"vis-spectrum", 0}, {"vis-vu", 0},       {"vis-oscilloscope", 0}, {"vis-ghost", 0},
               {"vis-smoke", 0},    {"vis-electric", 0}, {"vis-aurora", 0},       {"vis-canned", 0},
               {"vis-vu-extra", 0}, {"vis-cannedX", 0},  {"vis-v", -1},           {"", -1},
               {"VIS-VU", -1},      {"xvis-vu", -1},     {"vis-spectru", -1},     {nullptr, -1}};
  // A null char pointer must not be streamed, so the failure message substitutes a word for it.
  for (const Case& c : cases) EXPECT_EQ(module.probe(c.name), c.want) << (c.name ? c.name : "null");
}

TEST_F(FeedbackModuleTest, QueryTakesTheFlagBitsInOrder) {
  FeedbackInfo info{};
  EXPECT_EQ(module.query(&info, kFeedbackQueryModuleInfo), 0);
  EXPECT_STREQ(info.name, "Sample Feedback Module");
  EXPECT_STREQ(info.description, "Version 1.0");

  info = FeedbackInfo{};
  EXPECT_EQ(module.query(&info, kFeedbackQueryHandlerCount), 0);
  EXPECT_EQ(info.index, 8);

  for (int i = 0; i < 8; ++i) {
    info = FeedbackInfo{};
    info.index = i;
    // A non-zero start value makes the later check for 0 prove that the query writes the flags.
    info.flags = 77;
    EXPECT_EQ(module.query(&info, kFeedbackQueryHandlerInfo), 0);
    EXPECT_STREQ(info.name, kVisualNames[i]);
    EXPECT_STREQ(info.description,
                 i == 7 ? "Vadid Lumora feedback handler" : "stock feedback handler");
    EXPECT_EQ(info.flags, 0);
  }
  // -1 and 8 lie just outside the valid indices 0 to 7, and 1 << 30 would land far beyond the
  // table if it were used unchecked.
  for (int bad : {-1, 8, 1 << 30}) {
    info = FeedbackInfo{};
    info.index = bad;
    EXPECT_EQ(module.query(&info, kFeedbackQueryHandlerInfo), -102) << bad;
  }
  // Module information wins over handler information.
  info = FeedbackInfo{};
  info.index = 3;
  EXPECT_EQ(module.query(&info, kFeedbackQueryModuleInfo | kFeedbackQueryHandlerInfo), 0);
  EXPECT_STREQ(info.name, "Sample Feedback Module");
  // The count is written first, so it then serves as the index: 8 is out of range.
  info = FeedbackInfo{};
  info.index = 2;
  EXPECT_EQ(module.query(&info, kFeedbackQueryHandlerCount | kFeedbackQueryHandlerInfo), -102);
  EXPECT_EQ(info.index, 8);
  // No bits: nothing to do.
  info = FeedbackInfo{};
  EXPECT_EQ(module.query(&info, 0), 0);
  EXPECT_STREQ(info.name, "");
  // The texts stay inside their fields: offsets 8 and 263 in the engine's layout.
  EXPECT_EQ(offsetof(FeedbackInfo, name), 8u);
  // The distance 263 - 8 gives the name field 255 bytes, terminator included.
  EXPECT_EQ(offsetof(FeedbackInfo, description), 263u);
}

TEST_F(FeedbackModuleTest, CreateBuildsEveryHandlerAtTheSkinsCurrentSize) {
  for (int i = 0; i < 8; ++i) {
    // The size changes each round, from 30x20 up to 37x27, so a handler built with an earlier
    // round's size would be caught.
    host.width = 30 + i;
    host.height = 20 + i;
    // The host outlives the loop and its count keeps growing, so each creation is measured against
    // the count just before it.
    const int before = host.Invalidations();
    XA_FeedbackHandlerInstance* instance = nullptr;
    ASSERT_EQ(Create(kVisualNames[i], &instance), 0) << kVisualNames[i];
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(env.asked, "CLIENT.FEEDBACK-WINDOW");
    Handler* handler = static_cast<Handler*>(instance);
    EXPECT_EQ(handler->window(), 42);
    EXPECT_EQ(handler->surface().width(), 30 + i);
    EXPECT_EQ(handler->surface().height(), 20 + i);
    EXPECT_EQ(host.Invalidations(), before + 1);
    EXPECT_EQ(CurrentCanned::Exists(), i == 7);
    if (i == 7) {
      // The guard must go out of scope before destroyInstance below, because destruction waits for
      // a live CurrentCanned and this thread would then wait for itself.
      CurrentCanned access;
      EXPECT_EQ(static_cast<Handler*>(access.get()), handler);
    }
    EXPECT_EQ(module.start(instance), 0);
    Snapshot snap = Snapshot::Flat(40);
    EXPECT_EQ(module.event(instance, &snap.event), 0);
    // Every sound handler blits once per event; the canned one draws only on ticks.
    EXPECT_EQ(host.window()->BlitCount(), i == 7 ? 0 : 1);
    EXPECT_EQ(module.stop(instance), 0);
    EXPECT_EQ(module.destroyInstance(instance), 0);
    EXPECT_FALSE(CurrentCanned::Exists());
  }
  EXPECT_EQ(module.destroyInstance(nullptr), 0);
}

TEST_F(FeedbackModuleTest, CreateRefusesWithoutCreatingAnything) {
  // A planted non-null pointer, never followed, shows that a refused creation sets the output to
  // null instead of merely leaving it alone.
  XA_FeedbackHandlerInstance* instance = reinterpret_cast<XA_FeedbackHandlerInstance*>(&env);
  // The environment's error comes back unchanged, before any name is looked at.
  env.result = -17;
  EXPECT_EQ(Create("vis-spectrum", &instance), -17);
  EXPECT_EQ(instance, nullptr);
  EXPECT_EQ(host.Invalidations(), 0);
  // With the error lifted, the calls below get past the window lookup and fail on the name itself.
  env.result = 0;

  // Names must match exactly.
  for (const char* name : {"vis-vu-extra", "", "vis-canned ", "VIS-SPECTRUM"}) {
    instance = reinterpret_cast<XA_FeedbackHandlerInstance*>(&env);
    EXPECT_EQ(Create(name, &instance), -1) << name;
    EXPECT_EQ(instance, nullptr);
  }
  EXPECT_EQ(Create(nullptr, &instance), -1);

  // A skin area of no size (or an absurd one) cannot be drawn: a negative
  // result, no handler, no exception.
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 10}, {100000, 10}}) {
    host.width = w;
    host.height = h;
    for (const char* name : {"vis-spectrum", "vis-canned", "vis-smoke"}) {
      instance = reinterpret_cast<XA_FeedbackHandlerInstance*>(&env);
      EXPECT_LT(Create(name, &instance), 0) << name << " " << w << "x" << h;
      EXPECT_EQ(instance, nullptr);
      EXPECT_FALSE(CurrentCanned::Exists());
    }
  }

  // Without a host (the application has not installed one) nothing is built.
  host.width = 10;
  host.height = 10;
  // The size is valid again at 10x10, so the refusal can only come from the absent host.
  SetVisHost(nullptr);
  EXPECT_LT(Create("vis-vu", &instance), 0);
  EXPECT_EQ(instance, nullptr);
}

// Unlike a missing host, a missing window does not stop creation, and events still return 0, even
// a null one.
TEST_F(FeedbackModuleTest, AMissingWindowDrawsNothingButStillWorks) {
  host.hasWindow = false;
  XA_FeedbackHandlerInstance* instance = nullptr;
  ASSERT_EQ(Create("vis-oscilloscope", &instance), 0);
  Snapshot snap = Snapshot::Flat(10);
  EXPECT_EQ(module.event(instance, &snap.event), 0);
  EXPECT_EQ(module.event(instance, nullptr), 0);
  EXPECT_EQ(module.destroyInstance(instance), 0);
}

}  // namespace
