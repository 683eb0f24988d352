#include "player/skin/CSkin.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/BmpFile.h"
#include "platform/DialogColours.h"
#include "platform/WaitCursor.h"
#include "player/settings/CReg.h"
#include "player/settings/PlayerSettings.h"

namespace {

// A package entry as read; empty (null) when missing.
struct Entry {
  EntryBuffer data;
  size_t size = 0;

  const uint8_t* bytes() const { return data.get(); }
  bool present() const { return data != nullptr && size > 0; }
  // Present and at least `bytes` long: a shorter entry counts as missing.
  bool Holds(size_t bytes) const { return present() && size >= bytes; }
};

Entry ReadEntry(PackFile* pack, int index) {
  Entry entry;
  uint32_t size = 0;
  entry.data.reset(static_cast<uint8_t*>(PackReadEntry(pack, index, &size)));
  entry.size = entry.data ? size : 0;
  return entry;
}

// Little-endian fields; callers have checked the bounds.
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int32_t I32(const uint8_t* p) {
  return static_cast<int32_t>(U32(p));
}

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v);
  PutU16(p + 2, v >> 16);
}

// The i-th signed 32-bit integer of an entry known to hold it.
int32_t IntAt(const Entry& entry, size_t i) {
  return I32(entry.bytes() + i * CSkin::kChannelBytes);
}

Rect RectOf(const Entry& entry) {
  return Rect{IntAt(entry, 0), IntAt(entry, 1), IntAt(entry, 2), IntAt(entry, 3)};
}

SkinColour ColourAt(const Entry& entry, size_t first) {
  return SkinColour{IntAt(entry, first), IntAt(entry, first + 1), IntAt(entry, first + 2)};
}

// A Windows colour value from three settings: red + green * 2^8 + blue * 2^16.
uint32_t WindowsColourAt(const Entry& entry, size_t first) {
  const auto low8 = [](int32_t v) { return static_cast<uint32_t>(v) & 0xFFu; };
  return low8(IntAt(entry, first)) | low8(IntAt(entry, first + 1)) << 8 |
         low8(IntAt(entry, first + 2)) << 16;
}

constexpr mode_t kWorkingFolderMode = 0755;

bool PathFits(const std::string& path) {
  return path.size() < CSkin::kMaxPath;
}

// The length of a button picture record with this header, or 0 when the
// record is shorter than its own header says.
uint64_t ButtonRecordLength(const uint8_t* record, size_t size) {
  if (!record || size < CSkin::kButtonRecordHeader) return 0;
  const uint64_t width = U16(record);
  const uint64_t height = U16(record + 2);
  const uint64_t colours = U16(record + 12);
  const uint64_t stride = (width + 3) & ~uint64_t{3};
  const uint64_t length =
      CSkin::kButtonRecordHeader + colours * CSkin::kButtonPaletteEntryBytes + stride * height;
  return length <= size ? length : 0;
}

// Writes a whole working file; a file that cannot be written is found out by
// whoever loads it, as the working-file contract has it.
void WriteWorkingFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

// Whether a package file is there to be opened.
bool PackageCanBeOpened(const std::string& path) {
  if (!PathFits(path)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular;
}

PackFile* OpenPackage(const std::string& path) {
  if (!PackageCanBeOpened(path)) return nullptr;
  return PackOpen(path.c_str());
}

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

}  // namespace

CSkin::CSkin() = default;

CSkin::~CSkin() = default;

std::string CSkin::WorkingFolder() const {
  return skinsDir + "/" + kWorkingFolder;
}

void CSkin::Select(const std::string& requested) {
  name = requested;
  basePath = skinsDir + "/" + name;
  packagePath = basePath + kPackageExtension;
  if (!PackageCanBeOpened(packagePath)) {
    name = kDefaultSkinName;
    basePath = skinsDir + "/" + kDefaultSkinName;
  }
}

bool CSkin::Load() {
  pack.reset(OpenPackage(packagePath));
  if (!pack) return false;
  const bool ok = ReadPackage();
  ApplyDialogColours();
  pack.reset();
  return ok;
}

bool CSkin::FindAny(bool remember) {
  // Name order, so the choice does not depend on the file system.
  std::vector<std::string> packages;
  if (DIR* dir = opendir(skinsDir.c_str())) {
    while (const dirent* item = readdir(dir)) {
      const std::string fileName = item->d_name;
      if (EndsWith(fileName, kPackageExtension)) packages.push_back(fileName);
    }
    closedir(dir);
  }
  std::sort(packages.begin(), packages.end());
  for (const std::string& fileName : packages) {
    const std::string skinName = fileName.substr(0, fileName.rfind('.'));
    Select(skinName);
    pack.reset(OpenPackage(packagePath));
    if (!pack) continue;
    const bool ok = ReadPackage();
    ApplyDialogColours();
    pack.reset();
    if (!ok) continue;
    if (remember) {
      CReg reg;
      reg.subKey = PlayerSettings::kSettingsKey;
      reg.WriteString(PlayerSettings::kSkinValue, skinName.data(), skinName.size());
    }
    return true;
  }
  return false;
}

void CSkin::ApplyDialogColours() const {
  SetDialogColours(DialogColours{dialogBkColour, dialogTextColour});
}

bool CSkin::ReadPackage() {
  if (!pack) return false;
  WaitCursor wait;
  const std::string folder = WorkingFolder();
  // Every working file must fit a path buffer; the longest is a button's.
  size_t longestButton = 0;
  for (const char* button : buttonNames)
    longestButton = std::max(longestButton, std::strlen(button));
  if (!PathFits(folder + "/" + std::string(longestButton, 'N') + kButtonFileSuffixes[0]) ||
      !PathFits(folder + "/" + kVisMaskFile)) {
    return false;
  }
  // That it exists already is no error, and a folder that cannot be made is
  // found out by the first working file that cannot be loaded.
  mkdir(folder.c_str(), kWorkingFolderMode);

  // The skin picture: groups of blue 0, green 254, red 0 become black.
  {
    Entry picture = ReadEntry(pack.get(), kEntrySkinPicture);
    if (!picture.present()) return false;
    if (picture.size >= kBmpFileHeaderBytes) {
      uint8_t* bytes = picture.data.get();
      for (size_t i = U32(bytes + kBmpPixelOffsetField); i + 3 <= picture.size; i += 3) {
        if (bytes[i] == 0 && bytes[i + 1] == 254 && bytes[i + 2] == 0) bytes[i + 1] = 0;
      }
    }
    WriteWorkingFile(folder + "/" + kSkinPictureFile, picture.bytes(), picture.size);
  }

  // The visualization mask goes through its working file, which must be gone afterwards.
  {
    const std::string maskPath = folder + "/" + kVisMaskFile;
    {
      Entry mask = ReadEntry(pack.get(), kEntryVisMask);
      if (!mask.present()) return false;
      WriteWorkingFile(maskPath, mask.bytes(), mask.size);
    }
    Result<Surface> surface = ReadBmpFile(maskPath);
    visMask.store(surface.ok() ? std::make_shared<const Surface>(surface.take()) : nullptr);
    if (unlink(maskPath.c_str()) != 0) return false;
  }

  for (int k = 0; k < kSkinButtonCount; ++k) {
    const Entry rect = ReadEntry(pack.get(), kEntryFirstButtonRect + k);
    if (!rect.Holds(kRectBytes)) return false;
    buttonRects[static_cast<size_t>(k)] = RectOf(rect);
    for (int j = 0; j < kButtonPicturesEach; ++j) {
      const Entry record =
          ReadEntry(pack.get(), kEntryFirstButtonPicture + kButtonPicturesEach * k + j);
      if (!record.present() || ButtonRecordLength(record.bytes(), record.size) == 0) return false;
      const std::string path = folder + "/" + buttonNames[static_cast<size_t>(k)] +
                               kButtonFileSuffixes[static_cast<size_t>(j)];
      if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        WriteButtonBitmap(file, record.bytes(), record.size);
        std::fclose(file);
      }
    }
  }

  {
    const Entry webLink = ReadEntry(pack.get(), kEntryWebLinkRect);
    webLinkRect = webLink.Holds(kRectBytes) ? RectOf(webLink) : Rect{};
  }

  {
    const Entry vis = ReadEntry(pack.get(), kEntryVisRect);
    if (!vis.Holds(kRectBytes)) return false;
    const Rect r = RectOf(vis);
    const int64_t width = int64_t{r.right} - r.left;
    const int64_t height = int64_t{r.bottom} - r.top;
    // The visualizations divide by both sides and allocate their product.
    if (width < 1 || height < 1 || width > kMaxVisSide || height > kMaxVisSide) return false;
    visLeft = r.left;
    visTop = r.top;
    visWidth = static_cast<int32_t>(width);
    visHeight = static_cast<int32_t>(height);
    visRect.store(
        Rect{r.left, r.top, r.left + static_cast<int>(width), r.top + static_cast<int>(height)});
  }

  ReadOptionalEntries();
  return true;
}

void CSkin::ReadOptionalEntries() {
  PackFile* p = pack.get();
  if (const Entry e = ReadEntry(p, kEntryVolSliderRect); e.Holds(kRectBytes))
    volSliderRect = RectOf(e);
  if (const Entry e = ReadEntry(p, kEntryPosSliderRect); e.Holds(kRectBytes))
    posSliderRect = RectOf(e);
  if (const Entry e = ReadEntry(p, kEntryDialogColours); e.Holds(kColourPairBytes)) {
    dialogBkColour = WindowsColourAt(e, 0);
    dialogTextColour = WindowsColourAt(e, 3);
  }
  if (const Entry e = ReadEntry(p, kEntryBarColours); e.Holds(6 * kChannelBytes)) {
    barColour.store(ColourAt(e, 0));
    peakColour.store(ColourAt(e, 3));
  }
  if (const Entry e = ReadEntry(p, kEntryScopeColour); e.Holds(3 * kChannelBytes)) {
    scopeColour.store(ColourAt(e, 0));
  }
  if (const Entry e = ReadEntry(p, kEntryGhost); e.Holds(7 * kChannelBytes)) {
    ghostDotColour.store(ColourAt(e, 0));
    ghostTrailColour.store(ColourAt(e, 3));
    ghostFade = IntAt(e, 6);
  }
  if (const Entry e = ReadEntry(p, kEntrySmoke); e.Holds(7 * kChannelBytes)) {
    smokeDotColour.store(ColourAt(e, 0));
    smokeTrailColour.store(ColourAt(e, 3));
    smokeFade = IntAt(e, 6);
  }
  if (const Entry e = ReadEntry(p, kEntryElectric); e.Holds(6 * kChannelBytes)) {
    electricDotColour.store(ColourAt(e, 0));
    electricBeamColour.store(ColourAt(e, 3));
  }
  if (const Entry e = ReadEntry(p, kEntryAurora); e.Holds(6 * kChannelBytes)) {
    auroraDotColour.store(ColourAt(e, 0));
    auroraBeamColour.store(ColourAt(e, 3));
  }
}

bool CSkin::WriteButtonBitmap(std::FILE* file, const uint8_t* record, size_t size) {
  if (!file || ButtonRecordLength(record, size) == 0) return false;
  const uint32_t width = U16(record);
  const uint32_t height = U16(record + 2);
  const uint32_t colours = U16(record + 12);
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  const size_t paletteBytes = size_t{colours} * kButtonPaletteEntryBytes;
  const uint64_t pixelBytes = size - kButtonRecordHeader - paletteBytes;  // P: rows and any surplus
  if (pixelBytes + kButtonBmpHeaderBytes > UINT32_MAX) return false;
  const uint8_t* palette = record + kButtonRecordHeader;
  const uint8_t* rows = palette + paletteBytes;

  uint8_t header[kButtonBmpHeaderBytes] = {};
  header[0] = 'B';
  header[1] = 'M';
  PutU32(header + 2, static_cast<uint32_t>(pixelBytes + kButtonBmpHeaderBytes));
  PutU32(header + 10, kButtonBmpHeaderBytes);
  uint8_t* info = header + kBmpFileHeaderBytes;
  PutU32(info + 0, 40);
  PutU32(info + 4, width);
  PutU32(info + 8, height);  // positive: rows bottom-up
  PutU16(info + 12, 1);      // planes
  PutU16(info + 14, 8);      // bits per pixel
  PutU32(info + 24, kButtonBmpPixelsPerMetre);
  PutU32(info + 28, kButtonBmpPixelsPerMetre);
  // A byte index reaches only the first 256 colours; a larger count would make
  // the colour table claim more entries than it has.
  const uint32_t tableColours = std::min<uint32_t>(colours, kButtonBmpColourTableEntries);
  PutU32(info + 32, tableColours);
  uint8_t* table = info + 40;
  for (uint32_t i = 0; i < tableColours; ++i) {
    std::memcpy(table + 4 * i, palette + kButtonPaletteEntryBytes * i, 3);
  }
  if (std::fwrite(header, 1, sizeof header, file) != sizeof header) return false;

  // The record runs top row first, the file bottom row first.
  bool ok = true;
  for (uint32_t r = height; r-- > 0;) {
    ok = std::fwrite(rows + r * stride, 1, stride, file) == stride && ok;
  }
  // Bytes past the rows have no meaning; the file's size counts them, so
  // they are written, as zeros.
  const uint64_t surplus = pixelBytes - uint64_t{stride} * height;
  static const uint8_t kZeros[256] = {};
  for (uint64_t left = surplus; left > 0;) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, sizeof kZeros));
    ok = std::fwrite(kZeros, 1, chunk, file) == chunk && ok;
    left -= chunk;
  }
  return ok;
}
