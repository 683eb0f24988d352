// PulseServer: a PulseAudio server of a test's own: a null sink, a socket and
// a runtime folder in a folder the test gives, no configuration of the
// machine's, no card. The test points libpulse at it with PULSE_SERVER (set
// by Use) and records what the sink renders from its monitor. An idle null
// sink renders in blocks of seconds: a stream that comes then waits for the
// block's end or has its start eaten by it. A recorder on the monitor for the
// server's whole life keeps the sink rendering in small steps, as a sound
// card does.
// Thread contract: the test's own thread.
#pragma once

#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

class PulseServer {
 public:
  static constexpr char kSink[] = "tbtest";
  // Whether pulseaudio and parec are installed (a suite skips without them).
  static bool Installed();
  // Starts the server and returns once it takes clients, or once it has ended
  // or a bound for a broken server has passed (ready() then says false).
  explicit PulseServer(const std::string& folder);
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool ready() const { return ready_; }
  // unix:<folder>/pulse.sock
  const std::string& address() const { return address_; }
  // Sets PULSE_SERVER to this server for the test program.
  void Use() const;
  // Ends the server at once, as a crash of the sound server would.
  void Kill();
  // Records the sink's monitor as raw 16-bit stereo at 44.1 kHz into `path`
  // until the returned process goes.
  std::unique_ptr<ChildProcess> Record(const std::string& path) const;
  // What `pactl list sink-inputs` says.
  std::string SinkInputs() const;

 private:
  bool WaitUntilListening();
  bool WaitUntilRendering();

  std::string folder_;
  std::string address_;
  std::unique_ptr<ChildProcess> process_;
  std::unique_ptr<ChildProcess> keeper_;
  bool ready_ = false;
};
