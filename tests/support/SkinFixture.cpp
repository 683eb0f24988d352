/*
 * Draws the default pictures, encodes them into the entry list and keeps the unencoded values in
 * public members, so a test can compare them with what a reader returns. Later edits through
 * Truncate, SetRect or SetInts change the entry bytes alone; members such as picture and
 * buttonRects go on showing the defaults. Build and WriteTo pack the entries as they are at the
 * call, so edits come first. Editing an index that SetEntryCount has cut off throws
 * std::out_of_range.
 */
#include "tests/support/SkinFixture.h"

#include <cassert>

#include "platform/BmpFile.h"
#include "tools/authoring/StampImageWriter.h"

namespace {

constexpr int kPictureWidth = 48;  // 3 * 48 bytes a row: no row padding
constexpr int kPictureHeight = 36;
constexpr int kMaskWidth = 16;
constexpr int kMaskHeight = 12;
// Entries no reader looks at still carry something.
constexpr uint8_t kFillerByte = 0xEE;
// Four bytes make one whole integer, so Int gives 0xEEEEEEEE as a signed value for index 0 and 0
// for later ones.
constexpr size_t kFillerBytes = 4;

// Low byte first; going through unsigned keeps the bit pattern of negatives: -2 becomes FE FF FF
// FF.
void Append32(std::vector<uint8_t>* out, int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Pads with zero integers up to padTo but does not cut a longer list: 3 values with padTo 8 give
// 32 bytes, the last 20 of them zero.
std::vector<uint8_t> Ints(const std::vector<int32_t>& values, size_t padTo = 0) {
  std::vector<uint8_t> out;
  for (int32_t v : values) Append32(&out, v);
  for (size_t i = values.size(); i < padTo; ++i) Append32(&out, 0);
  return out;
}

std::vector<uint8_t> RectBytes(const Rect& r) {
  return Ints({r.left, r.top, r.right, r.bottom});
}

// Red runs from 40 to 228 across and green from 30 to 205 down, so before the special pixels are
// set no two pixels are equal. Blue is 0x60 throughout, which keeps the gradient apart from both
// greens, whose blue is 0.
Surface MakePicture() {
  Surface s = Surface::Create(kPictureWidth, kPictureHeight).take();
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const uint32_t r = static_cast<uint32_t>(40 + x * 4), g = static_cast<uint32_t>(30 + y * 5);
      s.RowFromTop(y)[x] = r << 16 | g << 8 | 0x60;
    }
  }
  // Pure green corners (the window's shape key) and a few near-green pixels
  // inside, one of them beside a pure green one.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      s.RowFromTop(y)[x] = SkinFixture::kPureGreen;
      s.RowFromTop(kPictureHeight - 1 - y)[kPictureWidth - 1 - x] = SkinFixture::kPureGreen;
    }
  }
  // Pairs are x, y from the top left. (3, 0) touches the green corner block; (47, 20) and (0, 35)
  // lie on the picture's edge.
  const int nearGreen[][2] = {{3, 0}, {20, 10}, {21, 10}, {47, 20}, {0, 35}};
  for (const auto& p : nearGreen) s.RowFromTop(p[1])[p[0]] = SkinFixture::kNearGreen;
  return s;
}

Surface MakeMask() {
  Surface s = Surface::Create(kMaskWidth, kMaskHeight).take();
  for (int y = 0; y < kMaskHeight; ++y) {
    for (int x = 0; x < kMaskWidth; ++x) {
      const bool corner = (x < 2 || x >= kMaskWidth - 2) && (y < 2 || y >= kMaskHeight - 2);
      s.RowFromTop(y)[x] = corner ? SkinFixture::kPureGreen : 0x00000000;
    }
  }
  return s;
}

}  // namespace

// Red tells the button, green the picture and blue the palette entry. Button 2, picture 1 is 7 x 4
// with the colours 0x213203, 0x213223 and 0x213243. The largest case, button 9 with picture 3,
// still keeps each part within its byte.
PalettedPicture SkinFixture::ButtonPicture(int button, int picture) {
  PalettedPicture p;
  p.width = 5 + button;
  p.height = 3 + picture;
  const int colours = 2 + picture;
  for (int i = 0; i < colours; ++i) {
    p.palette.push_back(static_cast<uint32_t>(0x10 * button + 1) << 16 |
                        static_cast<uint32_t>(0x30 * picture + 2) << 8 |
                        static_cast<uint32_t>(0x20 * i + 3));
  }
  // With 3 colours the rows start at index 0, 2, 1 and so on; with 2 colours the row term drops
  // out and the picture has vertical stripes.
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x)
      p.indices.push_back(static_cast<uint8_t>((x + 2 * y) % colours));
  }
  return p;
}

std::vector<uint8_t> SkinFixture::ButtonRecord(const PalettedPicture& picture, size_t surplus,
                                               uint8_t fill) {
  std::vector<uint8_t> record = StampImageWriter::Encode(picture);
  record.insert(record.end(), surplus, fill);
  return record;
}

SkinFixture::SkinFixture()
    : picture(MakePicture()),
      mask(MakeMask()),
      webLinkRect{30, 28, 46, 34},
      visRect{10, 10, 10 + kMaskWidth, 10 + kMaskHeight},
      volSliderRect{40, 4, 46, 26},
      posSliderRect{4, 28, 28, 32} {
  // Every entry starts as filler; those not set below keep it: 1, 3, 44 to 47, 58 and 66.
  entries.assign(kEntryCount, std::vector<uint8_t>(kFillerBytes, kFillerByte));
  entries[0] = WriteBmp24(picture);
  entries[2] = WriteBmp24(mask);
  for (int k = 0; k < kButtonCount; ++k) {
    for (int j = 0; j < kPicturesPerButton; ++j) {
      // Button 2, picture 1 gives i = 9 and so entry 13.
      const size_t i = static_cast<size_t>(kPicturesPerButton * k + j);
      buttons[i] = ButtonPicture(k, j);
      entries[static_cast<size_t>(kFirstButtonPicture) + i] = ButtonRecord(buttons[i]);
    }
    // Each rectangle is 3 wide with a gap of one column: button 0 spans 1 to 4, button 9 spans 37
    // to 40. Heights cycle through 4, 5 and 6.
    buttonRects[static_cast<size_t>(k)] = Rect{1 + 4 * k, 2, 4 + 4 * k, 6 + k % 3};
    SetRect(kFirstButtonRect + k, buttonRects[static_cast<size_t>(k)]);
  }
  SetRect(kWebLinkRect, webLinkRect);
  SetRect(kVisRect, visRect);
  SetRect(kVolSliderRect, volSliderRect);
  SetRect(kPosSliderRect, posSliderRect);
  // Settings entries are stored as eight integers; readers take the leading ones.
  entries[kDialogColours] = Ints({0x10, 0x20, 0x130, 0xF0, 0xE0, 0xD0}, kSettingsInts);
  entries[64] = Ints({1, 2, 3, 4, 5, 6}, kSettingsInts);
  // Values outside 0 to 255 are stored as they are, so a reader meets the negatives and the 300
  // unclamped.
  entries[kBarColours] = Ints({-1, 128, -4, 255, 300, -2}, kSettingsInts);
  entries[kScopeColour] = Ints({-3, 7, 200}, kSettingsInts);
  entries[kGhost] = Ints({10, 20, 30, 40, 50, 60, 6}, kSettingsInts);
  entries[kSmoke] = Ints({-1, -2, -3, -4, 5, 6, 9}, kSettingsInts);
  entries[kElectric] = Ints({70, 71, 72, 73, 74, 75}, kSettingsInts);
  entries[kAurora] = Ints({-2, 81, 82, 83, -1, 85}, kSettingsInts);
}

// Shortens but does not lengthen. Cutting to 0 bytes has the same effect as Omit.
void SkinFixture::Truncate(int index, size_t bytes) {
  std::vector<uint8_t>& entry = entries.at(static_cast<size_t>(index));
  if (entry.size() > bytes) entry.resize(bytes);
}

void SkinFixture::SetRect(int index, const Rect& rect) {
  entries.at(static_cast<size_t>(index)) = RectBytes(rect);
}

// Unlike the constructor's settings entries, nothing is padded: three values make a 12-byte entry.
void SkinFixture::SetInts(int index, const std::vector<int32_t>& values) {
  entries.at(static_cast<size_t>(index)) = Ints(values);
}

// The whole integer must be present: a 10-byte entry holds integers 0 and 1, and index 2 gives 0
// because it would need 12 bytes.
int32_t SkinFixture::Int(int index, size_t i) const {
  const std::vector<uint8_t>& entry = entries.at(static_cast<size_t>(index));
  if (entry.size() < 4 * (i + 1)) return 0;
  const uint8_t* p = entry.data() + 4 * i;
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

// An empty entry still takes its place in the package, so the entries after it keep their index.
std::vector<uint8_t> SkinFixture::Build() const {
  PackBuilder builder;
  for (const std::vector<uint8_t>& entry : entries) {
    if (entry.empty()) {
      builder.AddEmpty();
    } else {
      builder.Add(entry, storage);
    }
  }
  return builder.Build();
}

// Packs the entries the same way as Build; a change to one loop belongs in the other too.
std::string SkinFixture::WriteTo(const std::string& folder, const std::string& name) const {
  PackBuilder builder;
  for (const std::vector<uint8_t>& entry : entries) {
    if (entry.empty()) {
      builder.AddEmpty();
    } else {
      builder.Add(entry, storage);
    }
  }
  const std::string path = folder + "/" + name + ".kvs";
  // A fixture is made again on every run: no need to wait for the disk.
  return builder.WriteFile(path, AtomicFile::Durability::kRenameOnly) ? path : std::string();
}
