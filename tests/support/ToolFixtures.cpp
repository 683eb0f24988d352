/*
 * Generates input for the authoring tools: pictures computed from pixel coordinates, a skin
 * manifest, a cue list and a WAV tone. WriteSkinFolder and WriteMixFolder lay them out on disk,
 * the second calling the first for its skin part. Nothing is random, so a test can call a picture
 * function again to get the pixels it should find after a tool has run. The file writers create
 * missing parent folders themselves.
 */
#include "tests/support/ToolFixtures.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/image/ImageFile.h"
#include "tools/authoring/MixLayout.h"

namespace fs = std::filesystem;

namespace ToolFixtures {

namespace {
constexpr uint32_t kGreen = 0x0000FF00u;
}

Surface SkinPicture() {
  Surface s = Surface::Create(kSkinWidth, kSkinHeight).take();
  for (int y = 0; y < kSkinHeight; ++y)
    for (int x = 0; x < kSkinWidth; ++x) {
      const bool corner = (x < 6 && y < 6) || (x >= kSkinWidth - 6 && y >= kSkinHeight - 6);
      // Red grows by 2 a column, green by 2 and blue by 3 a row: (10, 0) is 0x342030. The parts
      // stay in their own bytes up to a width of 112 and a height of 70; beyond that the sums
      // carry into the next one.
      s.RowFromTop(y)[x] = corner ? kGreen
                                  : (0x202030u + static_cast<uint32_t>(x) * 0x020000u +
                                     static_cast<uint32_t>(y) * 0x000203u);
    }
  return s;
}

Surface MaskPicture() {
  Surface s = Surface::Create(kVisWidth, kVisHeight).take();
  for (int y = 0; y < kVisHeight; ++y)
    for (int x = 0; x < kVisWidth; ++x) {
      // Cuts a triangle of 15 pixels from each top corner, 5 in the first row down to 1 in the
      // fifth. The bottom corners stay black, so a picture read upside down shows.
      const bool corner = (x + y < 5) || (kVisWidth - 1 - x + y < 5);
      s.RowFromTop(y)[x] = corner ? kGreen : 0;
    }
  return s;
}

Surface ButtonPicture(int k, int state) {
  Surface s = Surface::Create(kButtonWidth, kButtonHeight).take();
  // Button 2 in state 1 has the base 0x303070. Where x + y divides by 3 the pixel gets the
  // complement, here 0xCFCF8F, which makes diagonal stripes.
  const uint32_t base =
      0x101010u * static_cast<uint32_t>(k + 1) + 0x000040u * static_cast<uint32_t>(state);
  for (int y = 0; y < kButtonHeight; ++y)
    for (int x = 0; x < kButtonWidth; ++x)
      s.RowFromTop(y)[x] = (x + y) % 3 ? base : (0xFFFFFFu - base);
  return s;
}

// Frames of one stamp differ in red alone; size depends on the stamp, so stamp 1 is 15 x 11.
// Pixels with opacity 0 still carry their colour.
Surface StampFrame(int st, int f) {
  const int w = 12 + 3 * st, h = 10 + st;
  Surface s = Surface::Create(w, h).take();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Distance from the picture's centre in half heights, with 0.5 added to measure from the
      // middle of a pixel. Opacity is full up to a distance of 1/3, 51 of 255 at 1, and gone from
      // 7/6 on.
      const double d = std::hypot(x - w / 2.0 + 0.5, y - h / 2.0 + 0.5) / (h / 2.0);
      const double a = std::clamp(1.4 - d * 1.2, 0.0, 1.0);
      const uint32_t alpha = static_cast<uint32_t>(std::lround(a * 255));
      const uint32_t r = static_cast<uint32_t>(60 * f + 40), g = static_cast<uint32_t>(20 * x),
                     b = static_cast<uint32_t>(200 - 10 * y);
      s.RowFromTop(y)[x] = alpha << 24 | r << 16 | g << 8 | b;
    }
  return s;
}

// The index shows in blue: 100, 160, 220. The parts are joined with OR, so they must fit a byte,
// which holds for widths up to 43, heights up to 32 and i up to 2.
Surface BackgroundPicture(int i) {
  Surface s = Surface::Create(kVisWidth, kVisHeight).take();
  for (int y = 0; y < kVisHeight; ++y)
    for (int x = 0; x < kVisWidth; ++x)
      s.RowFromTop(y)[x] = static_cast<uint32_t>(x * 6) << 16 | static_cast<uint32_t>(y * 8) << 8 |
                           static_cast<uint32_t>(100 + 60 * i);
  return s;
}

std::string Manifest() {
  std::string m = "# fixture skin\n";
  const char* names[10] = {"OPEN", "STOP", "PAUSE", "PLAY", "EXIT",
                           "MIN",  "OPT",  "EQ",    "VIS",  "MUTE"};
  for (int k = 0; k < 10; ++k) {
    // Two rows of five: button 7 has left 2 + 2 * 12 = 26 and top 42 + 9 = 51.
    const int left = 2 + (k % 5) * 12, top = 42 + (k / 5) * 9;
    m += std::string("button ") + names[k] + " " + std::to_string(left) + " " +
         std::to_string(top) + " " + std::to_string(left + kButtonWidth) + " " +
         std::to_string(top + kButtonHeight) + "\n";
  }
  m += "vis 20 10 60 40\n";
  // The trailing comment here and the double spaces further down are part of the input a manifest
  // reader has to cope with.
  m += "weblink 62 2 78 8   # trailing comment\n";
  m += "volume 64 10 70 40\n";
  m += "position 20 41 60 44\n";
  m += "dialog 200 210 220  10 20 30\n";
  m += "bars x y 200  255 y-down x-down\n";
  m += "scope 1 2 3\n";
  m += "ghost 255 255 255  x 120 y-down  6\n";
  m += "smoke 250 200 150  -2 90 -1  10\n";
  m += "electric 255 255 210  90 x-down 255\n";
  m += "aurora 255 255 255  x 255 y\n";
  return m;
}

// The stream is a temporary, so the file is flushed and closed when the function returns.
void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// SavePng takes the opposite sense of withAlpha. A failed write throws with its error text, so a
// test stops here and not later on an absent picture.
void WritePng(const std::string& path, const Surface& s, bool withAlpha) {
  fs::create_directories(fs::path(path).parent_path());
  std::string error;
  if (!ReportTo(&error,
                ImageFile::SavePng(s, path, !withAlpha, AtomicFile::Durability::kRenameOnly)))
    throw std::runtime_error(error);
}

// Names in omit are paths relative to dir, such as "skin.txt" or "buttons/" plus name, state
// suffix and ".png". A name that matches no part leaves out nothing.
void WriteSkinFolder(const std::string& dir, const std::set<std::string>& omit) {
  fs::create_directories(dir);
  auto want = [&](const std::string& part) { return omit.count(part) == 0; };
  if (want("skin.png")) WritePng(dir + "/skin.png", SkinPicture(), false);
  if (want("vismask.png")) WritePng(dir + "/vismask.png", MaskPicture(), false);
  for (int k = 0; k < SkinLayout::kButtonCount; ++k)
    for (int s = 0; s < SkinLayout::kButtonStates; ++s) {
      const std::string part = std::string("buttons/") + SkinLayout::kButtonNames[k] +
                               SkinLayout::kStateSuffixes[s] + ".png";
      if (want(part)) WritePng(dir + "/" + part, ButtonPicture(k, s), false);
    }
  if (want("skin.txt")) WriteFile(dir + "/skin.txt", Manifest());
}

// Writes 16-bit stereo with a 440 Hz tone, the same in both channels. A negative toneSeconds means
// tone to the end; otherwise silence follows it. One second at 44100 gives 176400 data bytes and a
// file of 176444.
void WriteWav(const std::string& path, double seconds, int rate, double toneSeconds) {
  const uint32_t frames = static_cast<uint32_t>(seconds * rate);
  const uint32_t toneFrames = toneSeconds < 0 ? frames : static_cast<uint32_t>(toneSeconds * rate);
  std::vector<uint8_t> w;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    w.push_back(static_cast<uint8_t>(v));
    w.push_back(static_cast<uint8_t>(v >> 8));
  };
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36, plus the samples.
  put32(36 + frames * 4);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // Format chunk of 16 bytes: PCM, 2 channels, rate, bytes per second, 4 bytes a frame, 16 bits a
  // sample.
  put32(16);
  put16(1);
  put16(2);
  put32(static_cast<uint32_t>(rate));
  put32(static_cast<uint32_t>(rate) * 4);
  put16(4);
  put16(16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put32(frames * 4);
  for (uint32_t i = 0; i < frames; ++i) {
    // The phase comes from the frame number, so rounding errors do not add up. kWavAmplitude has
    // to stay within 32767 for the cast.
    const auto v = i < toneFrames ? static_cast<int16_t>(std::lround(
                                        kWavAmplitude * std::sin(2 * M_PI * 440.0 * i / rate)))
                                  : int16_t{0};
    put16(static_cast<uint16_t>(v));
    put16(static_cast<uint16_t>(v));
  }
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(w.data()), static_cast<std::streamsize>(w.size()));
}

// Times ascend, with 1s standing for tick 33 between 5 and 40. Negative arguments and comments are
// included on purpose of coverage: a reader must take both.
std::string CueText() {
  return "# fixture cues\n"
         "0 colour 3\n"
         "5 stamp 1 4 6\n"
         "1s picture show 1   # 33 ticks\n"
         "40 pulse off\n"
         "41 cycle on 7\n"
         "50 picture hide\n"
         "60 stamp 0 -3 20\n"
         "70 none\n"
         "80 raw -1 0 0 0\n";
}

void WriteMixFolder(const std::string& dir) {
  WriteWav(dir + "/song.wav", 1.0);
  WriteSkinFolder(dir + "/skin");
  WriteFile(dir + "/cues.txt", CueText());
  // The "0" in front gives two-digit folder names for stamps below 10, as in
  // stamps/01-stamp/f0.png.
  for (int s = 0; s < kStampCount; ++s)
    for (int f = 0; f < kStampFrames[s]; ++f)
      WritePng(dir + "/stamps/0" + std::to_string(s) + "-stamp/f" + std::to_string(f) + ".png",
               StampFrame(s, f), true);
  // Stamp 1 alone gets a settings file, so the folder holds stamps with and without one.
  WriteFile(dir + "/stamps/01-stamp/stamp.txt", "start 1\noffset 2 -3\n");
  for (int i = 0; i < kPictureCount; ++i)
    WritePng(dir + "/pictures/" + std::to_string(i) + ".png", BackgroundPicture(i), false);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace ToolFixtures
