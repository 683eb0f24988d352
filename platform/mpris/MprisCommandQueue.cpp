#include "platform/mpris/MprisCommandQueue.h"

#include <algorithm>
#include <iterator>
#include <utility>

bool MprisCommandQueue::Supersedes(const MprisCommand& newer, const MprisCommand& older) {
  if (newer.kind != older.kind) return false;
  // Only the last volume asked for matters.
  return newer.kind == MprisCommand::Kind::kSetVolume || newer == older;
}

void MprisCommandQueue::Push(MprisCommand command) {
  // At most one request can be equal (each push removes the older one).
  const auto older = std::find_if(commands_.begin(), commands_.end(),
                                  [&](const MprisCommand& c) { return Supersedes(command, c); });
  if (older != commands_.end()) commands_.erase(older);
  commands_.push_back(std::move(command));
  if (commands_.size() > kMaxCommands) commands_.pop_front();
}

std::vector<MprisCommand> MprisCommandQueue::TakeAll() {
  std::vector<MprisCommand> all(std::make_move_iterator(commands_.begin()),
                                std::make_move_iterator(commands_.end()));
  commands_.clear();
  return all;
}
