#include "player/document/CKvmData.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "player/document/CannedAnimationTarget.h"
#include "player/document/MixAnimationTarget.h"
#include "player/skin/CSkin.h"
#include "player/vis/CannedHandler.h"
#include "player/vis/CurrentCanned.h"

namespace {

// Every working file a skin's load writes is a picture.
constexpr char kWorkingFilePattern[] = "*.bmp";

// Fields of a cue record.
constexpr size_t kCueTickAt = 0;
constexpr size_t kCueKindAt = 4;
constexpr size_t kCueAAt = 8;
constexpr size_t kCueBAt = 12;
constexpr size_t kCueCAt = 16;

// The most of a cue table that is read: the records the cap keeps.
constexpr size_t kMaxCueBytes = CKvmData::kMaxCues * MixCue::kRecordSize;
static_assert(kMaxCueBytes <= UINT32_MAX);

int32_t LoadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

// A working file, whole or not at all: a link at its name is replaced, not
// followed; a FIFO or a device there is refused, never opened; a failing
// write leaves nothing and says why.
Status WriteWorkingFile(const std::string& path, const uint8_t* data, size_t size) {
  return AtomicFile::WriteWhole(path, std::span<const uint8_t>(data, size),
                                {AtomicFile::Durability::kRenameOnly});
}

// Anything at all at the path, a dangling link included.
bool Present(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Removes whatever file is at path; fails when something is still there.
Status RemoveIfPresent(const std::string& path) {
  return Present(path) ? FileOps::Delete(path) : Ok();
}

bool IsColour(int32_t i) {
  return i >= 0 && i < CKvmData::kColourCount;
}

// The tick at which a pending cue runs: tickCount starts at 0, so a cue
// stored with a negative tick runs in the first tick, with those of tick 0.
int32_t DueTick(const MixCue& cue) {
  return std::max(cue.tick, int32_t{0});
}

size_t PixelsOf(const CBackgroundImage& picture) {
  return static_cast<size_t>(picture.width()) * static_cast<size_t>(picture.height());
}

}  // namespace

CKvmData::CKvmData(CKvmDataHost& host, CSkin& skin) : host_(host), skin_(skin) {}

CKvmData::~CKvmData() = default;

bool CKvmData::Failed(std::string why) {
  lastError_ = std::move(why);
  return false;
}

EntryBuffer CKvmData::ReadEntry(int index, uint32_t* size) {
  *size = 0;
  if (!pack) return nullptr;
  return EntryBuffer(static_cast<uint8_t*>(PackReadEntry(pack.get(), index, size)));
}

EntryBuffer CKvmData::ReadEntryStart(int index, uint32_t maxSize, uint32_t* size) {
  *size = 0;
  if (!pack) return nullptr;
  return EntryBuffer(static_cast<uint8_t*>(PackReadEntryPrefix(pack.get(), index, maxSize, size)));
}

// ---- loading

bool CKvmData::OpenMix(const std::string& path) {
  lastError_.clear();
  if (path.size() >= kMaxPath) return Failed("mix path too long: " + path);
  // Only a regular file: opening a FIFO for reading would block.
  if (!FileOps::FileExists(path)) return Failed("no mix file at " + path);
  std::string why;
  PackPtr opened(PackOpen(path.c_str(), &why));
  if (!opened) return Failed(why);
  mixPath = path;
  pack = std::move(opened);
  return true;
}

bool CKvmData::InstallSkin() {
  lastError_.clear();
  if (!pack) return Failed("no mix is open");
  uint32_t size = 0;
  // A missing entry still truncates the package file, so a package left by an
  // earlier run can never stand in for this mix's skin.
  EntryBuffer entry = ReadEntry(kSkinEntry, &size);

  savedSkinName = skin_.GetName();
  const std::string name = skin_.name;
  const std::string basePath = skin_.basePath;
  const std::string packagePath = skin_.packagePath;
  skin_.Select(kMixSkinName);
  skinPackagePath = skin_.GetPackagePath();
  // The working skins folder lies in the user's cache, which may have been
  // cleaned since start-up.
  FileOps::CreateFolders(FileOps::FolderOf(skinPackagePath));
  if (const Status written = WriteWorkingFile(skinPackagePath, entry.get(), size); !written) {
    lastError_ = written.error();
    skin_.name = name;
    skin_.basePath = basePath;
    skin_.packagePath = packagePath;
    return false;
  }
  entry.reset();

  bool loaded = skin_.Load();
  if (!loaded) {
    skin_.Select(CSkin::kDefaultSkinName);
    loaded = skin_.Load();
  }
  if (!loaded) loaded = skin_.FindAny(false);
  if (!loaded) {
    // The package stays where it was written (the next mix's truncates it);
    // it lies in the working skins folder, which no skin search looks in.
    DiscardWorkingFiles();
    return Failed("no skin loads, not even the mix's own");
  }
  host_.ApplySkin();
  if (const Status removed = RemoveIfPresent(skinPackagePath); !removed)
    return Failed(removed.error());
  return true;
}

void CKvmData::DiscardWorkingFiles() {
  // A skin that fails part way leaves the working files of its first steps,
  // which only the window's applying a skin would consume; with no skin
  // loaded they would stay in the skins folder for good.
  const std::string folder = skin_.WorkingFolder();
  for (const FolderEntry& file : FileOps::ListFolder(folder, kWorkingFilePattern))
    // Best effort: one that cannot go is retried at the next start.
    if (!file.isFolder) DiscardResult(FileOps::Delete(folder + "/" + file.name));
}

void CKvmData::EndConverter() {
  if (converter_.running()) converter_.Kill();
}

bool CKvmData::ExtractSong() {
  lastError_.clear();
  if (!pack) return Failed("no mix is open");
  // A converter of an earlier load could still write the WAV after it is
  // removed below, and that song would then play for this mix.
  EndConverter();
  const std::string folder = host_.WorkingFolder();
  if (folder.empty()) return Failed("no folder for the song's working files (no home folder)");
  songPath = folder + "/" + kSongFileName;
  wavPath = folder + "/" + kWavFileName;
  if (songPath.size() >= kMaxPath || wavPath.size() >= kMaxPath)
    return Failed("working folder path too long: " + folder);
  if (!FileOps::CreateFolders(folder)) return Failed("cannot create the folder " + folder);
  // The converter writes no WAV when nothing decodes; an old one left in
  // place would play instead.
  if (const Status removed = RemoveIfPresent(wavPath); !removed) return Failed(removed.error());

  // A player killed while writing the song, where files cannot be unnamed,
  // left its temporary under a name.
  AtomicFile::RemoveStaleTemporaries(songPath);
  uint32_t size = 0;
  EntryBuffer song = ReadEntry(kSongEntry, &size);
  if (const Status written = WriteWorkingFile(songPath, song.get(), size); !written) {
    lastError_ = written.error();
    // A failed write leaves nothing; this only clears an older copy. The write's reason is the one
    // to tell.
    DiscardResult(FileOps::Delete(songPath));
    return false;
  }
  song.reset();

  // In the working folder: whatever the converter writes beside its output
  // lands there, never in the player's current folder.
  Result<Process> started = Process::Start({kConverterProgram, songPath}, folder);
  if (!started) {
    DiscardResult(FileOps::Delete(songPath));  // the start's failure is the one to tell
    return Failed(started.error());
  }
  converter_ = started.take();
  host_.ShowLoading(kLoadingSongText, kLoadingSongSeconds);
  return true;
}

bool CKvmData::DiscardCues() {
  const bool held = !cues_.empty() || !activeStamps_.empty() || tickCount_ != 0;
  cues_.clear();
  cues_.shrink_to_fit();
  // A sequence cut off in mid-run starts from its first frame next time.
  for (CStampSeq* sequence : activeStamps_) sequence->Rewind();
  activeStamps_.clear();
  tickCount_ = 0;
  return held;
}

void CKvmData::ResetAnimation(MixAnimationTarget& target) {
  target.PutCycling(false);
  target.PutPulse(true);
  target.PutFadeDirection(-1);
}

void CKvmData::LoadCues() {
  if (DiscardCues()) {
    CurrentCanned canned;
    if (CannedHandler* handler = canned.get()) {
      CannedAnimationTarget target(*handler);
      ResetAnimation(target);
    }
  }
  ReadCues();
}

void CKvmData::LoadCues(MixAnimationTarget& target) {
  if (DiscardCues()) ResetAnimation(target);
  ReadCues();
}

void CKvmData::ReadCues() {
  cues_.push_back(MixCue{0, MixCue::kCycle, 0, 0, 0});
  cues_.push_back(MixCue{1, MixCue::kPulse, 1, 0, 0});
  uint32_t size = 0;
  // No more of the table than the cap keeps is read, however long it is.
  EntryBuffer table = ReadEntryStart(kCueEntry, kMaxCueBytes, &size);
  // Whole records only: a trailing partial record is ignored.
  const size_t records = std::min(size_t{size} / MixCue::kRecordSize, kMaxCues);
  for (size_t i = 0; i < records; ++i) {
    const uint8_t* record = table.get() + i * MixCue::kRecordSize;
    MixCue cue{LoadI32(record + kCueTickAt), LoadI32(record + kCueKindAt),
               LoadI32(record + kCueAAt), LoadI32(record + kCueBAt), LoadI32(record + kCueCAt)};
    if (cue.kind == MixCue::kIgnored) continue;
    if (static_cast<uint32_t>(cue.tick) < kFirstStoredTick)
      cue.tick += static_cast<int32_t>(kFirstStoredTick);
    cues_.push_back(cue);
  }
  table.reset();
  std::stable_sort(cues_.begin(), cues_.end(),
                   [](const MixCue& x, const MixCue& y) { return DueTick(x) < DueTick(y); });
}

void CKvmData::LoadStamps() {
  loadNote_.clear();
  if (!pack) return;
  LoadSequences();
  LoadPictures();
}

void CKvmData::LoadSequences() {
  size_t budget = kMaxStampPixels;
  for (const auto& sequence : sequences_) budget -= std::min(budget, sequence->Cost());
  for (int i = kFirstStampEntry; i < kFirstStampEntry + kStampEntries; ++i) {
    std::unique_ptr<CStampSeq> sequence;
    bool notAPackage = false;
    try {
      sequence = LoadSequence(i, &notAPackage);
    } catch (const std::bad_alloc&) {
      // Whatever the package claimed, it is left out like a damaged one.
      Note("stamp package in entry " + std::to_string(i) + ": not enough memory");
      continue;
    }
    // An entry that does not open as a pack file ends the stamps, as a stamp
    // file that cannot be opened does; the numbers of the ones before stay.
    if (notAPackage) {
      Note("stamp package in entry " + std::to_string(i) +
           ": not a pack file; it and the later ones are left out");
      return;
    }
    // A package whose sequence does not load is left out.
    if (!sequence) continue;
    const size_t cost = sequence->Cost();
    // Its frames are only known once decoded: were the next ones tried too,
    // every package of a hostile mix could cost a whole budget of decoding.
    if (cost > budget) {
      Note("stamp package in entry " + std::to_string(i) +
           ": the stamps' pixel budget is spent; it and the later ones are left out");
      return;
    }
    budget -= cost;
    sequences_.push_back(std::move(sequence));
  }
}

std::unique_ptr<CStampSeq> CKvmData::LoadSequence(int index, bool* notAPackage) {
  uint32_t size = 0;
  std::string why;
  // Read whole (a package is a pack file: its directory may point anywhere
  // in it), but never more than a package the budget could use, and read in
  // place, not copied again.
  EntryBuffer entry(static_cast<uint8_t*>(
      pack ? PackReadEntryAtMost(pack.get(), index, kMaxStampPackageBytes, &size, &why) : nullptr));
  if (!entry) {
    if (size == 0 && why.find("above the") != std::string::npos) Note(why);
    return nullptr;
  }
  PackPtr package(PackOpenOwned(std::move(entry), size));
  if (!package) {
    *notAPackage = true;
    return nullptr;
  }
  auto sequence = std::make_unique<CStampSeq>();
  why.clear();
  if (!sequence->LoadFromPack(package.get(), &why)) return nullptr;
  if (!why.empty()) Note("stamp package in entry " + std::to_string(index) + ": " + why);
  return sequence;
}

void CKvmData::Note(const std::string& what) {
  if (loadNote_.empty()) loadNote_ = what;
}

void CKvmData::LoadPictures() {
  size_t budget = kMaxPicturePixels;
  for (const auto& picture : pictures_) budget -= std::min(budget, PixelsOf(*picture));
  for (int i = kFirstPictureEntry; i < kFirstPictureEntry + kPictureEntries; ++i) {
    uint32_t size = 0;
    EntryBuffer entry = ReadEntry(i, &size);
    if (!entry) continue;
    auto picture = std::make_unique<CBackgroundImage>();
    // Not a BMP the player reads, or too big for what is left of the budget
    // (known from its header, before it is decoded): an empty picture keeps
    // its number, so later picture cues show the pictures their authors
    // meant; showing it draws nothing.
    if (picture->LoadBmp(entry.get(), size, budget)) budget -= PixelsOf(*picture);
    pictures_.push_back(std::move(picture));
  }
}

void CKvmData::CloseMix() {
  pack.reset();
}

// ---- playing

void CKvmData::Tick() {
  if (host_.songEnded()) return;
  CurrentCanned canned;
  CannedHandler* handler = canned.get();
  if (!handler) return;
  CannedAnimationTarget target(*handler);
  Tick(target);
}

void CKvmData::Tick(MixAnimationTarget& target) {
  if (host_.songEnded()) return;
  while (!cues_.empty() && DueTick(cues_.front()) <= tickCount_) {
    const MixCue cue = cues_.front();
    cues_.pop_front();
    RunCue(cue, target);
  }
  target.BeginFrame();
  for (CStampSeq* sequence : activeStamps_) target.DrawStamp(*sequence);
  target.Present();
  RetireFinished();
  // A signed 32-bit counter; wrapping takes two years of ticks.
  tickCount_ = static_cast<int32_t>(static_cast<uint32_t>(tickCount_) + 1u);
}

void CKvmData::RunCue(const MixCue& cue, MixAnimationTarget& target) {
  switch (cue.kind) {
    case MixCue::kStamp:
      StartStamp(cue);
      break;
    case MixCue::kColour:
      if (!IsColour(cue.a)) break;
      target.PutFadeLevel(0);
      target.SetColourIndex(cue.a);
      target.PutFadeDirection(target.pulse() ? -1 : 0);
      break;
    case MixCue::kPicture:
      RunPictureCue(cue, target);
      break;
    case MixCue::kPulse:
      target.SetPulse(cue.a != 0);
      break;
    case MixCue::kCycle:
      if (cue.a != 0) {
        if (!IsColour(cue.b)) break;
        target.PutFadeLevel(0);
        target.PutFadeDirection(-1);
      }
      target.SetCycling(cue.a != 0, cue.b);
      break;
    default:  // kNone and unknown kinds
      break;
  }
}

void CKvmData::StartStamp(const MixCue& cue) {
  if (cue.a < 0 || static_cast<size_t>(cue.a) >= sequences_.size()) return;
  if (activeStamps_.size() >= kMaxActiveStamps) return;
  // Not looked for first: a sequence started again while it plays is in the
  // list twice, and both draw at the new place.
  CStampSeq* sequence = sequences_[static_cast<size_t>(cue.a)].get();
  sequence->x = cue.b;
  sequence->y = cue.c;
  activeStamps_.push_back(sequence);
}

void CKvmData::RunPictureCue(const MixCue& cue, MixAnimationTarget& target) {
  if (cue.a != 1) {
    target.PutPictureShown(false);
    target.HidePicture();
    return;
  }
  if (cue.b < 0 || static_cast<size_t>(cue.b) >= pictures_.size()) return;
  const CBackgroundImage& picture = *pictures_[static_cast<size_t>(cue.b)];
  target.PutPictureShown(true);
  target.PutPicture(&picture);
  target.ShowPicture(picture);
}

void CKvmData::RetireFinished() {
  // From the last to the first, rewinding as it goes: of a finished sequence
  // that plays twice, the later entry leaves and the earlier one, rewound,
  // plays again. Kept entries are packed toward the end in their order.
  size_t kept = activeStamps_.size();
  for (size_t i = activeStamps_.size(); i-- > 0;) {
    CStampSeq* sequence = activeStamps_[i];
    if (sequence->currentFrame >= sequence->frameCount()) {
      sequence->Rewind();
    } else {
      activeStamps_[--kept] = sequence;
    }
  }
  activeStamps_.erase(activeStamps_.begin(),
                      activeStamps_.begin() + static_cast<std::ptrdiff_t>(kept));
}

void CKvmData::Clear() {
  {
    // The live handler keeps a reference to the picture it shows; it must
    // not outlive the picture.
    CurrentCanned canned;
    if (CannedHandler* handler = canned.get()) {
      for (const auto& picture : pictures_) {
        if (handler->picture == picture.get()) handler->picture = nullptr;
      }
    }
  }
  activeStamps_.clear();
  cues_.clear();
  cues_.shrink_to_fit();
  for (const auto& sequence : sequences_) sequence->FreeImages();
  sequences_.clear();
  pictures_.clear();
  tickCount_ = 0;
}
