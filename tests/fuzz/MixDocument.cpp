// Fuzzes the whole mix document: the input becomes a .kvm and goes through
// what the player does with a mix: open, skin install, song extraction (no
// converter is found, so the written song is removed again), cues, stamps,
// pictures, a few hundred ticks on a live canned handler, a second load over
// the first without clearing, and clear.
//
// Three shapes of input, chosen by the first byte modulo 3:
//  0  the rest is the mix file itself;
//  1  the rest edits a valid mix built here, chunk by chunk (entry number, a
//     16-bit length, that many bytes as the entry's new content);
//  2  declared counts: the next bytes give a frame count for a frame-bomb
//     stamp package (tests/support/HostileMix.h) whose directory records all
//     point at one empty frame. Under the 1 MiB allocation cap no single
//     claim of a bomb is large (tens of thousands of 16-byte records), so
//     the size limits never see it; what bounds it is a cap on counts, which
//     this mode checks: no sequence may hold more than kCountCap frames.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/BmpFile.h"
#include "platform/Surface.h"
#include "player/document/CKvmData.h"
#include "player/document/CKvmDataHost.h"
#include "player/mix/CStampSeq.h"
#include "player/skin/CSkin.h"
#include "player/vis/CannedHandler.h"
#include "player/vis/CurrentCanned.h"
#include "tests/fuzz/support/PackEdits.h"
#include "tests/fuzz/support/ProcessFolder.h"
#include "tests/support/HostileMix.h"
#include "tests/support/MemoryVisHost.h"
#include "tests/support/MixFixtures.h"
#include "tests/support/SkinFixture.h"
#include "tools/authoring/CueScript.h"

namespace {

constexpr int kTicks = 300;
constexpr int kVisW = 32;
constexpr int kVisH = 24;
constexpr int kMixEntries = CKvmData::kFirstPictureEntry + CKvmData::kPictureEntries;
// The largest frame count mode 2 declares: the package (16 bytes a frame)
// and its deflate buffer stay below the 1 MiB allocation cap.
constexpr uint32_t kMaxDeclaredFrames = 60000;
// Frames a sequence may hold: many times what an author makes (16), far
// below what a bomb declares. The reader's own cap must lie below it.
constexpr int kCountCap = 4096;

void Check(bool condition) {
  if (!condition) std::abort();
}

class Host : public CKvmDataHost {
 public:
  void ApplySkin() override {}
  void ShowLoading(const std::string&, int) override {}
  bool songEnded() const override { return false; }
  std::string WorkingFolder() const override { return folder; }
  std::string folder;
};

// The process's folder, with the skins folder the document installs into.
const std::string& Folder() {
  static const std::string& dir = []() -> const std::string& {
    const std::string& made = fuzzpack::ProcessFolder("mix");
    std::filesystem::create_directories(made + "/Skins");
    return made;
  }();
  return dir;
}

std::vector<std::vector<uint8_t>> BaseEntries() {
  std::vector<std::vector<uint8_t>> entries(kMixEntries);
  entries[CKvmData::kSongEntry] = mixtest::NoiseBytes(64);
  entries[CKvmData::kSkinEntry] = SkinFixture().Build();
  Result<std::vector<CueRecord>> cues = CueScript::Parse(
      "2 colour 3\n3 stamp 0 4 6\n4 picture show 0\n5 stamp 1 10 10\n6 pulse on\n"
      "7 cycle on 2\n40 picture hide\n",
      "fuzz");
  Check(cues.ok());
  entries[CKvmData::kCueEntry] = CueScript::Encode(cues.value());
  entries[CKvmData::kFirstStampEntry] =
      mixtest::StampPackage({mixtest::SolidFrame(3, 2), mixtest::SolidFrame(2, 5)}).Build();
  entries[CKvmData::kFirstStampEntry + 1] =
      mixtest::StampPackage({mixtest::SolidFrame(7, 1)}).Build();
  entries[CKvmData::kFirstPictureEntry] =
      WriteBmp8(kVisW, kVisH, {0x123456}, std::vector<uint8_t>(size_t{kVisW} * kVisH, 0));
  return entries;
}

std::vector<uint8_t> EditedMix(const uint8_t* data, size_t size) {
  static const fuzzpack::Entries base = BaseEntries();
  // Entry number kMixEntries resizes: to fewer entries, or up to 7 more.
  return fuzzpack::Pack(fuzzpack::Edited(base, kMixEntries, kMixEntries + 7, data, size));
}

std::vector<uint8_t> DeclaredCounts(const uint8_t* data, size_t size) {
  uint32_t frames = 0;
  for (size_t i = 0; i < size && i < 4; ++i) frames |= uint32_t{data[i]} << (8 * i);
  frames %= kMaxDeclaredFrames + 1;
  const bool broken = size > 4 && data[4] % 2;
  return hostile::StampMix(hostile::FrameBombPackage(frames, broken), BaseEntries());
}

// What the document holds, whatever the mix declared.
void CheckBounds(const CKvmData& doc) {
  size_t cost = 0;
  Check(doc.sequences().size() <= static_cast<size_t>(CKvmData::kStampEntries) * 2);
  for (const auto& sequence : doc.sequences()) {
    Check(sequence->frameCount() <= kCountCap);
    cost += sequence->Cost();
  }
  Check(cost <= CKvmData::kMaxStampPixels);
  Check(doc.pictures().size() <= static_cast<size_t>(CKvmData::kPictureEntries) * 2);
  Check(doc.cues().size() <= CKvmData::kMaxCues + 2);
  Check(doc.activeStamps().size() <= CKvmData::kMaxActiveStamps);
}

void Load(CKvmData& doc, const std::string& path) {
  if (!doc.OpenMix(path)) return;
  doc.InstallSkin();
  doc.ExtractSong();
  doc.LoadCues();
  doc.LoadStamps();
  doc.CloseMix();
  CheckBounds(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> mix;
  switch (data[0] % 3) {
    case 0:
      mix.assign(data + 1, data + size);
      break;
    case 1:
      mix = EditedMix(data + 1, size - 1);
      break;
    default:
      mix = DeclaredCounts(data + 1, size - 1);
      break;
  }
  const std::string path = Folder() + "/mix.kvm";
  Check(AtomicFile::WriteWhole(path, mix, {AtomicFile::Durability::kRenameOnly}).ok());
  // No converter on the search path: the song is written, then removed.
  setenv("PATH", "/nonexistent", 1);

  Host host;
  host.folder = Folder();
  CSkin skin;
  skin.skinsDir = Folder() + "/Skins";
  CKvmData doc(host, skin);
  MemoryVisHost visHost(kVisW, kVisH);
  CannedHandler canned(visHost, 1, kVisW, kVisH);
  CurrentCanned::Set(&canned);
  Load(doc, path);
  for (int t = 0; t < kTicks; ++t) {
    doc.Tick();
    CheckBounds(doc);
  }
  // A second mix over the first, as the player's next load before a stop.
  Load(doc, path);
  for (int t = 0; t < kTicks / 10; ++t) doc.Tick();
  doc.Clear();
  Check(doc.sequences().empty() && doc.pictures().empty() && doc.cues().empty());
  CurrentCanned::Release(&canned);
  Check(!std::filesystem::exists(Folder() + "/" + CKvmData::kSongFileName));
  return 0;
}
