// MprisClient: one call to another program's MPRIS player on the session bus,
// answered or not within a few seconds: how a second copy of the player hands
// its file to the running one (OpenUri) or brings it to the front (Raise).
// Thread contract: any thread; each call opens and closes its own private
// connection.
#pragma once

#include <string>

class MprisClient {
 public:
  static constexpr int kTimeoutMs = 5000;

  // org.mpris.MediaPlayer2.Raise on the player named `busName`. False (with
  // `why`) when there is no bus, no such player, or no answer.
  static bool Raise(const std::string& busName, std::string* why = nullptr);
  // org.mpris.MediaPlayer2.Player.OpenUri(uri).
  static bool OpenUri(const std::string& busName, const std::string& uri,
                      std::string* why = nullptr);

 private:
  static bool Call(const std::string& busName, const char* interface, const char* member,
                   const std::string* argument, std::string* why);
};
