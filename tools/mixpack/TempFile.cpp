#include "tools/mixpack/TempFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "player/mix/PackFile.h"

namespace {

// Files the tool reads whole: a mix may hold a song as large as the pack
// reader takes, plus its skin, stamps and pictures.
constexpr uint64_t kMaxFileBytes = kPackMaxEntrySize + uint64_t{256} * 1024 * 1024;

}  // namespace

Result<TempFile> TempFile::Create(const std::string& suffix) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::string pattern = (dir / "mixpack-XXXXXX").string() + suffix;
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = mkstemps(buf.data(), static_cast<int>(suffix.size()));
  if (fd < 0)
    return Fail("cannot make a temporary file in " + dir.string() + ": " + std::strerror(errno));
  close(fd);
  return TempFile(std::string(buf.data()));
}

TempFile::~TempFile() {
  if (!path_.empty()) std::remove(path_.c_str());
}

bool TempFile::Write(const std::vector<uint8_t>& bytes) const {
  // Replaced whole, as every file the tools write: a scratch copy.
  return AtomicFile::WriteWhole(path_, bytes, {AtomicFile::Durability::kRenameOnly}).ok();
}

Result<std::vector<uint8_t>> TempFile::Read() const {
  return ReadWholeFile(path_);
}

Result<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  // Opened without blocking and checked to be a regular file first: a FIFO
  // named as an input must not hang the tool.
  Result<FileOps::OpenFile> opened = FileOps::OpenRegularFile(path);
  if (!opened) return Fail(path + ": cannot open (" + opened.error() + ")");
  const uint64_t size = opened->size;
  std::FILE* f = opened->file.get();
  if (size > kMaxFileBytes)
    return Fail(path + ": the file is too large (" + std::to_string(size) + " bytes)");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
    return Fail(path + ": cannot read the whole file");
  return bytes;
}
