// PlayListEngine: the engine requests the play list makes (through the player object).
// Thread contract: called on the user-interface thread only; requests are queued to the engine.
#pragma once

#include <string>

class PlayListEngine {
 public:
  virtual ~PlayListEngine() = default;

  // Opens path as the engine's input; an empty path reopens the previous input.
  virtual void OpenInput(const std::string& path) = 0;
  // Starts or resumes playing.
  virtual void Play() = 0;
};
