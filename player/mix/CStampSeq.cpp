/*
 * Turns a stamp package into a list of decoded frames and steps through them as they are drawn.
 * Loading takes the start frame and offsets from entry 0, decodes the entries after it into a
 * local list and installs that last, so a refused package leaves the old frames in place. Advance
 * then moves currentFrame with the help of a toggle kept in each image.
 */
#include "player/mix/CStampSeq.h"

#include <algorithm>

#include "platform/ByteCursor.h"
#include "player/mix/PackFile.h"

namespace {

constexpr size_t kRecordFrameAt = 0;
constexpr size_t kRecordXOffsetAt = 8;
constexpr size_t kRecordYOffsetAt = 12;

}  // namespace

bool CStampSeq::LoadFromPack(PackFile* pack, std::string* error) {
  if (!pack) {
    if (error) *error = "stamp package: not open";
    return false;
  }
  uint32_t tableSize = 0;
  EntryBuffer table(
      static_cast<uint8_t*>(PackReadEntry(pack, kFrameTableEntry, &tableSize, error)));
  if (!table) return false;
  ByteCursor record(table.get(), tableSize);
  // Only the first record is read; its offsets hold for every frame.
  const int32_t startFrame = record.I32At(kRecordFrameAt);
  const int32_t firstXOffset = record.I32At(kRecordXOffsetAt);
  const int32_t firstYOffset = record.I32At(kRecordYOffsetAt);
  if (!record.Has(0, kFrameRecordSize) || record.failed()) {
    if (error) *error = pack->name + ": frame table shorter than one record";
    return false;
  }
  table.reset();

  std::vector<std::unique_ptr<CStampImage>> frames;
  size_t pixelBudget = kMaxSequencePixels;
  // Dropped frames count too: a package of millions of broken frames must not
  // cost millions of reads.
  const int last = std::min(pack->entryCount - 1, kMaxFrames);
  // Declared outside the loop because its final value tells a full run from a break. With 2000
  // entries last is 1024 and i ends at 1025, so the cut is reported; with 1025 entries last is
  // also 1024, but nothing follows it.
  int i = 1;
  for (; i <= last; ++i) {
    uint32_t size = 0;
    EntryBuffer entry(static_cast<uint8_t*>(PackReadEntry(pack, i, &size)));
    if (!entry) break;
    auto image = std::make_unique<CStampImage>();
    if (!image->Decode(entry.get(), size)) continue;  // a dropped frame shortens the sequence
    const size_t cost = CostOf(*image);
    if (cost > pixelBudget) break;
    pixelBudget -= cost;
    frames.push_back(std::move(image));
  }
  if (i > last && last < pack->entryCount - 1 && error) {
    *error = pack->name + ": " + std::to_string(pack->entryCount - 1) +
             " frames declared; the first " + std::to_string(kMaxFrames) + " are read";
  }

  images = std::move(frames);
  // A negative start would index before the first frame; start at the first instead.
  currentFrame = startFrame < 0 ? 0 : startFrame;
  xOffset = firstXOffset;
  yOffset = firstYOffset;
  return true;
}

size_t CStampSeq::CostOf(const CStampImage& image) {
  // The padding columns count: a 5 x 3 frame has stride 8 and costs 24, while a 3 x 3 one holds 12
  // pixels and is charged 16.
  return std::max(image.pixels.size(), kMinFrameCost);
}

size_t CStampSeq::Cost() const {
  size_t cost = 0;
  for (const auto& image : images) cost += CostOf(*image);
  return cost;
}

bool CStampSeq::LoadFromMemory(const uint8_t* data, size_t size, std::string* error) {
  PackPtr pack(PackOpenMemory(data, size, error));
  return pack && LoadFromPack(pack.get(), error);
}

void CStampSeq::Advance() {
  if (Finished()) return;
  CStampImage& image = *images[static_cast<size_t>(currentFrame)];
  // Rewind leaves the toggles alone, so a frame already shown once starts at 0: one call sets it
  // to 1 and the next moves on.
  if (image.advanceToggle == 1) {
    ++currentFrame;
    image.advanceToggle = 0;
  } else {
    image.advanceToggle = 1;
  }
}
