// EngineRequestLog: a record of the requests the player object sends to the
// engine, in the order they were made, each with its values ("Seek(120,
// 400)", "SetFeedbackHandlerName(vis-canned)"), equalizer tables whole. The
// engine still gets every request; the log only watches, so a test can tell
// what the player asked for without guessing it from what the engine did.
// Thread contract: any thread may record or read (one lock); requests are
// made on the user-interface thread, so its entries keep that thread's order.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "player/engine/EngineNotification.h"

class EngineRequestLog {
 public:
  struct Entry {
    std::string name;  // the request, as the wrapper names it
    std::string args;  // its values, comma-separated; "null" for no text or table
    std::optional<EqualizerTable> table;
    std::string Text() const { return name + "(" + args + ")"; }
  };

  void Record(Entry entry);
  // Everything recorded so far, and the same emptying the log.
  std::vector<Entry> Entries() const;
  std::vector<Entry> Take();
  // The entries as text, optionally only those of one request.
  std::vector<std::string> Texts(const std::string& name = "") const;
  std::vector<std::string> TakeTexts(const std::string& name = "");
  void Clear();

 private:
  static std::vector<std::string> TextsOf(const std::vector<Entry>& entries,
                                          const std::string& name);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};
