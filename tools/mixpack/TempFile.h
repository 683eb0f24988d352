// TempFile: a uniquely named file in the temporary folder, removed when the
// object goes away. For libraries that want a path (FFmpeg's muxer and probe).
// Thread contract: a plain value owned by one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

class TempFile {
 public:
  static Result<TempFile> Create(const std::string& suffix);
  TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();

  const std::string& path() const { return path_; }
  bool Write(const std::vector<uint8_t>& bytes) const;
  Result<std::vector<uint8_t>> Read() const;

 private:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Reads a whole file, with messages that name it. (Whole files are written
// with AtomicFile::WriteWhole.)
Result<std::vector<uint8_t>> ReadWholeFile(const std::string& path);
