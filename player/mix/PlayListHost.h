// PlayListHost: what the play list needs of the main window and the
// application (the mix-loaded flag, the player's last state, the mix
// document's WAV path, loading and stopping mixes).
// Thread contract: called on the user-interface thread only.
#pragma once

#include <string>

class PlayListHost {
 public:
  virtual ~PlayListHost() = default;

  // The application's mixLoaded flag.
  virtual bool mixLoaded() const = 0;
  virtual void SetMixLoaded(bool loaded) = 0;
  // The player object's lastState: 0 stopped, 1 playing, 2 paused, 3 end of stream.
  virtual int lastState() const = 0;
  // The mix document's wavPath: where the converted song of the mix is written.
  virtual std::string wavPath() const = 0;
  // The main window's mix loading and stopping.
  // Loads the mix at path and opens its song; false when it does not load.
  virtual bool LoadMix(const std::string& path) = 0;
  virtual void StopMix() = 0;
};
