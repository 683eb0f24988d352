/*
 * Keeps the songs and their play order and steps through them, sending each song to the host when
 * it is a mix and to the engine otherwise. AddSong grows songs, playOrder and added together, and
 * ClearList resets them together. CurrentIsMix indexes songs directly while CurrentPath goes
 * through playOrder, so the two agree as long as entry i holds i.
 */
#include "player/mix/CPlayList.h"

#include <filesystem>
#include <system_error>

#include "player/mix/PlayListEngine.h"
#include "player/mix/PlayListHost.h"

void CPlayList::AddSong(const std::string& path) {
  std::error_code ec;
  // With the error code a failed lookup returns false instead of throwing, and the path is
  // ignored.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return;

  auto song = std::make_unique<CSong>();
  song->SetPath(path, host ? host->wavPath() : std::string());
  songs.push_back(std::move(song));
  playOrder.push_back(static_cast<unsigned int>(added));
  const bool playing = host && host->lastState() == kPlaying;
  // added is still the new song's index here: with three songs present, current becomes 3 and
  // added then 4.
  if (!playing) current = added;
  ++added;
}

void CPlayList::ClearList() {
  songs.clear();
  playOrder.clear();
  current = 0;
  added = 0;
}

bool CPlayList::CurrentIsMix() const {
  if (current < 0 || current >= songCount()) return false;
  return songs[static_cast<size_t>(current)]->kind == kSongMix;
}

std::string CPlayList::PathAt(int position) const {
  if (position < 0 || static_cast<size_t>(position) >= playOrder.size()) return {};
  const unsigned int song = playOrder[static_cast<size_t>(position)];
  if (song >= songs.size()) return {};
  return songs[song]->path;
}

void CPlayList::NextSong() {
  if (host && host->mixLoaded()) host->SetMixLoaded(false);
  ++current;
  if (current < added) {
    if (CurrentIsMix()) {
      if (host) host->LoadMix(CurrentPath());
    } else if (engine) {
      engine->OpenInput(CurrentPath());
    }
    if (engine) engine->Play();
    return;
  }
  // Past the last song: back to the first, opened but not started.
  current = 0;
  // An empty list also gets here; it has no mix, so the engine is asked to open an empty path.
  if (CurrentIsMix()) {
    if (host) host->StopMix();
    if (engine) engine->OpenInput(std::string());
    return;
  }
  if (engine) engine->OpenInput(CurrentPath());
}
