// CSkin: the model of the selected skin. Loading a skin package unpacks its
// pictures as BMP working files into the working folder "Current" (the main
// window and the buttons pick them up and delete them) and turns its numbers
// into fields. The packages are looked for in a list of skins folders, the
// first that holds a name winning (the user's own skins before the installed
// ones); the working files go to a folder of their own, so the installed
// skins folder may be read-only. With neither list nor working folder given,
// skinsDir is all three.
//
// Thread contract: the user-interface thread owns the model and is the only one
// that calls its operations or writes its fields. The feedback thread reads
// the visualization fields (visWidth, visHeight, visLeft, visTop, visRect, the
// colour settings and fades, visMask) and replaces visClipRegion while a load
// may run on the user-interface thread. Those fields are therefore either
// std::atomic<int32_t> or SkinShared<T> (a value behind a small mutex):
//
//   int w = skin.visWidth;                       // or skin.visWidth.load()
//   SkinColour bar = skin.barColour.load();      // a whole colour, never torn
//   std::shared_ptr<const Surface> mask = skin.visMask.load();
//   skin.visClipRegion.store(std::move(region)); // std::shared_ptr<const Region>
//
// Each field is read whole; two fields read one after the other may belong to
// two different skins while a load runs (callers that need a consistent set
// rebuild when the skin changes, as a new visualization does). A replaced
// mask or region lives on as long as any reader still holds its shared_ptr.
// All other fields (strings, button, web-link and slider rectangles, dialog
// colours, pack) belong to the user-interface thread alone.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Region.h"
#include "platform/Surface.h"
#include "player/mix/PackFile.h"
#include "player/skin/SkinColour.h"

// A value of the skin model that the feedback thread reads while the
// user-interface thread may replace it. A replaced value is destroyed outside
// the lock, so releasing a big mask never holds up a reader.
template <typename T>
class SkinShared {
 public:
  SkinShared() = default;
  explicit SkinShared(T value) : value_(std::move(value)) {}
  SkinShared(const SkinShared&) = delete;
  SkinShared& operator=(const SkinShared&) = delete;

  T load() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void store(T value) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::swap(value_, value);
    }
    // `value` now holds the old one and is released here, unlocked.
  }
  operator T() const { return load(); }
  SkinShared& operator=(T value) {
    store(std::move(value));
    return *this;
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

inline constexpr int kSkinButtonCount = 10;

// The buttons in the order of the package's entries and of the main window's buttons.
inline constexpr std::array<const char*, kSkinButtonCount> buttonNames = {
    "OPEN", "STOP", "PAUSE", "PLAY", "EXIT", "MIN", "OPT", "EQ", "VIS", "MUTE"};

class CSkin {
 public:
  // Entry numbers of a skin package.
  static constexpr int kEntrySkinPicture = 0;
  static constexpr int kEntryVisMask = 2;
  static constexpr int kEntryFirstButtonPicture = 4;  // 4 + 4k + (U, F, D, X)
  static constexpr int kButtonPicturesEach = 4;
  static constexpr int kEntryFirstButtonRect = 48;  // 48 + k
  static constexpr int kEntryWebLinkRect = 59;
  static constexpr int kEntryVisRect = 60;
  static constexpr int kEntryVolSliderRect = 61;
  static constexpr int kEntryPosSliderRect = 62;
  static constexpr int kEntryDialogColours = 63;
  static constexpr int kEntryBarColours = 65;
  static constexpr int kEntryScopeColour = 67;
  static constexpr int kEntryGhost = 68;
  static constexpr int kEntrySmoke = 69;
  static constexpr int kEntryElectric = 70;
  static constexpr int kEntryAurora = 71;
  static constexpr int kPackageEntryCount = 72;

  // Record sizes, as the package lays them out.
  static constexpr size_t kRectBytes = 16;
  static constexpr size_t kColourPairBytes = 24;
  static constexpr size_t kChannelBytes = 4;
  static constexpr size_t kBmpPixelOffsetField = 10;  // 32-bit pixel-data offset in a BMP
  // Button picture record: u16 width at 0, height at 2, palette count at 12,
  // the palette (8 bytes an entry) from 16, then rows of stride bytes, top first.
  static constexpr size_t kButtonRecordHeader = 16;
  static constexpr size_t kButtonPaletteEntryBytes = 8;
  static constexpr uint32_t kButtonBmpPixelsPerMetre = 2;

  // The largest visualization area a skin may ask for, per side.
  static constexpr int kMaxVisSide = 4096;
  // Paths are composed in buffers of this many characters, the terminator included.
  static constexpr size_t kMaxPath = 260;

  static constexpr char kPackageExtension[] = ".kvs";
  static constexpr char kDefaultSkinName[] = "Marzet";
  static constexpr char kWorkingFolder[] = "Current";
  static constexpr char kSkinPictureFile[] = "skin.bmp";
  static constexpr char kVisMaskFile[] = "vismask.bmp";
  // Button picture files: NAME + suffix, in the order of each button's entries.
  static constexpr std::array<const char*, kButtonPicturesEach> kButtonFileSuffixes = {
      "U.bmp", "F.bmp", "D.bmp", "X.bmp"};

  // Until a skin is applied (the application sets them again at start-up).
  static constexpr int32_t kDefaultWindowWidth = 480;
  static constexpr int32_t kDefaultWindowHeight = 360;
  static constexpr int32_t kDefaultVisWidth = 255;
  static constexpr int32_t kDefaultVisHeight = 172;

  CSkin();
  virtual ~CSkin();
  CSkin(const CSkin&) = delete;
  CSkin& operator=(const CSkin&) = delete;

  // Selects a skin by name: the package NAME.kvs, or when there is none NAME
  // with the extension in another case (NAME.KVS; the first in byte order),
  // in the first skins folder that holds one. A name that none holds has its
  // package path in the working skins folder. When its package cannot be
  // opened, name and basePath fall back to "Marzet" while packagePath keeps
  // the requested package's path (so a package can be written there and
  // loaded afterwards).
  void Select(const std::string& requested);

  // Loads the package at packagePath; true when every required entry was read.
  // The dialog colours are handed to SetDialogColours whenever the package
  // opened, whether or not the load succeeded. On failure `why` (when given)
  // names the entry and what is wrong with it.
  //
  // This is the one rule of what a valid skin is; the authoring tool asks it
  // too. Required entries must be present and hold their records, and every
  // picture must be one the player can show: the skin picture (entry 0) and
  // the visualization mask (entry 2) must decode as BMP files (ReadBmp), and
  // each button picture record must make a BMP that ReadBmp takes (1 to
  // Surface::kMaxSide pixels a side). A picture that does not decode fails
  // the load like a missing entry, so the fall-backs pick another skin
  // instead of showing a face without a shape or a visualization without its
  // mask.
  bool Load(std::string* why = nullptr);

  // Selects and loads the first package of the skins folders that loads,
  // folder by folder, in byte order of the file names within one, the
  // extension ".kvs" matched in any case; a name is tried once, from the
  // first folder that has it. With remember, records its name as the "Skin"
  // setting. On failure `why` (when given) says why the last package that
  // opened did not load.
  bool FindAny(bool remember, std::string* why = nullptr);

  // The body of a load; requires pack to be open (false otherwise).
  bool ReadPackage(std::string* why = nullptr);

  // One button picture record as an 8-bit BMP file with a 1078-byte header
  // (platform/BmpFile's layout, 2 pixels per metre, the record's rows in
  // reverse order, surplus bytes as zeros). Empty when the record is refused:
  // shorter than its header, palette and rows, or a picture ReadBmp would not
  // take (a side of 0 or above Surface::kMaxSide, more than kMaxPixels).
  static std::vector<uint8_t> ButtonBitmap(const uint8_t* record, size_t size);
  // Writes ButtonBitmap's file at `path` (through AtomicFile, as every
  // working file). Fails when the record is refused or the file cannot be
  // written; nothing is at `path` then that was not there before.
  static Status WriteButtonBitmap(const std::string& path, const uint8_t* record, size_t size);

  std::string GetSkinsDir() const { return skinsDir; }
  std::string GetName() const { return name; }
  std::string GetBasePath() const { return basePath; }
  std::string GetPackagePath() const { return packagePath; }

  // Why a working file could not be written during the last Load or
  // FindAny (empty when every write went through): a full disk, a special
  // file at a working file's name. The caller says it; a skin that merely
  // does not load stays silent.
  const std::string& writeError() const { return writeError_; }

  // The working folder: the working skins folder's "Current".
  std::string WorkingFolder() const;
  // Where working packages go (workingSkinsDir, else skinsDir).
  std::string WorkingSkinsFolder() const;
  // The folders that are searched, in order (skinsFolders, else skinsDir).
  std::vector<std::string> SearchFolders() const;

  // ---- user-interface thread only
  // The "Skins" setting: the skins folder the design names.
  std::string skinsDir;
  // The skins folders searched in order; empty: skinsDir alone.
  std::vector<std::string> skinsFolders;
  // Where the working files go: "Current", and the package of a selected
  // name that no skins folder holds (a mix's). Empty: skinsDir.
  std::string workingSkinsDir;
  std::string name;
  std::string basePath;
  std::string packagePath;
  PackPtr pack;  // open only during Load and FindAny
  Rect webLinkRect;
  std::array<Rect, kSkinButtonCount> buttonRects{};
  Rect volSliderRect;
  Rect posSliderRect;
  uint32_t dialogBkColour = 0;  // Windows colour values: red in bits 0-7
  uint32_t dialogTextColour = 0;

  // ---- shared with the feedback thread (see the contract above)
  std::atomic<int32_t> windowWidth{kDefaultWindowWidth};
  std::atomic<int32_t> windowHeight{kDefaultWindowHeight};
  SkinShared<Rect> visRect;
  std::atomic<int32_t> visLeft{0};
  std::atomic<int32_t> visTop{0};
  std::atomic<int32_t> visWidth{kDefaultVisWidth};
  std::atomic<int32_t> visHeight{kDefaultVisHeight};
  // The visualization mask picture; null until a skin is loaded.
  SkinShared<std::shared_ptr<const Surface>> visMask;
  // The clip region built from visMask by the visualization surface.
  SkinShared<std::shared_ptr<const Region>> visClipRegion;

  SkinShared<SkinColour> barColour;
  SkinShared<SkinColour> peakColour;
  SkinShared<SkinColour> scopeColour;
  SkinShared<SkinColour> ghostDotColour;
  SkinShared<SkinColour> ghostTrailColour;
  std::atomic<int32_t> ghostFade{0};
  SkinShared<SkinColour> smokeDotColour;
  SkinShared<SkinColour> smokeTrailColour;
  std::atomic<int32_t> smokeFade{0};
  SkinShared<SkinColour> electricDotColour;
  SkinShared<SkinColour> electricBeamColour;
  SkinShared<SkinColour> auroraDotColour;
  SkinShared<SkinColour> auroraBeamColour;

 private:
  void ApplyDialogColours() const;
  // Records a working file's write failure (`why` says it); false.
  // Keeps a failed working file's write as writeError and refuses the load with it.
  bool WriteFailed(const Status& write, std::string* why);
  // FindAny's try of one package name.
  bool LoadFound(const std::string& skinName, bool remember, std::string* why);
  bool ReadSkinPicture(const std::string& folder, std::string* why);
  bool ReadVisMask(const std::string& folder, std::string* why);
  void ReadOptionalEntries();

  std::string writeError_;
};
