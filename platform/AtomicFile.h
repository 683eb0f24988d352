// AtomicFile: a file that replaces its target whole or not at all. It is
// written under a temporary in the target's folder (an unnamed file where the
// file system allows, else a hidden name made with an exclusive create), and
// Commit renames it over the target, so a reader sees the old file or the new
// one, never part of one. Every failure, and an object that goes away
// uncommitted, removes the temporary; the target is then as it was.
// This is the one way the programs and tools write a file: the rename puts a
// new file at the name, so a link planted there is replaced, never followed,
// and a special file (a FIFO, a device, a folder) at the name is refused
// before anything is written, so it can neither hang the writer nor be
// written through.
// Thread contract: one object belongs to one thread; objects are independent.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/Result.h"
#include "platform/UniqueFd.h"

class AtomicFile {
 public:
  enum class Durability {
    // Atomic, but a system crash soon after may lose the new file: build
    // products and test fixtures, which are made again.
    kRenameOnly,
    // The data, then the folder entry, are on the disk before Commit returns:
    // whatever is the user's (settings, converted songs, packed mixes).
    kSynced,
  };

  struct Options {
    Durability durability = Durability::kSynced;
    // Permission bits of the new file, narrowed by the umask as for any new file...
    mode_t mode = 0666;
    // ...or applied exactly as given.
    bool exactMode = false;
    // An existing regular target's permission bits win over `mode`.
    bool keepTargetMode = false;
    // The temporary has its path from the start (tempPath()), for code that
    // can only write to a file by name.
    bool namedTemporary = false;
  };

  // Attempts at a free temporary name before giving up.
  static constexpr int kMaxNameAttempts = 100;

  // Opens the temporary for writing in the folder of `target`. Refused when
  // something other than a regular file or a link is at `target`.
  static Result<AtomicFile> Create(const std::string& target, const Options& options);
  static Result<AtomicFile> Create(const std::string& target) { return Create(target, Options()); }

  // Create, write `bytes`, Commit. A failure says why, naming the target.
  static Status WriteWhole(const std::string& target, std::span<const uint8_t> bytes,
                           const Options& options);
  static Status WriteWhole(const std::string& target, std::span<const uint8_t> bytes) {
    return WriteWhole(target, bytes, Options());
  }

  // Whether a file name is one this class gives temporaries of `target`.
  static bool IsTemporaryName(const std::string& name, const std::string& target);
  // Deletes the named temporaries of `target` that a killed writer left, and
  // any other name in its folder that `alsoLeftover` claims (an older naming
  // scheme); the count deleted. Only while holding what keeps every other
  // writer of the target out: a live writer's temporary may carry a name.
  static int RemoveLeftovers(const std::string& target,
                             const std::function<bool(const std::string&)>& alsoLeftover = {});

  // Deletes the named temporaries of `target` whose writer is no longer
  // running (the process named in the temporary's name is gone); a live
  // writer's temporary stays. The count deleted. Safe without any lock, so
  // a writer that cannot keep the others out sweeps with this.
  static int RemoveStaleTemporaries(const std::string& target);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Discards the temporary unless it was committed.
  ~AtomicFile();

  // The temporary's descriptor, open for writing (and positioned writes).
  int fd() const { return fd_.get(); }
  const std::string& target() const { return target_; }
  // The temporary's path; empty while it is an unnamed file.
  const std::string& tempPath() const { return tempPath_; }

  // Appends all the bytes to the temporary.
  Status Write(const void* data, size_t size);
  // Puts the file in place of the target (syncing as the options say). On
  // failure the temporary is gone and the target untouched. Only once.
  Status Commit();
  // Closes and removes the temporary.
  void Discard();

 private:
  AtomicFile(std::string target, std::string tempPath, UniqueFd fd, Durability durability);
  static std::string TemporaryPath(const std::string& target, int attempt);
  static int RemoveMatching(const std::string& target,
                            const std::function<bool(const std::string&)>& matches);
  // The writer's process id in a temporary's name (IsTemporaryName holds).
  static pid_t WriterOf(const std::string& name, const std::string& target);
  static UniqueFd OpenUnnamed(const std::string& folder, mode_t mode);
  Status GiveName();
  // Discards the temporary and says what failed, with the system's reason.
  Failure Failed(const std::string& what, int err);

  std::string target_;
  std::string tempPath_;
  UniqueFd fd_;
  Durability durability_ = Durability::kSynced;
  bool done_ = false;
};
