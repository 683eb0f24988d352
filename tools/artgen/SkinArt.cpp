/*
 * Turns a SkinDesign into a skin folder: the window picture, a mask for the visualization, a
 * picture of each button in each state, and a text manifest with the boxes and colour lines.
 * Marzet and Sundown only fill in designs; Write does the drawing, in the order body, well,
 * ornaments, buttons. PlaceLabel serves both LabelsFit and DrawButton, so the check before saving
 * measures the layout that is drawn. Flatten then turns the finished canvases into opaque pixels,
 * with pure green for what lies outside the window.
 */
#include "tools/artgen/SkinArt.h"

#include <cmath>
#include <filesystem>

#include "platform/image/ImageFile.h"
#include "tools/artgen/ArtFile.h"
#include "tools/authoring/MixLayout.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kOutside = 0x0000FF00u;  // pure green: not part of the window
// The index into this list is the button number k used throughout: d.buttons,
// SkinLayout::kButtonNames and the cases of DrawIcon follow the same order. It is not the order on
// screen; Sundown has EQ above VIS above OPT.
const char* const kLabels[10] = {"OPEN", "STOP", "PAUSE", "PLAY", "EXIT",
                                 "MIN",  "OPT",  "EQ",    "VIS",  "MUTE"};

enum class State { Normal, Hover, Pressed, Disabled };

// Small icons beside the labels, so the buttons read at a glance.
void DrawIcon(ArtCanvas& c, int k, float x, float cy, float s, const Rgba& col) {
  using namespace Shape;
  // x is the icon's left edge, cy its vertical middle and s its side. Buttons from 4 on have no
  // icon, which PlaceLabel's test k <= 3 must match, or it would reserve space for nothing.
  switch (k) {
    case 0:  // OPEN: eject triangle over a bar
      c.Draw(Polygon({x, cy + s * 0.1f, x + s, cy + s * 0.1f, x + s / 2, cy - s * 0.5f}), col);
      c.Draw(RoundRect(x, cy + s * 0.3f, x + s, cy + s * 0.5f, 0.5f), col);
      break;
    case 1:  // STOP: square
      c.Draw(RoundRect(x, cy - s / 2, x + s, cy + s / 2, 1), col);
      break;
    case 2:  // PAUSE: two bars
      c.Draw(RoundRect(x, cy - s / 2, x + s * 0.36f, cy + s / 2, 0.5f), col);
      c.Draw(RoundRect(x + s * 0.64f, cy - s / 2, x + s, cy + s / 2, 0.5f), col);
      break;
    case 3:  // PLAY: triangle
      c.Draw(Polygon({x, cy - s / 2, x + s, cy, x, cy + s / 2}), col);
      break;
    default:
      break;
  }
}

// Where a button's label (and icon) go, in the button's own pixels.
struct LabelPlace {
  int size = 0;  // the label's pixel size
  bool icon = false;
  float left = 0, right = 0;  // the label and icon together
  float top = 0, bottom = 0;  // the taller of the two
};

constexpr float kIconSize = 6.5f;
constexpr float kIconGap = 4;

// Centres the icon and word as one group, starting on a whole pixel. For a 56 x 28 PAUSE button
// whose word measured 37, the total is 37 + 6.5 + 4 = 47.5, left is floor(4.25) = 4 and right is
// 51.5. Buttons narrower than 46 go without the icon.
LabelPlace PlaceLabel(const SkinDesign::Box& b, TextPainter& text, int k) {
  const float w = static_cast<float>(b.right - b.left), h = static_cast<float>(b.bottom - b.top);
  LabelPlace p;
  p.size = h >= 24 ? 10 : 9;
  p.icon = k <= 3 && w >= 46;
  const int tw = text.Measure(kLabels[k], TextPainter::Face::Bold, p.size);
  const float total = tw + (p.icon ? kIconSize + kIconGap : 0);
  p.left = std::floor((w - total) / 2);
  p.right = p.left + total;
  // Capitals reach about 0.72 of the pixel size above the baseline; the icon
  // is as high as it is wide, centred.
  const float cy = h / 2;
  const float baseline = std::floor(cy + p.size * 0.36f) + 1;  // with the shadow line
  // Without an icon, h and 0 are stand-by values that cannot win the min and max. At height 28 and
  // size 10 the baseline is floor(17.6) + 1 = 18, so with an icon top is min(9.8, 10.75) = 9.8 and
  // bottom is max(18, 17.25) = 18.
  p.top = std::min(baseline - 1 - p.size * 0.72f, p.icon ? cy - kIconSize / 2 : h);
  p.bottom = std::max(baseline, p.icon ? cy + kIconSize / 2 : 0.0f);
  return p;
}

// ox and oy say where the button's corner lies on the canvas: its window position when drawing the
// whole face, 0,0 when drawing on a cropped picture. From the box only the size is used, so both
// uses give the same button.
void DrawButton(ArtCanvas& c, const SkinDesign& d, TextPainter& text, int k, State st, float ox,
                float oy) {
  using namespace Shape;
  const SkinDesign::Box& b = d.buttons[k];
  const float l = ox, t = oy, r = ox + (b.right - b.left), bt = oy + (b.bottom - b.top);
  const float h = bt - t;
  // Below 16 pixels of height the radius becomes half the height, giving fully round ends instead
  // of arcs that overlap.
  const float radius = std::min(h / 2.0f, 8.0f);
  Rgba top = d.buttonTop, bottom = d.buttonBottom, label = d.label;
  float dy = 0;
  switch (st) {
    case State::Normal:
      break;
    case State::Hover:
      top = d.hoverTop, bottom = d.hoverBottom, label = d.hoverLabel;
      break;
    case State::Pressed:
      top = d.pressedTop, bottom = d.pressedBottom, label = d.pressedLabel, dy = 1;
      break;
    case State::Disabled:
      top = Mix(Grey(d.buttonTop), d.bodyTop, 0.45f);
      bottom = Mix(Grey(d.buttonBottom), d.bodyBottom, 0.45f);
      // top already holds the greyed cap colour here, so the label fades towards the cap it is
      // drawn on; setting it before top would fade it towards the normal colour.
      label = Mix(Grey(d.label), top, 0.6f);
      break;
  }
  // Seat: a dark recess the cap sits in.
  c.Draw(RoundRect(l + 0.5f, t + 0.5f, r - 0.5f, bt - 0.5f, radius), Darker(d.rim, 0.2f));
  // Goes between seat and cap: the cap drawn next covers the inner part of the ring, leaving a
  // glow around it.
  if (st == State::Hover)
    c.Draw(Ring(RoundRect(l + 1.5f, t + 1.5f, r - 1.5f, bt - 1.5f, radius - 1), 1.0f), d.glow);
  // When pressed, the top moves a full pixel and the bottom half of one: at height 28 the cap runs
  // from 2 to 26 normally and from 3 to 26.5 pressed, still inside the seat.
  const Sdf cap = RoundRect(l + 2, t + 2 + dy, r - 2, bt - 2 + dy * 0.5f, radius - 1.5f);
  c.Draw(cap, Fill::Vertical(t + 2, bt - 2, top, bottom));
  if (st != State::Pressed) {
    // A gloss on the upper half and a light rim along the top edge.
    c.Draw(Intersect(cap, RoundRect(l, t, r, t + h * 0.5f, 0.5f)),
           Rgba{1, 1, 1, st == State::Disabled ? 0.06f : 0.22f});
  } else {
    c.Draw(Intersect(cap, RoundRect(l, t, r, t + 5, 0.5f)), Rgba{0, 0, 0, 0.25f});
  }
  const LabelPlace place = PlaceLabel(b, text, k);
  const int size = place.size;
  const std::string word = kLabels[k];
  const bool icon = place.icon;
  const float startX = l + place.left;
  const float cy = (t + bt) / 2 + dy;
  if (icon) DrawIcon(c, k, startX, cy, kIconSize, label);
  const float tx = startX + (icon ? kIconSize + kIconGap : 0);
  // A light copy one pixel lower, painted first so that the label covers it. PlaceLabel's + 1
  // counts this line, and its 0.36 baseline factor is the same as here; change them together or
  // LabelsFit checks a different place.
  if (st != State::Disabled)
    text.Draw(c, word, TextPainter::Face::Bold, size, tx, std::floor(cy + size * 0.36f) + 1,
              Rgba{1, 1, 1, st == State::Pressed ? 0.1f : 0.35f});
  text.Draw(c, word, TextPainter::Face::Bold, size, tx, std::floor(cy + size * 0.36f), label);
}

// Pixels less than half covered become pure green. The others are mixed with the rim colour by
// their alpha, so at 0.75 a pixel is a quarter rim; edges thus end in the rim's tone and no
// partial transparency is left.
Surface Flatten(const ArtCanvas& face, const Rgba& rim) {
  Surface s = Surface::Create(face.width(), face.height(), RowOrder::TopDown).take();
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x) {
      Rgba c = face.Get(x, y);
      uint32_t v = kOutside;
      if (c.a >= 0.5f) {
        const Rgba m = Mix(rim, Rgba{c.r, c.g, c.b, 1}, c.a);
        auto ch = [](float f) {
          return static_cast<uint32_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255));
        };
        v = ch(m.r) << 16 | ch(m.g) << 8 | ch(m.b);
        if (v == kOutside || v == 0x0000FE00u)
          v = 0x0010F010u;  // never a hole or the recoloured key
      }
      s.RowFromTop(y)[x] = v;
    }
  return s;
}

// Left, top, right, bottom in window pixels. Right and bottom are one past the last pixel, since
// sizes are taken as right - left and bottom - top.
std::string Rect(const SkinDesign::Box& b) {
  return std::to_string(b.left) + " " + std::to_string(b.top) + " " + std::to_string(b.right) +
         " " + std::to_string(b.bottom);
}

}  // namespace

// Stops at the first button whose label or icon comes closer to an edge than kLabelMargin; a
// distance of exactly the margin passes.
Status SkinArt::LabelsFit(const SkinDesign& d, TextPainter& text) {
  for (int k = 0; k < 10; ++k) {
    const SkinDesign::Box& b = d.buttons[k];
    const LabelPlace p = PlaceLabel(b, text, k);
    const float w = static_cast<float>(b.right - b.left), h = static_cast<float>(b.bottom - b.top);
    const float m = kLabelMargin;
    if (p.left >= m && p.right <= w - m && p.top >= m && p.bottom <= h - m) continue;
    // The far ends are rounded up and the top is cut down, so the message names whole pixels
    // around the label: 9.8 to 18 reads as 9..18.
    return Fail(d.title + ": the " + kLabels[k] + " button's label" + (p.icon ? " and icon" : "") +
                " span " + std::to_string(static_cast<int>(p.left)) + ".." +
                std::to_string(static_cast<int>(std::ceil(p.right))) + " x " +
                std::to_string(static_cast<int>(p.top)) + ".." +
                std::to_string(static_cast<int>(std::ceil(p.bottom))) + " of its " +
                std::to_string(b.right - b.left) + " x " + std::to_string(b.bottom - b.top) +
                " picture; they must keep " + std::to_string(kLabelMargin) +
                " pixels from every edge");
  }
  return Ok();
}

// x, y is the middle of the note's head, not of the whole note: the stem rises s pixels above y,
// and the flag reaches 0.62 s to the right. With 80, 54 and 26, the stem ends at y = 28.
void SkinArt::DrawNote(ArtCanvas& c, float x, float y, float s, const Rgba& col) {
  using namespace Shape;
  c.Draw(Ellipse(x, y, s * 0.32f, s * 0.22f), col);
  c.Draw(Segment(x + s * 0.28f, y - s * 0.05f, x + s * 0.28f, y - s * 1.0f, s * 0.06f), col);
  c.Draw(Segment(x + s * 0.28f, y - s * 1.0f, x + s * 0.62f, y - s * 0.62f, s * 0.08f), col);
}

void SkinArt::DrawGlobe(ArtCanvas& c, float cx, float cy, float r, const Rgba& col) {
  using namespace Shape;
  c.Draw(Ring(Circle(cx, cy, r), 0.8f), col);
  c.Draw(Ring(Ellipse(cx, cy, r * 0.45f, r), 0.7f), col);
  c.Draw(Segment(cx - r, cy, cx + r, cy, 0.7f), col);
  c.Draw(Segment(cx, cy - r, cx, cy + r, 0.7f), col);
  // The two latitude lines are arcs of large circles, clipped to the globe. The first circle's top
  // lies at cy + 1.3 r - 1.6 r, so 0.3 r above the middle: 3.3 pixels for r = 11. The second
  // mirrors it below.
  c.Draw(Intersect(Ring(Circle(cx, cy + r * 1.3f, r * 1.6f), 0.6f), Circle(cx, cy, r)), col);
  c.Draw(Intersect(Ring(Circle(cx, cy - r * 1.3f, r * 1.6f), 0.6f), Circle(cx, cy, r)), col);
}

SkinDesign SkinArt::Marzet() {
  using namespace Shape;
  SkinDesign d;
  d.title = "MARZET";
  d.width = 460;
  d.height = 310;
  // The circle adds a bulge at the panel's upper left for the crest; the medallion has the same
  // centre and radius 33, which leaves 7 pixels of body around it.
  d.body = Union(RoundRect(12, 30, 448, 298, 34), Circle(86, 44, 40));
  d.bodyTop = Hex(0x4A5B80);
  d.bodyBottom = Hex(0x1F2638);
  d.rim = Hex(0x0E121C);
  d.accent = Hex(0xE8B04A);
  d.visFrame = Hex(0x0A0D14);
  d.buttonTop = Hex(0xDDE5F0);
  d.buttonBottom = Hex(0x8D9CB4);
  d.label = Hex(0x1A2130);
  d.hoverTop = Hex(0xFFF6DF);
  d.hoverBottom = Hex(0xE3B565);
  d.hoverLabel = Hex(0x2A1A00);
  d.glow = Hex(0xFFD27A, 0.9f);
  d.pressedTop = Hex(0x5D6A80);
  d.pressedBottom = Hex(0x98A6BC);
  d.pressedLabel = Hex(0x0A0E16);
  d.vis = {34, 62, 289, 234};
  d.visRadius = 14;
  // The ornaments draw the grooves for these two boxes with their own numbers, centred in them:
  // the volume groove runs from 308 to 314 within 302 to 320. Move box and groove together.
  d.volume = {302, 62, 320, 234};
  d.position = {34, 244, 289, 262};
  d.webLink = {34, 268, 206, 290};
  // OPEN STOP PAUSE PLAY EXIT MIN OPT EQ VIS MUTE
  // The two columns are 56 wide: "PAUSE" and its icon need 48 and keep the
  // labels' margin on both sides.
  d.buttons = {{{385, 100, 441, 128},
                {325, 100, 381, 128},
                {385, 64, 441, 92},
                {325, 64, 381, 92},
                {400, 40, 430, 56},
                {366, 40, 396, 56},
                {325, 172, 381, 200},
                {325, 136, 381, 164},
                {385, 136, 441, 164},
                {385, 172, 441, 200}}};
  // Write appends this text to the manifest unchanged, so each line has to bring its own line
  // break.
  d.colourLines =
      "dialog 221 227 236  26 33 48\n"
      "extra 232 176 74  14 18 28\n"
      "bars x 190 y-down  255 230 140\n"
      "scope 140 y 255\n"
      "ghost 255 255 255  x 120 y-down  6\n"
      "smoke 255 214 140  y-down x 90  10\n"
      "electric 255 255 210  90 x-down 255\n"
      "aurora 255 255 255  x 255 y\n";
  // d is captured by value because the function outlives this local. The copy is taken here, so
  // colours used inside, such as d.accent, must be set above; changing them later in the returned
  // design does not reach the ornaments.
  d.ornaments = [d](ArtCanvas& c, TextPainter& text) {
    // Crest: a gold medallion with a note.
    c.Draw(Circle(86, 44, 33), Fill::Vertical(11, 77, Hex(0xFFE3A3), Hex(0xB07A22)));
    c.Draw(Ring(Circle(86, 44, 30), 1.0f), Hex(0x6E4A10, 0.8f));
    c.Draw(Circle(86, 44, 27), Fill::Radial(80, 36, 34, Hex(0x3A4A6E), Hex(0x151B2A)));
    SkinArt::DrawNote(c, 80, 54, 26, Hex(0xF2C46A));
    text.Draw(c, "MARZET", TextPainter::Face::Bold, 17, 135, 55, Hex(0x0A0D14, 0.7f));
    text.Draw(c, "MARZET", TextPainter::Face::Bold, 17, 134, 54, d.accent);
    text.Draw(c, "tunebox player", TextPainter::Face::Regular, 9, 216, 54, Hex(0xB9C4D8));
    // A small display with level lights.
    c.Draw(RoundRect(330, 208, 436, 234, 5), Hex(0x0B0F18));
    c.Draw(Ring(RoundRect(330, 208, 436, 234, 5), 0.6f), Hex(0x6D7C99, 0.6f));
    // The last three lights are mixed 0.6 into the display's background, so the row reads as a
    // level that stops after the ninth. Heights of 4 to 16 above y = 229 keep the bars inside the
    // display.
    for (int i = 0; i < 12; ++i) {
      const Rgba led = i < 7 ? Hex(0x5FE08A) : i < 10 ? Hex(0xF2C94C) : Hex(0xF26A4C);
      const float h = 4 + 12 * std::fabs(std::sin(i * 0.9f + 0.6f));
      c.Draw(RoundRect(338 + i * 8, 229 - h, 343 + i * 8, 229, 1),
             Mix(led, Hex(0x0B0F18), i > 8 ? 0.6f : 0.0f));
    }
    // Speaker grille.
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 10; ++col)
        c.Draw(Circle(338 + col * 10.5f + (row % 2) * 5, 250 + row * 9, 2.6f), Hex(0x0B0F18));
    // Slider places: grooves with ticks.
    c.Draw(RoundRect(36, 250, 287, 256, 3), Hex(0x0B0F18));
    // Eleven ticks from 38 to 38 + 10 * 24.7 = 285, within the groove's 36 to 287.
    for (int i = 0; i <= 10; ++i)
      c.Draw(RoundRect(38 + i * 24.7f, 258, 39.2f + i * 24.7f, 261, 0.3f), Hex(0x8090AE, 0.8f));
    c.Draw(RoundRect(308, 64, 314, 232, 3), Hex(0x0B0F18));
    for (int i = 0; i <= 8; ++i)
      c.Draw(RoundRect(316, 66 + i * 20.5f, 319, 67.2f + i * 20.5f, 0.3f), Hex(0x8090AE, 0.8f));
    text.Draw(c, "VOL", TextPainter::Face::Bold, 8, 297, 244, Hex(0xB9C4D8));
    // Web link.
    SkinArt::DrawGlobe(c, 45, 279, 7, Hex(0xF2C46A));
    text.Draw(c, "tunebox on the web", TextPainter::Face::Regular, 11, 58, 283, Hex(0xDDE5F0));
  };
  return d;
}

SkinDesign SkinArt::Sundown() {
  using namespace Shape;
  SkinDesign d;
  d.title = "SUNDOWN";
  d.width = 420;
  d.height = 320;
  d.body = Union(RoundRect(16, 24, 404, 312, 70), Circle(210, 30, 28));
  d.bodyTop = Hex(0xF4A24E);
  d.bodyBottom = Hex(0xA63A2C);
  d.rim = Hex(0x3A1410);
  d.accent = Hex(0xFFF1C9);
  d.visFrame = Hex(0x2A0E0A);
  d.buttonTop = Hex(0xFFE7B8);
  d.buttonBottom = Hex(0xE39148);
  d.label = Hex(0x4A1A0E);
  d.hoverTop = Hex(0xFFFFFF);
  d.hoverBottom = Hex(0xFFC27A);
  d.hoverLabel = Hex(0x7A2A0E);
  d.glow = Hex(0xFFFFFF, 0.9f);
  d.pressedTop = Hex(0x9A4A22);
  d.pressedBottom = Hex(0xD98445);
  d.pressedLabel = Hex(0x2A0A04);
  d.vis = {82, 52, 337, 224};
  d.visRadius = 36;
  d.volume = {350, 52, 366, 224};
  d.position = {82, 230, 337, 248};
  // The box follows the sun drawn in the ornaments: centre 210 and radius 22 give 188 to 232
  // across, starting at 30 - 22 = 8.
  d.webLink = {188, 8, 232, 50};
  // OPEN STOP PAUSE PLAY EXIT MIN OPT EQ VIS MUTE
  d.buttons = {{{58, 256, 114, 282},
                {118, 256, 174, 282},
                {178, 256, 234, 282},
                {238, 256, 294, 282},
                {298, 30, 338, 46},
                {254, 30, 294, 46},
                {28, 166, 74, 190},
                {28, 102, 74, 126},
                {28, 134, 74, 158},
                {298, 256, 354, 282}}};
  d.colourLines =
      "dialog 251 233 208  74 26 14\n"
      "extra 255 241 201  58 20 16\n"
      "bars 255 y x-down  255 255 200\n"
      "scope 255 y-down 80\n"
      "ghost 255 255 220  255 x 60  5\n"
      "smoke 255 240 200  y 60 x-down  8\n"
      "electric 255 255 255  255 y-down x  \n"
      "aurora 255 250 230  x-down 200 y\n";
  d.ornaments = [d](ArtCanvas& c, TextPainter& text) {
    // The knob on top is the web link: a sun with a globe.
    c.Draw(Circle(210, 30, 22), Fill::Radial(204, 22, 28, Hex(0xFFF4C2), Hex(0xF08A2E)));
    SkinArt::DrawGlobe(c, 210, 30, 11, Hex(0x7A2A0E));
    text.Draw(c, "SUNDOWN", TextPainter::Face::Bold, 14, 97, 44, Hex(0x3A1410, 0.6f));
    text.Draw(c, "SUNDOWN", TextPainter::Face::Bold, 14, 96, 43, d.accent);
    // Slider places.
    c.Draw(RoundRect(84, 236, 335, 242, 3), Hex(0x3A1410));
    c.Draw(RoundRect(355, 54, 361, 222, 3), Hex(0x3A1410));
    // A row of lamps right of the volume.
    for (int i = 0; i < 6; ++i) {
      // The dark socket is 1.5 pixels larger than the lamp painted over it, which leaves a rim.
      c.Draw(Circle(384, 70 + i * 26, 5.5f), Hex(0x3A1410));
      c.Draw(Circle(384, 70 + i * 26, 4),
             Fill::Radial(383, 69 + i * 26, 5, Hex(0xFFF4C2), Hex(0xF0B04E)));
    }
    // Speaker slots along the bottom.
    for (int i = 0; i < 9; ++i)
      c.Draw(RoundRect(120 + i * 20, 292, 132 + i * 20, 296, 2), Hex(0x5A1E14));
  };
  return d;
}

// Layers go on from back to front, each covering part of the one before. The rim colour is what
// stays visible where the body, drawn 2.5 pixels smaller, does not reach.
Status SkinArt::Write(const SkinDesign& d, TextPainter& text, const std::string& dirName) {
  using namespace Shape;
  const fs::path dir(dirName);
  std::error_code ec;
  fs::create_directories(dir / "buttons", ec);
  if (ec) return Fail(dirName + ": " + ec.message());
  ArtCanvas face(d.width, d.height);
  face.Draw(d.body, d.rim);
  face.Draw(Offset(d.body, -2.5f),
            Fill::Vertical(0, static_cast<float>(d.height), d.bodyTop, d.bodyBottom));
  face.Draw(Ring(Offset(d.body, -3.5f), 0.7f),
            Fill::Vertical(0, static_cast<float>(d.height), Lighter(d.bodyTop, 0.5f),
                           Rgba{1, 1, 1, 0.05f}));
  // A soft sheen across the upper body.
  face.Draw(Intersect(Offset(d.body, -4), Ellipse(d.width * 0.45f, -d.height * 0.1f,
                                                  d.width * 0.75f, d.height * 0.42f)),
            Rgba{1, 1, 1, 0.08f});
  // The visualization area sits in a bevelled well.
  const SkinDesign::Box& v = d.vis;
  // Dark at the top and light at the bottom, the reverse of the body's shading, makes the well
  // look sunken. visRadius grows with each outset so that the corners stay parallel.
  face.Draw(
      RoundRect(v.left - 5.0f, v.top - 5.0f, v.right + 5.0f, v.bottom + 5.0f, d.visRadius + 5),
      Fill::Vertical(v.top - 5.0f, v.bottom + 5.0f, Darker(d.bodyBottom, 0.5f),
                     Lighter(d.bodyTop, 0.35f)));
  face.Draw(
      RoundRect(v.left - 2.0f, v.top - 2.0f, v.right + 2.0f, v.bottom + 2.0f, d.visRadius + 2),
      d.visFrame);
  face.Draw(RoundRect(v.left, v.top, v.right, v.bottom, d.visRadius),
            Fill::Vertical(v.top, v.bottom, Hex(0x141821), Hex(0x05070A)));
  if (d.ornaments) d.ornaments(face, text);
  // Checked before the first picture is saved, so a design whose labels do not fit leaves no new
  // files, only the folders.
  TB_TRY(LabelsFit(d, text));
  // Kept before the buttons go on: each state picture starts from the plain background, otherwise
  // a pressed or disabled cap would be painted over the normal one.
  const ArtCanvas bare = face;
  for (int k = 0; k < 10; ++k)
    DrawButton(face, d, text, k, State::Normal, d.buttons[k].left, d.buttons[k].top);

  TB_TRY(ImageFile::SavePng(Flatten(face, d.rim), (dir / "skin.png").string(), true, kArtFile));
  // The mask: the well's rounded shape, pure green outside.
  ArtCanvas mask(v.right - v.left, v.bottom - v.top);
  // Uses the same radius as the well, so the mask's corners match the window picture. Its
  // coordinates start at 0,0 because the mask is only as large as the vis box, 255 x 172 in both
  // designs.
  mask.Draw(RoundRect(0, 0, static_cast<float>(mask.width()), static_cast<float>(mask.height()),
                      d.visRadius),
            Hex(0x000000));
  Surface maskSurface = mask.ToSurface(false);
  for (size_t i = 0; i < maskSurface.pixelCount(); ++i)
    maskSurface.data()[i] = (maskSurface.data()[i] >> 24) >= 128 ? 0x00000000u : kOutside;
  TB_TRY(ImageFile::SavePng(maskSurface, (dir / "vismask.png").string(), true, kArtFile));

  // The index picks the file suffix from SkinLayout::kStateSuffixes as well, so this order must
  // match that list.
  const State states[4] = {State::Normal, State::Hover, State::Pressed, State::Disabled};
  for (int k = 0; k < 10; ++k) {
    const SkinDesign::Box& b = d.buttons[k];
    for (int s = 0; s < 4; ++s) {
      ArtCanvas pic = ArtCanvas::Crop(bare, b.left, b.top, b.right - b.left, b.bottom - b.top);
      DrawButton(pic, d, text, k, states[s], 0, 0);
      const std::string name =
          std::string(SkinLayout::kButtonNames[k]) + SkinLayout::kStateSuffixes[s] + ".png";
      TB_TRY(ImageFile::SavePng(Flatten(pic, d.rim), (dir / "buttons" / name).string(), true,
                                kArtFile));
    }
  }
  std::string manifest =
      "# " + d.title + ": drawn by tools/artgen (SkinArt.cpp); edit there and rebuild.\n";
  for (int k = 0; k < 10; ++k)
    manifest +=
        std::string("button ") + SkinLayout::kButtonNames[k] + " " + Rect(d.buttons[k]) + "\n";
  manifest += "vis " + Rect(d.vis) + "\n";
  manifest += "weblink " + Rect(d.webLink) + "\n";
  manifest += "volume " + Rect(d.volume) + "\n";
  manifest += "position " + Rect(d.position) + "\n";
  manifest += d.colourLines;
  // Written last, after every picture has been saved; a failure before this point returns without
  // touching skin.txt.
  return AtomicFile::WriteWhole((dir / "skin.txt").string(),
                                std::vector<uint8_t>(manifest.begin(), manifest.end()), {kArtFile});
}
