// SkinFixture: builds skin packages by code for tests. The default is a small,
// complete, valid skin: all 72 entries, a 48 x 36 skin picture with some
// (0, 254, 0) and some pure green pixels, a 16 x 12 visualization mask, 40
// distinct button picture records, rectangles, colours and ramp codes. Any
// entry can be replaced, truncated or left empty, and the entry count cut.
// Thread contract: a plain value; no shared state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Region.h"
#include "platform/Surface.h"
#include "tools/authoring/PackBuilder.h"
#include "tools/authoring/PalettedPicture.h"

class SkinFixture {
 public:
  static constexpr int kEntryCount = 72;
  static constexpr int kButtonCount = 10;
  static constexpr int kPicturesPerButton = 4;
  static constexpr int kFirstButtonPicture = 4;
  static constexpr int kFirstButtonRect = 48;
  static constexpr int kWebLinkRect = 59;
  static constexpr int kVisRect = 60;
  static constexpr int kVolSliderRect = 61;
  static constexpr int kPosSliderRect = 62;
  static constexpr int kDialogColours = 63;
  static constexpr int kBarColours = 65;
  static constexpr int kScopeColour = 67;
  static constexpr int kGhost = 68;
  static constexpr int kSmoke = 69;
  static constexpr int kElectric = 70;
  static constexpr int kAurora = 71;
  // The settings entries are stored as this many integers.
  static constexpr size_t kSettingsInts = 8;
  // The two colours skin pictures treat specially, as 0x00RRGGBB.
  static constexpr uint32_t kNearGreen = 0x0000FE00;  // blue 0, green 254, red 0
  static constexpr uint32_t kPureGreen = 0x0000FF00;

  SkinFixture();

  // The default skin's content, for comparison (the entries are built from it).
  Surface picture;  // entry 0 before encoding
  Surface mask;     // entry 2 before encoding
  std::array<PalettedPicture, kButtonCount * kPicturesPerButton> buttons;  // entries 4 ... 43
  std::array<Rect, kButtonCount> buttonRects;
  Rect webLinkRect;
  Rect visRect;
  Rect volSliderRect;
  Rect posSliderRect;

  // The entries as they will be written; an empty one becomes an entry with no
  // content (unpacked size 0), which readers cannot read.
  std::vector<std::vector<uint8_t>> entries;
  PackBuilder::Storage storage = PackBuilder::Storage::Smallest;

  void Omit(int index) { entries.at(static_cast<size_t>(index)).clear(); }
  void Truncate(int index, size_t bytes);
  void SetRect(int index, const Rect& rect);
  // Exactly these little-endian 32-bit integers.
  void SetInts(int index, const std::vector<int32_t>& values);
  // The i-th integer of an entry (0 past its end).
  int32_t Int(int index, size_t i) const;
  // Fewer entries: the package ends after `count` entries.
  void SetEntryCount(int count) { entries.resize(static_cast<size_t>(count)); }

  std::vector<uint8_t> Build() const;
  // Writes folder/name.kvs and returns its path; empty when it could not.
  std::string WriteTo(const std::string& folder, const std::string& name) const;

  // One button picture record of the picture, with `surplus` extra bytes of
  // value `fill` after its rows.
  static std::vector<uint8_t> ButtonRecord(const PalettedPicture& picture, size_t surplus = 0,
                                           uint8_t fill = 0);
  // A distinct small picture: width 5 + button (5 ... 14), height 3 + picture,
  // 2 + picture palette colours.
  static PalettedPicture ButtonPicture(int button, int picture);
};
