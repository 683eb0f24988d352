// MprisClient: one call to another program's MPRIS player on the session bus,
// answered or not within a few seconds: how a second copy of the player hands
// its file to the running one (OpenUri) or brings it to the front (Raise).
// Thread contract: any thread; each call opens and closes its own private
// connection.
#pragma once

#include <string>

#include "platform/Result.h"

class MprisClient {
 public:
  static constexpr int kTimeoutMs = 5000;

  // org.mpris.MediaPlayer2.Raise on the player named `busName`. Fails when
  // there is no bus, no such player, or no answer.
  static Status Raise(const std::string& busName);
  // org.mpris.MediaPlayer2.Player.OpenUri(uri).
  static Status OpenUri(const std::string& busName, const std::string& uri);

 private:
  static Status Call(const std::string& busName, const char* interface, const char* member,
                     const std::string* argument);
};
