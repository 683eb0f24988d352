#include "player/skin/CSkin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/BmpFile.h"
#include "platform/ByteCursor.h"
#include "platform/DialogColours.h"
#include "platform/FileOps.h"
#include "platform/WaitCursor.h"
#include "player/settings/CReg.h"
#include "player/settings/PlayerSettings.h"

namespace {

// A package entry as read; empty (null) when missing.
struct Entry {
  EntryBuffer data;
  size_t size = 0;

  const uint8_t* bytes() const { return data.get(); }
  ByteCursor cursor() const { return ByteCursor(data.get(), size); }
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

// False, with the reason when the caller wants one.
bool Refuse(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

std::string EntryName(int index) {
  return "entry " + std::to_string(index);
}

// The i-th signed 32-bit integer of an entry (0 past its end; callers check
// that the entry holds what they read).
int32_t IntAt(const Entry& entry, size_t i) {
  return entry.cursor().I32At(i * CSkin::kChannelBytes);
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

bool PathFits(const std::string& path) {
  return path.size() < CSkin::kMaxPath;
}

// What a button picture record's header says.
struct ButtonRecord {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t colours = 0;
  size_t stride = 0;
  uint64_t length = 0;  // 16 + 8n + stride * height
};

// The header of a button picture record; false when the record is shorter
// than its header, palette and rows.
bool ParseButtonRecord(const uint8_t* record, size_t size, ButtonRecord* out) {
  ByteCursor bytes(record, size);
  if (!bytes.Has(0, CSkin::kButtonRecordHeader)) return false;
  ButtonRecord r;
  r.width = bytes.U16At(0);
  r.height = bytes.U16At(2);
  r.colours = bytes.U16At(12);
  r.stride = (size_t{r.width} + 3) & ~size_t{3};
  r.length = CSkin::kButtonRecordHeader + uint64_t{r.colours} * CSkin::kButtonPaletteEntryBytes +
             uint64_t{r.stride} * r.height;
  if (r.length > size) return false;
  *out = r;
  return true;
}

// A working file, whole or not at all: a link at its name is replaced, not
// followed, and a failing write (a full disk) fails the load with the
// system's reason instead of leaving a torn picture for the window.
Status WriteWorkingFile(const std::string& path, std::span<const uint8_t> bytes) {
  return AtomicFile::WriteWhole(path, bytes, {AtomicFile::Durability::kRenameOnly});
}

// The package path for a skin name: NAME.kvs, or when that is not there a
// package whose extension is .kvs in another case (NAME.KVS), the first in
// byte order of the names. Empty when there is none.
std::string ExistingPackage(const std::string& folder, const std::string& name) {
  const std::string exact = folder + "/" + name + CSkin::kPackageExtension;
  if (FileOps::FileExists(exact)) return exact;
  const std::string pattern = std::string("*") + CSkin::kPackageExtension;
  for (const FolderEntry& e : FileOps::ListFolder(folder, pattern)) {
    const size_t stem = e.name.size() - (sizeof CSkin::kPackageExtension - 1);
    if (!e.isFolder && stem == name.size() && e.name.compare(0, stem, name) == 0)
      return folder + "/" + e.name;
  }
  return {};
}

// Whether a package file is there to be opened (a regular file: a FIFO or a
// device named as a package must not hang the player).
bool PackageCanBeOpened(const std::string& path) {
  if (!PathFits(path)) return false;
  return FileOps::OpenRegularFile(path).ok();
}

PackFile* OpenPackage(const std::string& path) {
  if (!PathFits(path)) return nullptr;
  return PackOpen(path.c_str());
}

}  // namespace

CSkin::CSkin() = default;

CSkin::~CSkin() = default;

std::string CSkin::WorkingFolder() const {
  return WorkingSkinsFolder() + "/" + kWorkingFolder;
}

std::string CSkin::WorkingSkinsFolder() const {
  return workingSkinsDir.empty() ? skinsDir : workingSkinsDir;
}

std::vector<std::string> CSkin::SearchFolders() const {
  if (skinsFolders.empty()) return {skinsDir};
  return skinsFolders;
}

void CSkin::Select(const std::string& requested) {
  name = requested;
  basePath = WorkingSkinsFolder() + "/" + name;
  packagePath = basePath + kPackageExtension;
  // The extension may be written in any case (a package copied from a
  // system that does not tell "Foo.KVS" from "Foo.kvs").
  for (const std::string& folder : SearchFolders()) {
    if (const std::string found = ExistingPackage(folder, name); !found.empty()) {
      basePath = folder + "/" + name;
      packagePath = found;
      break;
    }
  }
  if (!PackageCanBeOpened(packagePath)) {
    name = kDefaultSkinName;
    basePath = FileOps::FolderOf(basePath) + "/" + kDefaultSkinName;
  }
}

bool CSkin::WriteFailed(const Status& write, std::string* why) {
  writeError_ = write.error();
  return Refuse(why, write.error());
}

bool CSkin::Load(std::string* why) {
  writeError_.clear();
  pack.reset(OpenPackage(packagePath));
  if (!pack) return Refuse(why, "the package does not open as a pack file");
  const bool ok = ReadPackage(why);
  ApplyDialogColours();
  pack.reset();
  return ok;
}

bool CSkin::FindAny(bool remember, std::string* why) {
  writeError_.clear();
  // Byte order of the file names, so the choice does not depend on the file
  // system; the extension matches in any case.
  std::set<std::string> tried;
  const std::string pattern = std::string("*") + kPackageExtension;
  for (const std::string& folder : SearchFolders()) {
    for (const FolderEntry& package : FileOps::ListFolder(folder, pattern)) {
      if (package.isFolder) continue;
      const std::string skinName = package.name.substr(0, package.name.rfind('.'));
      // "A.kvs" and "A.KVS" are one skin, and so are a user's "A" and an
      // installed "A" (Select takes the user's).
      if (!tried.insert(skinName).second) continue;
      if (LoadFound(skinName, remember, why)) return true;
    }
  }
  return false;
}

bool CSkin::LoadFound(const std::string& skinName, bool remember, std::string* why) {
  Select(skinName);
  pack.reset(OpenPackage(packagePath));
  if (!pack) return false;
  std::string reason;
  const bool ok = ReadPackage(&reason);
  if (!ok && why) *why = reason;
  ApplyDialogColours();
  pack.reset();
  if (!ok) return false;
  if (remember) {
    CReg reg;
    reg.subKey = PlayerSettings::kSettingsKey;
    reg.WriteString(PlayerSettings::kSkinValue, skinName.data(), skinName.size());
  }
  return true;
}

void CSkin::ApplyDialogColours() const {
  SetDialogColours(DialogColours{dialogBkColour, dialogTextColour});
}

bool CSkin::ReadPackage(std::string* why) {
  if (!pack) return Refuse(why, "no package is open");
  // A write failure is kept (writeError) even when the caller wants no reason.
  std::string reason;
  if (!why) why = &reason;
  WaitCursor wait;
  const std::string folder = WorkingFolder();
  // Every working file must fit a path buffer; the longest is a button's.
  size_t longestButton = 0;
  for (const char* button : buttonNames)
    longestButton = std::max(longestButton, std::strlen(button));
  if (!PathFits(folder + "/" + std::string(longestButton, 'N') + kButtonFileSuffixes[0]) ||
      !PathFits(folder + "/" + kVisMaskFile)) {
    return Refuse(why, folder + ": the working files' paths would be too long");
  }
  // That it exists already is no error, and a folder that cannot be made is
  // found out by the first working file that cannot be loaded.
  FileOps::CreateFolders(folder);

  if (!ReadSkinPicture(folder, why)) return false;
  if (!ReadVisMask(folder, why)) return false;

  for (int k = 0; k < kSkinButtonCount; ++k) {
    const int rectEntry = kEntryFirstButtonRect + k;
    const Entry rect = ReadEntry(pack.get(), rectEntry);
    if (!rect.Holds(kRectBytes)) {
      return Refuse(why, EntryName(rectEntry) + " (button " + buttonNames[k] +
                             " rectangle) is missing or shorter than a rectangle");
    }
    buttonRects[static_cast<size_t>(k)] = RectOf(rect);
    for (int j = 0; j < kButtonPicturesEach; ++j) {
      const int index = kEntryFirstButtonPicture + kButtonPicturesEach * k + j;
      const Entry record = ReadEntry(pack.get(), index);
      const std::vector<uint8_t> bitmap =
          record.present() ? ButtonBitmap(record.bytes(), record.size) : std::vector<uint8_t>{};
      if (bitmap.empty()) {
        return Refuse(why, EntryName(index) + " (button " + buttonNames[k] + " picture " +
                               kButtonFileSuffixes[static_cast<size_t>(j)] +
                               ") is missing, shorter than its record, or not a picture of "
                               "1 to " +
                               std::to_string(Surface::kMaxSide) + " pixels a side");
      }
      const std::string path = folder + "/" + buttonNames[static_cast<size_t>(k)] +
                               kButtonFileSuffixes[static_cast<size_t>(j)];
      if (const Status written = WriteWorkingFile(path, bitmap); !written)
        return WriteFailed(written, why);
    }
  }

  {
    const Entry webLink = ReadEntry(pack.get(), kEntryWebLinkRect);
    webLinkRect = webLink.Holds(kRectBytes) ? RectOf(webLink) : Rect{};
  }

  {
    const Entry vis = ReadEntry(pack.get(), kEntryVisRect);
    if (!vis.Holds(kRectBytes)) {
      return Refuse(why, EntryName(kEntryVisRect) +
                             " (visualization rectangle) is missing or shorter than a rectangle");
    }
    const Rect r = RectOf(vis);
    const int64_t width = int64_t{r.right} - r.left;
    const int64_t height = int64_t{r.bottom} - r.top;
    // The visualizations divide by both sides and allocate their product.
    if (width < 1 || height < 1 || width > kMaxVisSide || height > kMaxVisSide) {
      return Refuse(why, EntryName(kEntryVisRect) + ": a visualization area of " +
                             std::to_string(width) + " x " + std::to_string(height) +
                             " (each side must be 1 to " + std::to_string(kMaxVisSide) + ")");
    }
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

bool CSkin::ReadSkinPicture(const std::string& folder, std::string* why) {
  Entry picture = ReadEntry(pack.get(), kEntrySkinPicture);
  if (!picture.present()) {
    return Refuse(why, EntryName(kEntrySkinPicture) + " (skin picture) is missing");
  }
  // Groups of blue 0, green 254, red 0 become black, counted in threes from
  // the pixel-data offset to the end of the entry, whatever the rows.
  ByteCursor bytes = picture.cursor();
  if (bytes.Has(kBmpPixelOffsetField, 4)) {
    uint8_t* data = picture.data.get();
    for (size_t i = bytes.U32At(kBmpPixelOffsetField); bytes.Has(i, 3); i += 3) {
      if (data[i] == 0 && data[i + 1] == 254 && data[i + 2] == 0) data[i + 1] = 0;
    }
  }
  // The main window makes the window's face and shape of it: a picture that
  // does not decode is no skin (a missing entry, as far as the load goes).
  Result<Surface> decoded = ReadBmp(picture.bytes(), picture.size);
  if (!decoded) {
    return Refuse(why, EntryName(kEntrySkinPicture) + " (skin picture): " + decoded.error());
  }
  const Status written =
      WriteWorkingFile(folder + "/" + kSkinPictureFile, {picture.bytes(), picture.size});
  if (!written) return WriteFailed(written, why);
  return true;
}

bool CSkin::ReadVisMask(const std::string& folder, std::string* why) {
  // The mask goes through its working file, which must be gone afterwards.
  const std::string maskPath = folder + "/" + kVisMaskFile;
  {
    Entry mask = ReadEntry(pack.get(), kEntryVisMask);
    if (!mask.present()) {
      return Refuse(why, EntryName(kEntryVisMask) + " (visualization mask) is missing");
    }
    if (const Status written = WriteWorkingFile(maskPath, {mask.bytes(), mask.size}); !written)
      return WriteFailed(written, why);
  }
  Result<Surface> surface = ReadBmpFile(maskPath);
  if (unlink(maskPath.c_str()) != 0) {
    return Refuse(why, maskPath + ": cannot be deleted after loading: " + std::strerror(errno));
  }
  // A mask that does not decode would leave the visualization unclipped over
  // the face: it is a refused skin, as a missing mask is.
  if (!surface) {
    // The working file is ours; the reason is about the entry.
    std::string reason = surface.error();
    if (reason.rfind(maskPath + ": ", 0) == 0) reason.erase(0, maskPath.size() + 2);
    return Refuse(why, EntryName(kEntryVisMask) + " (visualization mask): " + reason);
  }
  visMask.store(std::make_shared<const Surface>(surface.take()));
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

std::vector<uint8_t> CSkin::ButtonBitmap(const uint8_t* record, size_t size) {
  ButtonRecord r;
  if (!ParseButtonRecord(record, size, &r)) return {};
  ByteCursor bytes(record, size);
  const size_t paletteBytes = size_t{r.colours} * kButtonPaletteEntryBytes;
  // P: the rows and any surplus after them.
  const uint64_t pixelBytes = size - kButtonRecordHeader - paletteBytes;
  Bmp8Header header;
  header.width = static_cast<int>(r.width);
  header.height = static_cast<int>(r.height);  // positive: rows bottom-up
  header.pixelBytes = pixelBytes;
  header.pixelsPerMetre = kButtonBmpPixelsPerMetre;
  // A byte index reaches only the first 256 colours; a larger count would make
  // the colour table claim more entries than it has.
  header.palette.resize(std::min<uint32_t>(r.colours, kBmpPaletteEntries));
  for (size_t i = 0; i < header.palette.size(); ++i) {
    // Bytes 0, 1, 2 of an entry: blue, green, red.
    const uint8_t* e = bytes.SpanAt(kButtonRecordHeader + kButtonPaletteEntryBytes * i, 3);
    header.palette[i] = static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0];
  }
  std::vector<uint8_t> out = WriteBmp8Header(header);
  if (out.empty()) return {};  // a side of 0 or beyond what a picture may be
  const uint8_t* rows = bytes.SpanAt(kButtonRecordHeader + paletteBytes, pixelBytes);
  if (!rows) return {};
  out.reserve(out.size() + pixelBytes);
  // The record runs top row first, the file bottom row first.
  for (uint32_t row = r.height; row-- > 0;) {
    const uint8_t* src = rows + size_t{row} * r.stride;
    out.insert(out.end(), src, src + r.stride);
  }
  // Bytes past the rows have no meaning; the file's size counts them, so
  // they are written, as zeros.
  out.resize(kBmpPalettedPixelOffset + pixelBytes, 0);
  return out;
}

Status CSkin::WriteButtonBitmap(const std::string& path, const uint8_t* record, size_t size) {
  const std::vector<uint8_t> bitmap = ButtonBitmap(record, size);
  if (bitmap.empty()) return Fail(path + ": the button picture record is refused");
  return WriteWorkingFile(path, bitmap);
}
