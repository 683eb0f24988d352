/*
 * Turns the bytes of a mix, a skin or a stamp package into readable text. Mix writes its sections
 * in a fixed order, and each section gets its entries through ReadEntry, which gives either the
 * bytes or NoContent's wording of why there are none. A failure becomes a line of the report and
 * does not end it, so a bad song entry still leaves the cues and pictures to be listed. Skin and
 * Stamp need only bytes, which lets the sections use them on entries already read from the mix.
 */
#include "tools/mixpack/PackDump.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "player/document/CKvmData.h"
#include "player/mix/CStampSeq.h"
#include "tools/authoring/MixLayout.h"
#include "tools/authoring/pictures/BackgroundPicture.h"
#include "tools/mixpack/SkinSource.h"
#include "tools/mixpack/WmaEncoder.h"

namespace {

// PackReadEntry's reason for an entry of unpacked size 0.
constexpr char kEmptyReason[] = "empty";
// Besides being printed, this is a signal: the stamp and picture listings compare an error with it
// to pass over unused slots in silence.
constexpr char kEmpty[] = "empty";

// The entry's bytes, or NoContent's text on why there are none.
// An entry above maxSize is refused as the player refuses it, unread.
Result<std::vector<uint8_t>> ReadEntry(PackFile* pack, int index, uint32_t maxSize = UINT32_MAX) {
  uint32_t size = 0;
  std::string error;
  EntryBuffer buffer(
      static_cast<uint8_t*>(PackReadEntryAtMost(pack, index, maxSize, &size, &error)));
  if (!buffer) return Fail(PackDump::NoContent(*pack, index, error));
  return std::vector<uint8_t>(buffer.get(), buffer.get() + size);
}

// One line in every case. When the bytes are there but cannot be probed, the size is still
// printed, which tells a bad song from a missing one.
void DumpSong(PackFile* pack, std::ostream& out) {
  Result<std::vector<uint8_t>> song = ReadEntry(pack, MixLayout::kSongEntry);
  if (!song) {
    out << "song: " << song.error() << "\n";
    return;
  }
  Result<SongInfo> info = WmaEncoder::ProbeBytes(song.value());
  if (!info) {
    out << "song: " << song->size() << " bytes, undecodable: " << info.error() << "\n";
    return;
  }
  char secs[32];
  std::snprintf(secs, sizeof secs, "%.1f", info->seconds());
  out << "song: " << song->size() << " bytes, " << info->codec << " in " << info->container << ", "
      << info->sampleRate << " Hz, " << info->channels << " channels, " << secs << " s"
      << (info->isWma() ? "" : "  (NOT Windows Media Audio: the converter will refuse it)") << "\n";
}

// No line break is added on success, so the text from PackDump::Skin has to end its own last line.
void DumpSkin(PackFile* pack, std::ostream& out) {
  Result<std::vector<uint8_t>> bytes = ReadEntry(pack, MixLayout::kSkinEntry);
  if (!bytes) {
    out << "skin: " << bytes.error() << "\n";
    return;
  }
  // The name is a literal, not built from kSkinEntry, so a change to that constant must be
  // repeated here.
  Result<std::string> skin = PackDump::Skin(bytes.value(), "entry 1");
  if (skin)
    out << "skin: " << bytes->size() << " bytes, " << skin.value();
  else
    out << "skin: not a skin package: " << skin.error() << "\n";
}

void DumpCues(PackFile* pack, std::ostream& out) {
  Result<std::vector<uint8_t>> table = ReadEntry(pack, MixLayout::kCueEntry);
  if (!table) {
    out << "cues: " << table.error() << " (the player runs only its two built-in cues)\n";
    return;
  }
  const std::vector<CueRecord> cues = CueScript::Decode(table->data(), table->size());
  out << "cues: " << cues.size()
      << (table->size() % CueScript::kRecordSize ? " (trailing partial record ignored)" : "")
      << "\n";
  for (const CueRecord& cue : cues) {
    out << "  " << PackDump::CueTime(cue) << CueScript::Describe(cue);
    // The ignored test comes first, so an ignored cue at tick 0 gets only that note. The unsigned
    // cast then lets through just ticks 0 and 1, reported as running at 2 and 3; a tick of -1
    // becomes 4294967295 and gets no note.
    if (cue.kind == CueScript::kIgnored)
      out << "   (ignored by the player)";
    else if (static_cast<uint32_t>(cue.tick) < 2)
      out << "   (runs at tick " << cue.tick + 2 << ")";
    out << "\n";
  }
}

// Stamps and pictures are numbered as the cues count them: the player skips an
// empty or unreadable entry (and a stamp package it cannot load), so every
// later one moves up.
void DumpStamps(PackFile* pack, std::ostream& out) {
  out << "stamps:\n";
  int number = 0;
  for (int i = 0; i < MixLayout::kStampSlots; ++i) {
    const int e = MixLayout::kFirstStampEntry + i;
    Result<std::vector<uint8_t>> stamp = ReadEntry(pack, e, CKvmData::kMaxStampPackageBytes);
    if (!stamp) {
      // Empty slots are normal and stay silent; an entry that is unreadable or above the size
      // limit is reported.
      if (stamp.error() != kEmpty)
        out << "  skipped (entry " << e << "): " << stamp.error() << "\n";
      continue;
    }
    std::string why;
    // Opened only to see whether it is a pack file at all; the temporary PackPtr is gone at the
    // end of the condition. Failing here ends the whole listing, while a pack that Stamp cannot
    // load costs just its own entry.
    if (!PackPtr(PackOpenMemory(stamp->data(), stamp->size(), &why))) {
      out << "  entry " << e << ": not a pack file: the player loads no stamps from here on\n";
      return;
    }
    // Stamp writes its text before its verdict is known, and the verdict decides the words in
    // front, so the text is held back here. Only a loaded stamp uses up a number: good,
    // unloadable, good gives 0, skipped, 1.
    std::ostringstream line;
    if (PackDump::Stamp(stamp.value(), line))
      out << "  stamp " << number++ << " (entry " << e << "): " << line.str();
    else
      out << "  skipped (entry " << e << "): " << line.str();
  }
}

void DumpPictures(PackFile* pack, std::ostream& out) {
  out << "pictures:\n";
  int number = 0;
  for (int i = 0; i < MixLayout::kPictureSlots; ++i) {
    const int e = MixLayout::kFirstPictureEntry + i;
    Result<std::vector<uint8_t>> bmp = ReadEntry(pack, e);
    if (!bmp) {
      if (bmp.error() != kEmpty) out << "  skipped (entry " << e << "): " << bmp.error() << "\n";
      continue;
    }
    // A picture that does not decode keeps its number: the player shows nothing for it.
    Result<Surface> picture = BackgroundPicture::Decode(bmp.value());
    // The number advances before the decode result is looked at. Good, undecodable, good prints 0,
    // 1, 2, whereas an empty slot in the middle would give 0 and 1.
    out << "  picture " << number++ << " (entry " << e << "): ";
    if (picture)
      out << picture->width() << " x " << picture->height() << ", 8-bit BMP of " << bmp->size()
          << " bytes\n";
    else
      out << bmp->size() << " bytes, undecodable: " << picture.error() << "\n";
  }
}

}  // namespace

void PackDump::Mix(PackFile* pack, std::ostream& out) {
  DumpSong(pack, out);
  DumpSkin(pack, out);
  DumpCues(pack, out);
  DumpStamps(pack, out);
  DumpPictures(pack, out);
}

// Answers two questions: ReadPackage settles whether the bytes are a skin package, PlayerLoads
// whether the player takes it. A refusal by the player is part of a successful result, so success
// here does not mean that the skin loads.
Result<std::string> PackDump::Skin(const std::vector<uint8_t>& bytes, const std::string& name) {
  Result<SkinSource> skin = SkinSource::ReadPackage(bytes, name);
  if (!skin) return Fail(skin.error());
  const Status loads = SkinSource::PlayerLoads(bytes);
  return (loads ? std::string("the player loads it") : "the player REFUSES it: " + loads.error()) +
         "\n" + skin->Describe();
}

bool PackDump::Stamp(const std::vector<uint8_t>& bytes, std::ostream& out) {
  CStampSeq seq;
  std::string why;
  if (!seq.LoadFromMemory(bytes.data(), bytes.size(), &why)) {
    out << "unreadable stamp package: " << why << "\n";
    return false;
  }
  out << seq.frameCount() << " frames, starts at frame " << seq.currentFrame << ", offset "
      << seq.xOffset << "," << seq.yOffset;
  if (!seq.images.empty()) {
    // The first frame is the yardstick for the size check. The palette figure is the largest of
    // any single frame, while the soft pixels are summed over all frames.
    const CStampImage& first = *seq.images.front();
    int maxColours = 0, soft = 0;
    bool same = true;
    for (const auto& im : seq.images) {
      same = same && im->width == first.width && im->height == first.height;
      maxColours = std::max(maxColours, im->paletteCount);
      for (int r = 0; r < im->height; ++r)
        for (int c = 0; c < im->width; ++c) {
          // The top byte is the alpha. 0x80FFFFFF has alpha 128 and counts as soft; 0 and 255 do
          // not.
          const uint32_t a = im->At(r, c) >> 24;
          soft += a > 0 && a < 255;
        }
    }
    out << ", " << first.width << " x " << first.height << (same ? "" : " (frame sizes differ)")
        << ", up to " << maxColours << " palette entries, " << soft << " soft-edge pixels";
  }
  out << "\n";
  return true;
}

std::string PackDump::CueTime(const CueRecord& cue) {
  // In 64 bits: any tick above about 71 million times the tick length overflows an int.
  const int64_t milliseconds = int64_t{cue.tick} * MixLayout::kTickMilliseconds;
  char when[48];
  // The widths are minimums: a longer number pushes the columns to the right but is not cut.
  std::snprintf(when, sizeof when, "%7d  %7.2f s  ", cue.tick, milliseconds / 1000.0);
  return when;
}

std::string PackDump::NoContent(const PackFile& pack, int index, const std::string& error) {
  // PackReadEntry's message reads "NAME: entry N: REASON".
  const std::string prefix = pack.name + ": entry " + std::to_string(index) + ": ";
  // For pack "a.mix" and index 3, "a.mix: entry 3: empty" leaves "empty". A message without that
  // exact beginning is kept whole.
  const std::string reason =
      error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
  // Only an exact match counts as empty. The reader's word and the dump's word are separate
  // constants, so the printed one can change without breaking this test.
  return reason == kEmptyReason ? kEmpty : "unreadable: " + reason;
}
