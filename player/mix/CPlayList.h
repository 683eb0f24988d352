// CPlayList: the application's ordered list of songs with a current position.
// Thread contract: user-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/mix/CSong.h"

class PlayListHost;
class PlayListEngine;

class CPlayList {
 public:
  static constexpr int kPlaying = 1;

  CPlayList() = default;
  virtual ~CPlayList() = default;

  // The collaborators, observed (not owned); the main window attaches itself
  // and its player object once they exist and detaches (null) before they go.
  // Without a host the player counts as not playing and the WAV path is empty;
  // without an engine NextSong makes no requests.
  void SetHost(PlayListHost* newHost) { host = newHost; }
  void SetEngine(PlayListEngine* newEngine) { engine = newEngine; }

  // Appends a song when a regular file exists at path; it becomes current
  // unless the player is playing.
  void AddSong(const std::string& path);
  // Frees all songs; current and added back to 0.
  void ClearList();
  // The list is not empty and the current song is a mix.
  bool CurrentIsMix() const;
  // Path of the song the play order maps position to; "" for an empty list or
  // a position outside it.
  std::string PathAt(int position) const;
  std::string CurrentPath() const { return PathAt(current); }
  // Moves to the next song and starts it; after the last one wraps to the
  // first and opens it without starting it (a mix is stopped instead).
  void NextSong();

  int songCount() const { return static_cast<int>(songs.size()); }

  std::vector<std::unique_ptr<CSong>> songs;
  int current = 0;
  int added = 0;
  // Entry i holds the value of added when song i was added.
  std::vector<unsigned int> playOrder;

 private:
  PlayListHost* host = nullptr;
  PlayListEngine* engine = nullptr;
};
