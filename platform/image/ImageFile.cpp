#include "platform/image/ImageFile.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/ByteCursor.h"
#include "platform/FileOps.h"

namespace {

// Lets unique_ptr free SDL surfaces on each early return below.
struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SdlSurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// An SDL stream that writes into an AtomicFile, so the PNG encoder's bytes go
// through the same checked writes as every other file the programs make. The
// encoder writes forward only; seeking just reports the position.
class PngSink {
 public:
  explicit PngSink(AtomicFile* file) : file_(file) {}

  // Owned by the caller; SDL_RWclose frees only the SDL side.
  SDL_RWops* Open() {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    // The callbacks are plain functions without captures, so they find the sink through this
    // pointer. The sink must outlive the stream and stay at the same address.
    rw->hidden.unknown.data1 = this;
    rw->size = [](SDL_RWops* c) -> Sint64 { return Self(c)->position_; };
    rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
      const Sint64 here = Self(c)->position_;
      // The position is also the end of what has been written, so RW_SEEK_CUR and RW_SEEK_END can
      // share one base: offset 0 from either gives the current position.
      const Sint64 target = whence == RW_SEEK_SET ? offset : here + offset;
      if (target != here) return SDL_SetError("PNG output cannot seek");
      return here;
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* c, const void* data, size_t size, size_t count) -> size_t {
      return Self(c)->Put(data, size, count);
    };
    // Closing the stream leaves the AtomicFile open, because SavePng still has to commit it.
    rw->close = [](SDL_RWops* c) -> int {
      SDL_FreeRW(c);
      return 0;
    };
    return rw;
  }

  // The first write failure, empty when none.
  const std::string& error() const { return error_; }

 private:
  static PngSink* Self(SDL_RWops* c) { return static_cast<PngSink*>(c->hidden.unknown.data1); }

  size_t Put(const void* data, size_t size, size_t count) {
    if (!error_.empty() || size == 0 || count == 0) return 0;
    if (count > SIZE_MAX / size) {
      error_ = "cannot write the PNG: a block too large";
      return 0;
    }
    Status written = file_->Write(data, size * count);
    if (!written) {
      error_ = written.error();
      return 0;
    }
    position_ += static_cast<Sint64>(size * count);
    return count;
  }

  AtomicFile* file_;
  Sint64 position_ = 0;
  std::string error_;
};

std::string Lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char above 127 can become.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

bool ImageFile::IsPictureName(const std::string& name) {
  const std::string n = Lower(name);
  auto ends = [&](const char* ext) {
    const std::string e(ext);
    // The name must be longer than the extension, so "a.PNG" matches but a bare ".png" does not.
    return n.size() > e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0;
  };
  return ends(".png") || ends(".bmp");
}

namespace {

// The sides a PNG or BMP header declares, read before decoding so a picture
// claiming an absurd size is refused before anything is allocated for it.
bool DeclaredSides(const std::string& path, long* width, long* height) {
  Result<FileOps::OpenFile> opened = FileOps::OpenRegularFile(path);
  if (!opened) return false;
  unsigned char h[26] = {};
  const size_t got = std::fread(h, 1, sizeof h, opened->file.get());
  ByteCursor header(h, got);
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // PNG: the IHDR chunk's big-endian sides at bytes 16 and 20.
  if (header.Has(0, 24) && std::equal(kPng, kPng + 8, h)) {
    *width = static_cast<long>(header.U32BigEndianAt(16));
    *height = static_cast<long>(header.U32BigEndianAt(20));
    return true;
  }
  // BMP: the 12-byte OS/2 header's 16-bit sides at 18 and 20, otherwise the
  // information header's signed sides at bytes 18 and 22.
  constexpr uint32_t kCoreHeaderSize = 12;
  if (header.Has(0, 22) && h[0] == 'B' && h[1] == 'M' && header.U32At(14) == kCoreHeaderSize) {
    *width = header.U16At(18);
    *height = header.U16At(20);
    return true;
  }
  if (header.Has(0, 26) && h[0] == 'B' && h[1] == 'M') {
    *width = header.I32At(18);
    const int32_t hh = header.I32At(22);
    *height = hh == INT32_MIN ? 0 : std::abs(hh);
    return true;
  }
  return false;
}

}  // namespace

Result<Surface> ImageFile::Load(const std::string& path) {
  // SDL_image opens the path as it is: make sure first it is a file that
  // cannot block the open.
  if (Result<FileOps::OpenFile> opened = FileOps::OpenRegularFile(path); !opened)
    return Fail(path + ": cannot open (" + opened.error() + ")");
  long declaredW = 0, declaredH = 0;
  if (DeclaredSides(path, &declaredW, &declaredH) &&
      (declaredW <= 0 || declaredH <= 0 || declaredW > kMaxSide || declaredH > kMaxSide))
    return Fail(path + ": the picture says it is " + std::to_string(declaredW) + " x " +
                std::to_string(declaredH) + "; sides must be 1 to " + std::to_string(kMaxSide));
  SdlSurfacePtr loaded(IMG_Load(path.c_str()));
  if (!loaded) return Fail(path + ": cannot read the picture (" + SDL_GetError() + ")");
  if (loaded->w <= 0 || loaded->h <= 0 || loaded->w > kMaxSide || loaded->h > kMaxSide)
    return Fail(path + ": the picture is " + std::to_string(loaded->w) + " x " +
                std::to_string(loaded->h) + "; sides must be 1 to " + std::to_string(kMaxSide));
  SdlSurfacePtr argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) return Fail(path + ": cannot convert the picture (" + SDL_GetError() + ")");
  Result<Surface> out = Surface::Create(argb->w, argb->h, RowOrder::TopDown);
  if (!out) return Fail(path + ": " + out.error());
  if (SDL_LockSurface(argb.get()) != 0) return Fail(path + ": cannot lock the picture");
  for (int y = 0; y < argb->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                        static_cast<size_t>(y) * argb->pitch);
    std::copy(row, row + argb->w, out->RowFromTop(y));
  }
  SDL_UnlockSurface(argb.get());
  return out;
}

Status ImageFile::SavePng(const Surface& picture, const std::string& path, bool opaque,
                          AtomicFile::Durability durability) {
  auto failed = [&](const std::string& why) { return Fail(path + ": " + why); };
  // The file's own messages name the path already.
  auto fileFailed = [&](const std::string& why) { return Fail(why); };
  if (picture.empty()) return failed("nothing to write (empty picture)");
  SdlSurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, picture.width(), picture.height(), 32,
                                                 SDL_PIXELFORMAT_ARGB8888));
  if (!s) return failed(std::string("cannot make the picture (") + SDL_GetError() + ")");
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                            static_cast<size_t>(y) * s->pitch);
    const uint32_t* src = picture.RowFromTop(y);
    for (int x = 0; x < picture.width(); ++x) row[x] = opaque ? (src[x] | 0xFF000000u) : src[x];
  }
  AtomicFile::Options options;
  options.durability = durability;
  Result<AtomicFile> file = AtomicFile::Create(path, options);
  if (!file) return fileFailed(file.error());
  PngSink sink(&file.value());
  SDL_RWops* out = sink.Open();
  if (!out) return failed(std::string("cannot write the PNG (") + SDL_GetError() + ")");
  const bool encoded = IMG_SavePNG_RW(s.get(), out, 1) == 0;
  if (!sink.error().empty()) return fileFailed(sink.error());
  if (!encoded) return failed(std::string("cannot write the PNG (") + SDL_GetError() + ")");
  return file->Commit();
}
