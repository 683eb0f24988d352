/*
 * Each reader works on its own copy of the entries or on the list moved out, so the texts are
 * built after the lock is released.
 */
#include "player/audio/EngineRequestLog.h"

#include <utility>

void EngineRequestLog::Record(Entry entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

std::vector<EngineRequestLog::Entry> EngineRequestLog::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<EngineRequestLog::Entry> EngineRequestLog::Take() {
  std::lock_guard lock(mutex_);
  // Moving the list out and leaving it empty under one lock means an entry recorded meanwhile
  // lands in this result or the next, and none is dropped between a copy and a clear.
  return std::exchange(entries_, {});
}

std::vector<std::string> EngineRequestLog::Texts(const std::string& name) const {
  return TextsOf(Entries(), name);
}

std::vector<std::string> EngineRequestLog::TakeTexts(const std::string& name) {
  return TextsOf(Take(), name);
}

void EngineRequestLog::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::vector<std::string> EngineRequestLog::TextsOf(const std::vector<Entry>& entries,
                                                   const std::string& name) {
  std::vector<std::string> texts;
  for (const Entry& e : entries)
    if (name.empty() || e.name == name) texts.push_back(e.Text());
  return texts;
}
