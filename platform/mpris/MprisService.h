// MprisService: the player on the session bus as an MPRIS 2 media player
// (org.mpris.MediaPlayer2.<name>), served by a bus thread of its own so that
// no bus traffic ever runs on the user-interface thread. The program hands it
// snapshots of its state (Publish) and takes the requests that came in
// (TakeCommands) when `notify` tells it there are some.
//
// Without a session bus, or when the bus goes away, the service says why
// (problem) and the program goes on without it; nothing is retried.
// Thread contract: Publish, TakeCommands, phase and problem from any thread;
// construction and destruction on one thread (the destructor joins the bus
// thread). `notify` runs on the bus thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"
#include "platform/mpris/MprisCommand.h"
#include "platform/mpris/MprisCommandQueue.h"
#include "platform/mpris/MprisPlayerInfo.h"
#include "platform/mpris/MprisState.h"

class MprisService {
 public:
  static constexpr char kNamePrefix[] = "org.mpris.MediaPlayer2.";

  enum class Phase {
    kStarting,  // the bus thread is connecting
    kServing,   // the name is ours and calls are answered
    kAbsent,    // no session bus, or the name could not be had
    kGone,      // the bus went away while serving
  };

  // Starts the bus thread, which serves the bus name kNamePrefix +
  // `playerName` and shows `player` as the player's constants. `notify` is called (on the bus
  // thread) whenever commands are waiting or the phase changed; it must be quick and thread-safe
  // (posting a message is what it is for).
  MprisService(std::string playerName, MprisPlayerInfo player, std::function<void()> notify);
  ~MprisService();
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // The newest state wins: one not yet seen by the bus thread is replaced.
  // Requests wait in a bounded queue (MprisCommandQueue: duplicates and the
  // oldest beyond its bound are dropped). A state that differs from the last
  // one only in its position (it moves all along while playing, and no signal
  // carries it) does not wake the bus thread: the next call it answers, or
  // the next other change, takes it.
  void Publish(const MprisState& state);
  // Times Publish woke the bus thread (tests).
  uint64_t wakeups() const { return wakeups_.load(); }
  std::vector<MprisCommand> TakeCommands();
  Phase phase() const { return phase_.load(); }
  // Why the phase is kAbsent or kGone, in a few words.
  std::string problem() const;

  // The session bus to use: DBUS_SESSION_BUS_ADDRESS, else the user's bus
  // socket in XDG_RUNTIME_DIR when there is one, else empty. Never the X11
  // auto-launch: on a bare X server that would start a bus of its own.
  static std::string SessionBusAddress();

 private:
  struct Connection;

  void Run();
  void Serve(Connection& connection);
  void Queue(MprisCommand command);
  void Finish(Phase phase, const std::string& problem);
  void Wake();
  std::optional<MprisState> TakePending();

  const std::string busName_;
  const MprisPlayerInfo player_;
  const std::function<void()> notify_;
  UniqueFd wake_;  // an eventfd: Publish and the destructor poke the bus thread
  std::atomic<bool> stop_{false};
  std::atomic<Phase> phase_{Phase::kStarting};
  mutable std::mutex mutex_;
  std::optional<MprisState> pending_;
  std::optional<MprisState> published_;  // the last state handed over
  std::atomic<uint64_t> wakeups_{0};
  MprisCommandQueue commands_;
  std::string problem_;
  std::thread thread_;
};
