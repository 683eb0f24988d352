// EngineNotification: one notification of the audio engine, and the target
// its threads post them to.
// Thread contract: a notification is a plain value; a target's Post is
// called from the engine's threads and must be thread-safe.
#pragma once

#include <array>
#include <cstdint>

enum class EngineNotificationKind : uint8_t {
  Ready = 0,
  PlayerState,    // a: 0 stopped, 1 playing, 2 paused, 3 end of stream
  InputState,     // a: 0 open, 1 closed
  OutputState,    // a: 0 open, 1 closed
  InputPosition,  // a: offset, b: range
  OutputBalance,  // a: balance 0 ... 100
  OutputLevel,    // a: level 0 ... 100
  Equalizer,      // hasTable, table
  OutputError,    // the output device went away mid-song: playback stopped
};

inline constexpr int kEqualizerTableSize = 64;
using EqualizerTable = std::array<int8_t, kEqualizerTableSize>;

struct EngineNotification {
  EngineNotificationKind kind = EngineNotificationKind::Ready;
  int32_t a = 0;
  int32_t b = 0;
  bool hasTable = false;
  EqualizerTable table{};
};

class NotificationTarget {
 public:
  virtual ~NotificationTarget() = default;
  // Any thread. Notifications from one engine arrive in the order posted.
  virtual void Post(const EngineNotification& notification) = 0;
};
