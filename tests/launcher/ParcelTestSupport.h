// Helpers of the launcher's suite: a folder with a settings hive and a
// stand-in player that records how it was started, self-extracting files made
// from the bundle's head, and running the launcher in a folder of the test's
// choosing without a display (so no message box waits for a click).
//
// A run ends when the launcher has ended and its standard error is closed:
// the stand-in player inherits that descriptor, so by then a player that was
// started has written its record, and one that was not never will.
// Thread contract: used by the test thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace parceltest {

// The bundle's head: the launcher padded to 53248 bytes.
std::string HeadPath();
// The launcher as linked, before padding: shorter than a head.
std::string LinkedPath();

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, int mode = 0644);
// Bytes that differ from place to place, so a shifted or torn copy shows.
std::vector<uint8_t> MixBytes(size_t size, uint32_t seed);

// What the stand-in player recorded at its start.
struct PlayerStart {
  std::string folder;               // its current folder
  std::vector<std::string> argv;    // its path, then its arguments
  std::vector<uint8_t> mixAtStart;  // "music.kvm" as it found it
};

struct RunResult {
  bool exited = false;  // false: ended by a signal
  int code = -1;
  std::string err;
};

class ParcelSandbox {
 public:
  ParcelSandbox();

  const TempFolder& folder() const { return temp_; }
  const std::string& hive() const { return hive_; }
  // The stand-in player's path (registered by RegisterStandIn).
  std::string StandIn() const { return temp_ / "player/tunebox"; }
  // The App Paths key with the given default value; the stand-in by default.
  void Register(const std::string& playerPath) const;
  void RegisterStandIn() const { Register(StandIn()); }

  // A self-extracting file: the head, then `mix`.
  std::string MakeSelfExtracting(const std::vector<uint8_t>& mix, const std::string& name) const;
  // Runs `program` in `folder` with this sandbox's hive (see above).
  RunResult Run(const std::string& program, const std::string& folder) const;
  // The same as the unprivileged user "nobody" (for root, whom no folder's
  // permissions stop); the sandbox is opened to it. False when that cannot be.
  bool RunAsNobody(const std::string& program, const std::string& folder, RunResult* run) const;
  // Runs it in `folder` after removing that folder (still its current one).
  RunResult RunInRemovedFolder(const std::string& program, const std::string& folder) const;

  // What the stand-in recorded, once per start; false when it was not
  // started since the last call.
  bool TakePlayerStart(PlayerStart* start) const;
  // For a player started by the test's own process: waits (boundedly) for
  // its record, then takes it.
  bool AwaitPlayerStart(PlayerStart* start) const;

 private:
  RunResult Spawn(const std::vector<std::string>& argv, const std::string& folder) const;

  TempFolder temp_{"parcel"};
  std::string hive_ = temp_ / "registry.ini";
};

}  // namespace parceltest
