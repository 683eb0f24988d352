/*
 * Draws the dialog buttons, the warning picture and the icon in code and saves each as a BMP.
 * ResourceArt::Write runs the whole set: it makes a canvas of the final pixel size, hands it to a
 * drawing function and passes the result to a saver. Buttons go through SaveKeyed, which reserves
 * a palette entry for the key colour; the warning has no transparent part and goes through Save;
 * the icon gets its green in Write itself. Each path ends in SaveWithPreview, which reads
 * writePreviews, so that flag has to be set before Write is called.
 */
#include "tools/artgen/ResourceArt.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/BmpFile.h"
#include "platform/image/ImageFile.h"
#include "tools/artgen/ArtCanvas.h"
#include "tools/artgen/ArtFile.h"
#include "tools/artgen/SkinArt.h"
#include "tools/authoring/pictures/BackgroundPicture.h"
#include "tools/authoring/pictures/PaletteQuantizer.h"

namespace fs = std::filesystem;

bool ResourceArt::writePreviews = false;

namespace {

// The dialogs' face colour behind the pictures.
const Rgba kFace = Hex(0xD4D8E0);

enum class State { Up, Down, Focus, Disabled };
// Write reads kStates and kSuffixes with the same index, so their order must agree: index 1 draws
// State::Down and saves EXITD.bmp.
const State kStates[4] = {State::Up, State::Down, State::Focus, State::Disabled};
const char* const kSuffixes[4] = {"U", "D", "F", "X"};
// Not part of a picture button: the dialogs show their face there.
constexpr uint32_t kKey = 0x0000FF00u;

// Packs a colour as 0x00RRGGBB and drops alpha. Clamping comes first because a channel above 1
// would spill into its neighbour's bits.
uint32_t HexValue(const Rgba& c) {
  auto ch = [](float v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  return ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

// The picture as NAME.bmp, and NAME.png when previews are asked for.
Status SaveWithPreview(const Surface& s, const std::vector<uint8_t>& bmp, const fs::path& dir,
                       const std::string& name) {
  // The preview is made from the surface, not from these bytes, so for a button it shows the
  // colours before they were reduced to a palette.
  TB_TRY(AtomicFile::WriteWhole((dir / (name + ".bmp")).string(), bmp, {kArtFile}));
  if (!ResourceArt::writePreviews) return Ok();
  return ImageFile::SavePng(s, (dir / (name + ".png")).string(), true, kArtFile);
}

Status Save(const ArtCanvas& c, const fs::path& dir, const std::string& name) {
  const Surface s = c.ToSurface(true);
  Result<std::vector<uint8_t>> bmp = BackgroundPicture::Encode(s);
  if (!bmp) return Fail(name + ": " + bmp.error());
  return SaveWithPreview(s, bmp.value(), dir, name);
}

// A picture button's picture: transparent pixels become the key colour,
// which the dialogs leave out when they draw it (their own face shows there);
// the edges are mixed with a face-like grey. 256 colours, the last of them
// the key exactly (a quantizer would move it).
Status SaveKeyed(const ArtCanvas& c, const fs::path& dir, const std::string& name) {
  Surface s = c.ToSurface(false);
  std::vector<bool> keyed(s.pixelCount(), false);
  for (size_t i = 0; i < s.pixelCount(); ++i) {
    const uint32_t v = s.data()[i];
    // Half coverage decides, since a keyed pixel is either there or not: alpha 127 gives 0.498 and
    // becomes the key, 128 gives 0.502 and stays.
    const float a = static_cast<float>(v >> 24) / 255.0f;
    if (a < 0.5f) {
      keyed[i] = true;
      s.data()[i] = kKey;
      continue;
    }
    // Mixes one channel over the face and shifts it back into place. A zero channel at alpha 128
    // over the face's red, 212, gives 212 * 127 / 255 = 105.6, stored as 106.
    auto over = [&](int shift, float face) {
      const float ch = static_cast<float>((v >> shift) & 0xFF) / 255.0f;
      return static_cast<uint32_t>(std::lround((ch * a + face * (1 - a)) * 255)) << shift;
    };
    uint32_t out = over(16, kFace.r) | over(8, kFace.g) | over(0, kFace.b);
    if (out == kKey) out = 0x0000FE00u;
    s.data()[i] = out;
  }
  // The quantizer gets a copy in which keyed pixels carry the face colour; left green, they would
  // take up a palette entry. s keeps its key pixels for the preview.
  Surface opaque = s;
  for (size_t i = 0; i < s.pixelCount(); ++i)
    if (keyed[i]) opaque.data()[i] = 0x00FFFFFFu & HexValue(kFace);
  // Asking for 255 colours leaves index 255 free. The palette is then padded to 256 entries, so
  // the key can be written there even when fewer colours came back.
  Result<PalettedPicture> p = PaletteQuantizer::QuantizeOpaque(opaque, 255, 0);
  if (!p) return Fail(name + ": " + p.error());
  p->palette.resize(256, 0);
  p->palette[255] = kKey;
  for (size_t i = 0; i < s.pixelCount(); ++i)
    if (keyed[i]) p->indices[i] = 255;
  const std::vector<uint8_t> bmp = WriteBmp8(p->width, p->height, p->palette, p->indices);
  if (bmp.empty()) return Fail(name + ": the picture does not fit an 8-bit BMP");
  return SaveWithPreview(s, bmp, dir, name);
}

// Paints from back to front: seat, cap, gloss, focus ring, symbol, word. dy is 1 only for Down and
// moves cap, symbol and word together. The symbol's coordinates are fixed for the 34 x 33 canvas
// made in Write.
void PushButton(ArtCanvas& c, TextPainter& text, const std::string& label, State st) {
  using namespace Shape;
  const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
  Rgba top = Hex(0xF4F6FA), bottom = Hex(0xAEB7C6), ink = Hex(0x1A2130);
  float dy = 0;
  if (st == State::Down) top = Hex(0x8E98A8), bottom = Hex(0xC8CFDA), dy = 1;
  if (st == State::Focus) top = Hex(0xFFF6DF), bottom = Hex(0xE3B565), ink = Hex(0x2A1A00);
  if (st == State::Disabled) top = Hex(0xD0D3D8), bottom = Hex(0xB9BDC4), ink = Hex(0x8C9098);
  c.Draw(RoundRect(0.5f, 0.5f, w - 0.5f, h - 0.5f, 6), Hex(0x3A4250));
  const Sdf cap = RoundRect(2, 2 + dy, w - 2, h - 2 + dy * 0.5f, 5);
  c.Draw(cap, Fill::Vertical(2, h - 2, top, bottom));
  if (st != State::Down)
    c.Draw(Intersect(cap, RoundRect(0, 0, w, h * 0.5f, 0)), Rgba{1, 1, 1, 0.3f});
  if (st == State::Focus)
    c.Draw(Ring(RoundRect(2.5f, 2.5f, w - 2.5f, h - 2.5f, 4.5f), 0.8f), Hex(0xB07A22));
  // A symbol over the word: a door arrow for EXIT, a circular arrow for RESET.
  if (label == "EXIT") {
    c.Draw(Segment(10, 12 + dy, 22, 12 + dy, 1.3f), ink);
    c.Draw(Polygon({21, 8 + dy, 26, 12 + dy, 21, 16 + dy}), ink);
    c.Draw(Ring(RoundRect(7, 6 + dy, 15, 18 + dy, 1), 0.8f), ink);
  } else {
    // The polygon covers the ring except for a wedge opening upward from its centre, which leaves
    // a gap at the top; the arrow head drawn next sits in that gap.
    c.Draw(Intersect(Ring(Circle(17, 12 + dy, 5.5f), 1.2f),
                     Shape::Polygon({17, 12 + dy, 40, 0, 40, 40, -10, 40, -10, 0, 12, 0})),
           ink);
    c.Draw(Polygon({19, 3 + dy, 24, 6.5f + dy, 19, 9 + dy}), ink);
  }
  text.DrawCentred(c, label, TextPainter::Face::Bold, 8, 0, 19 + dy, w, 29 + dy, ink);
}

void RoundButton(ArtCanvas& c, bool yes, State st) {
  using namespace Shape;
  // The pixel left around the disc makes room for the pressed shift: at 23 x 22, cy is 11 and r is
  // 10, so the pressed disc ends at 11 + 0.8 + 10 = 21.8 of 22 rows.
  const float cx = c.width() / 2.0f, cy = c.height() / 2.0f, r = std::min(cx, cy) - 1;
  Rgba ring = yes ? Hex(0x2E8B4A) : Hex(0xB8322E);
  Rgba fill = yes ? Hex(0xDFF5E5) : Hex(0xF8E0DE);
  float dy = 0;
  if (st == State::Down) fill = Darker(fill, 0.2f), dy = 0.8f;
  if (st == State::Focus) fill = Hex(0xFFF3D0);
  if (st == State::Disabled) ring = Hex(0x9A9EA6), fill = Hex(0xD8DAE0);
  c.Draw(Circle(cx, cy + dy, r), ring);
  c.Draw(Circle(cx, cy + dy, r - 2), Fill::Vertical(cy - r, cy + r, Lighter(fill, 0.5f), fill));
  if (st == State::Focus) c.Draw(Ring(Circle(cx, cy + dy, r - 2.5f), 0.6f), Hex(0xB07A22));
  if (yes) {
    c.Draw(Segment(cx - 5, cy + 0.5f + dy, cx - 1.5f, cy + 4 + dy, 1.5f), ring);
    c.Draw(Segment(cx - 1.5f, cy + 4 + dy, cx + 5.5f, cy - 4 + dy, 1.5f), ring);
  } else {
    c.Draw(Segment(cx - 4.5f, cy - 4.5f + dy, cx + 4.5f, cy + 4.5f + dy, 1.5f), ring);
    c.Draw(Segment(cx - 4.5f, cy + 4.5f + dy, cx + 4.5f, cy - 4.5f + dy, 1.5f), ring);
  }
}

// Where the warning dialog puts its accept and decline buttons over the
// picture (template 227: the buttons at 272,132 and 300,132 dialog units,
// the picture at 4,4 inside its 2-pixel sunken edge), in the picture's pixels.
constexpr float kButtonsLeft = 272 * 6 / 4 - (4 * 6 / 4 + 2);  // the accept button's left
// These divisions are in whole numbers and drop the fraction: 132 * 13 / 8 = 214 and 4 * 13 / 8 =
// 6, so the top is 214 - 8 = 206, the bottom 228 and the middle 217. The left is 408 - 8 = 400.
constexpr float kButtonsTop = 132 * 13 / 8 - (4 * 13 / 8 + 2);
constexpr float kButtonsBottom = kButtonsTop + 22;  // the pictures are 22 high
constexpr float kButtonsMiddle = (kButtonsTop + kButtonsBottom) / 2;

// Words laid into lines no wider than `width(y)` at each baseline y.
std::vector<std::string> WrapWords(TextPainter& text, const std::string& words, int size,
                                   float firstBaseline, float lineStep,
                                   const std::function<float(float)>& width) {
  // A word joins the line while the result fits the width at that line's own baseline, which
  // follows from the number of lines already finished. An empty line takes its first word
  // unmeasured, so a word that is too wide is not split but gets a line to itself. Empty text
  // gives no lines.
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < words.size()) {
    size_t end = words.find(' ', at);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(at, end - at);
    at = end + 1;
    const std::string longer = line.empty() ? word : line + " " + word;
    const float y = firstBaseline + lineStep * static_cast<float>(lines.size());
    if (!line.empty() && text.Measure(longer, TextPainter::Face::Regular, size) > width(y)) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The layout runs backwards from the buttons: their left edge fixes where "Continue?" ends, its
// measured width fixes where it starts, and that start limits the body text beside it.
void Warning(ArtCanvas& c, TextPainter& text) {
  using namespace Shape;
  const float W = static_cast<float>(c.width());
  // Reaches one pixel past the canvas on every side, so the shape's own edge falls outside and the
  // border pixels are fully covered.
  c.Draw(RoundRect(-1, -1, W + 1, c.height() + 1.0f, 0),
         Fill::Vertical(0, static_cast<float>(c.height()), Hex(0xF4F5F8), Hex(0xD9DDE5)));
  // The sign: an exclamation mark in a rounded triangle.
  const float cx = W / 2;
  const Sdf tri = Offset(Polygon({cx, 12, cx + 40, 82, cx - 40, 82}), 3);
  c.Draw(Offset(tri, 2.5f), Hex(0x5A3A00));
  c.Draw(tri, Fill::Vertical(10, 86, Hex(0xFFE27A), Hex(0xF0A81C)));
  c.Draw(Segment(cx, 36, cx, 60, 4.2f), Hex(0x2A1A00));
  c.Draw(Circle(cx, 71, 4.4f), Hex(0x2A1A00));
  // The panel with the text.
  const float pl = 18, pt = 98, pr = W - 18, pb = 258;
  c.Draw(RoundRect(pl, pt, pr, pb, 8), Hex(0x59627A));
  c.Draw(RoundRect(pl + 2, pt + 2, pr - 2, pb - 2, 6.5f), Hex(0xFFFFFF));
  c.Draw(Ring(RoundRect(pl + 6, pt + 6, pr - 6, pb - 6, 4), 0.5f), Hex(0xB5BCCB));
  const Rgba ink = Hex(0x1C2433);
  text.DrawCentred(c, "You are about to go online", TextPainter::Face::Bold, 16, pl, pt + 12, pr,
                   pt + 32, Hex(0x8A3B12));
  // "Continue?" left of the buttons, its capitals centred on their middle.
  const int askSize = 13;
  const float askRight = kButtonsLeft - 8;
  const float askLeft = askRight - text.Measure("Continue?", TextPainter::Face::Bold, askSize);
  text.Draw(c, "Continue?", TextPainter::Face::Bold, askSize, askLeft,
            std::round(kButtonsMiddle + askSize * 0.36f), Hex(0x3A4250));
  // The text wraps inside the panel, and beside the buttons' row it keeps
  // clear of "Continue?".
  const std::string words =
      "An online connection is about to be made. It can lead you to other web sites. The maker "
      "of this player is not responsible for the content of those sites. Please use the "
      "Internet responsibly and in an age-appropriate way. Parental supervision is advised.";
  const float left = pl + 16, right = pr - 16;
  const int size = 13;
  const float step = 17, first = pt + 52;
  auto width = [&](float baseline) {
    // True for baselines from 198 to 245, given button rows 206 to 228. Lines fall at 150, 167,
    // 184, 201, 218, 235 and 252, so the fourth to sixth are shortened and a seventh has the full
    // width again.
    const bool besideButtons =
        baseline + 4 >= kButtonsTop - 4 && baseline - size <= kButtonsBottom + 4;
    return (besideButtons ? askLeft - 12 : right) - left;
  };
  // Seven baselines, the last at 252, lie above the panel's bottom at 258; changed words or sizes
  // must still wrap into those.
  const std::vector<std::string> lines = WrapWords(text, words, size, first, step, width);
  for (size_t i = 0; i < lines.size(); ++i)
    text.Draw(c, lines[i], TextPainter::Face::Regular, size, left,
              first + step * static_cast<float>(i), ink);
}

void Icon(ArtCanvas& c) {
  using namespace Shape;
  const Sdf body = RoundRect(4, 8, 60, 58, 14);
  c.Draw(body, Hex(0x0E121C));
  c.Draw(Offset(body, -2), Fill::Vertical(8, 58, Hex(0x4A5B80), Hex(0x1F2638)));
  c.Draw(RoundRect(10, 14, 54, 40, 6), Hex(0x05070A));
  // Bars rise 4 to 20 pixels from y = 37, so their tops stay at 17 or below, inside the display
  // that starts at 14. The last one ends at 18.5 + 5 * 6.5 = 51, short of the edge at 54.
  for (int i = 0; i < 6; ++i) {
    const float h = 4 + 16 * std::fabs(std::sin(i * 1.1f + 0.4f));
    c.Draw(RoundRect(14 + i * 6.5f, 37 - h, 18.5f + i * 6.5f, 37, 1),
           Mix(Hex(0x5FE08A), Hex(0xF2C94C), i / 5.0f));
  }
  SkinArt::DrawNote(c, 26, 51, 14, Hex(0xF2C46A));
  c.Draw(Circle(46, 48, 5), Hex(0xDDE5F0));
}

}  // namespace

Status ResourceArt::Write(TextPainter& text, const std::string& dirName) {
  const fs::path dir(dirName);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Fail(dirName + ": " + ec.message());
  for (int s = 0; s < 4; ++s) {
    for (const char* label : {"EXIT", "RESET"}) {
      ArtCanvas c(34, 33);
      PushButton(c, text, label, kStates[s]);
      TB_TRY(SaveKeyed(c, dir, std::string(label) + kSuffixes[s]));
    }
    for (bool yes : {true, false}) {
      ArtCanvas c(23, 22);
      RoundButton(c, yes, kStates[s]);
      TB_TRY(SaveKeyed(c, dir, std::string(yes ? "WEBYES" : "WEBNO") + kSuffixes[s]));
    }
  }
  ArtCanvas warning(526, 268, kFace);
  Warning(warning, text);
  TB_TRY(Save(warning, dir, "226"));
  ArtCanvas icon(64, 64);
  Icon(icon);
  Surface s = icon.ToSurface(false);
  // Unlike in SaveKeyed, edge pixels are not mixed with the dialog face: alpha 127 turns green,
  // while 128 keeps its own colour and loses only the alpha byte.
  for (size_t i = 0; i < s.pixelCount(); ++i) {
    const uint32_t v = s.data()[i];
    s.data()[i] = (v >> 24) < 128 ? 0x0000FF00u : (v & 0x00FFFFFFu);
  }
  return SaveWithPreview(s, WriteBmp24(s), dir, "icon");
}
