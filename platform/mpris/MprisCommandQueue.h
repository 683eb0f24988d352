// MprisCommandQueue: the requests from the media controls waiting for the
// user-interface thread. Bounded, since the desktop may call far faster than
// a blocked interface thread takes them: a request equal to one already
// waiting replaces it (the older one goes, the newer keeps its place at the
// end; a volume request replaces any older volume request, whatever its
// value), and past kMaxCommands the oldest request goes.
// Thread contract: a plain value; MprisService holds it under its lock.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "platform/mpris/MprisCommand.h"

class MprisCommandQueue {
 public:
  // Far more than a person clicks between two turns of the interface thread.
  static constexpr size_t kMaxCommands = 64;

  void Push(MprisCommand command);
  // Every waiting request, oldest first; the queue is empty afterwards.
  std::vector<MprisCommand> TakeAll();
  size_t size() const { return commands_.size(); }

 private:
  static bool Supersedes(const MprisCommand& newer, const MprisCommand& older);

  std::deque<MprisCommand> commands_;
};
