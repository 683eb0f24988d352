// CStampSeq: one stamp sequence (animated picture) loaded from a stamp
// package: its frames, the frame drawn next, and where the mix places it.
// Thread contract: user-interface thread only (loaded by the mix document,
// drawn and advanced by the canned visualization's DrawStamp, retired by Tick).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/mix/CStampImage.h"

struct PackFile;

class CStampSeq {
 public:
  // One frame-table record: frame, a word the player does not read, x offset,
  // y offset; four signed 32-bit little-endian integers.
  static constexpr size_t kFrameRecordSize = 16;
  static constexpr int kFrameTableEntry = 0;
  // Bounds the decoded pixels one sequence may hold (64 MiB), so a package of
  // many large, highly compressed frames cannot exhaust memory; frames past
  // the budget are not loaded.
  static constexpr size_t kMaxSequencePixels = size_t{1} << 24;
  // A frame costs at least this many pixels against the budgets, whatever its
  // size: an empty (0 x 0) frame still holds an image object and took a
  // directory record, so millions of them cannot pass as free.
  static constexpr size_t kMinFrameCost = 16;
  // The most frames one sequence loads (stored packages have 16): the entries
  // after it are not even read, however many a package declares.
  static constexpr int kMaxFrames = 1024;

  CStampSeq() = default;
  virtual ~CStampSeq() = default;

  // Reads the frame table (entry 0) and every frame from entry 1 on, stopping
  // at the first missing or empty entry; a frame that fails to decode is left
  // out and later frames still load. A frame of width or height 0 decodes as
  // an empty frame and keeps its place, so the frames after it keep their
  // ticks. At most kMaxFrames entries are read, and frames stop at the pixel
  // budget, each frame costing at least kMinFrameCost. False (and nothing
  // changed) when entry 0 is missing or shorter than one record. Replaces any
  // frames held before; `error` (when given) then says what was cut off, if
  // anything was.
  bool LoadFromPack(PackFile* pack, std::string* error = nullptr);
  // Same, for a stamp package held in memory (as a mix stores it).
  bool LoadFromMemory(const uint8_t* data, size_t size, std::string* error = nullptr);

  // currentFrame := 0.
  void Rewind() { currentFrame = 0; }
  // Frees every frame and empties the list.
  void FreeImages() { images.clear(); }

  int frameCount() const { return static_cast<int>(images.size()); }
  // What the frames cost against a pixel budget: each its pixels, but at
  // least kMinFrameCost.
  size_t Cost() const;
  static size_t CostOf(const CStampImage& image);
  // True once every frame has been shown: nothing is drawn and Tick retires it.
  bool Finished() const { return currentFrame < 0 || currentFrame >= frameCount(); }
  // The frame drawn next, or null when finished.
  const CStampImage* CurrentImage() const {
    return Finished() ? nullptr : images[static_cast<size_t>(currentFrame)].get();
  }
  // The step after drawing the current frame: when its advance toggle is 1 the
  // sequence moves to the next frame and the toggle becomes 0, otherwise the
  // toggle becomes 1 and the frame stays. Nothing happens once finished.
  void Advance();

  // Frames in order, owned.
  std::vector<std::unique_ptr<CStampImage>> images;
  // Index into images of the frame drawn next. Loading sets it to the first
  // frame-table record's frame (a negative value is taken as 0).
  int currentFrame = 0;
  // Position given by the cue that started the sequence: visualization pixels,
  // x from the left edge, y upward from the bottom edge. Written by Tick.
  int x = 0;
  int y = 0;
  // From the first frame-table record; added to x and y for every frame.
  int xOffset = 0;
  int yOffset = 0;
};
