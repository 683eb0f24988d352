/*
 * Runs the render command on a mix built once for the suite and compares its PNG frames and videos
 * with pictures worked out here from the cue rules. TickCases gives the visualization at chosen
 * ticks, and Frame lays it over the skin and adds the sliders. Frames are compared with
 * ExpectSamePixels, videos are decoded with FFmpeg and sampled at one point per tick, as their
 * coding is lossy. The remaining tests cover the progress bar, the message and the untouched
 * folder after bad input, and an interrupted run in a child process.
 */
#include <gtest/gtest.h>

#include "tools/mixpack/RenderCommand.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "converter/SongReader.h"
#include "platform/DialogColours.h"
#include "platform/image/ImageFile.h"
#include "platform/window/Canvas.h"
#include "platform/window/Trackbar.h"
#include "player/mix/PackFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolFixtures.h"
#include "tools/authoring/PackBuilder.h"
#include "tools/mixpack/MixpackCli.h"
#include "tools/mixpack/RenderProgress.h"
#include "tools/mixpack/Yuv420.h"

namespace fs = std::filesystem;
namespace TF = ToolFixtures;

namespace {

// ---- the mix: the fixture skin, a song that is a tone then silence, two
// stamps, one picture, and cues whose effects the canned visualization's
// rules give exactly.

constexpr double kSongSeconds = 1.5;
constexpr double kToneSeconds = 0.75;
constexpr int kW = TF::kVisWidth, kH = TF::kVisHeight;
// The same as palette entry 15. Its channels are 51, the floor that Pulsed() uses, which is why a
// pulse leaves grey unchanged.
constexpr uint32_t kGrey = 0x333333;
// The colour numbers in the cues index this table, so "colour 1" is 0xF6140E.
const uint32_t kPalette[16] = {0x9C112D, 0xF6140E, 0xF6A712, 0xF5F21F, 0xF46515, 0x9F1159,
                               0xDD58A1, 0x380E5F, 0x1D9560, 0x209BBB, 0x214195, 0x5FB43D,
                               0xEF85B8, 0x198E36, 0x3AAFB5, 0x333333};

// TickCases() is worked out by hand from these lines, so a change here needs the matching change
// there. A cue line starts with its tick, and a tick lasts 30 ms.
const char kCues[] =
    "0 colour 1\n"         // runs at tick 2 (the player's own cues take 0 and 1); pulse is on
    "6 pulse off\n"        // the flat colour from tick 6
    "8 stamp 0 5 4\n"      // its two frames at ticks 8 and 9
    "12 colour 15\n"       // grey
    "13 picture show 0\n"  // under a dark colour the picture shows unchanged
    "16 colour 9\n"        // a bright one at level 0 hides it
    "18 picture hide\n"
    "20 cycle on 3\n"     // without pulse: colour 3 for 17 ticks, colour 4 from tick 37
    "24 stamp 1 -3 25\n"  // clipped by the left edge and by the top row
    "40 pulse on\n";      // the fade rises again, 8 a tick

// Stamp 0: two frames of 7 x 4, the top two rows one colour, the bottom two
// another, the last column transparent. Stamp 1: one opaque 8 x 8 frame.
const uint32_t kStamp0Top[2] = {0x10E020, 0xE0E020};
const uint32_t kStamp0Bottom[2] = {0x1020E0, 0x20E0E0};
constexpr uint32_t kStamp1 = 0xE0A0F0;

// Serves twice: as the source of the PNG files that go into the mix, and as the expected pixels in
// WithStamp(). The transparent column holds magenta with alpha 0, so drawing it without regard to
// alpha would show. Stamp 1 has a single frame and ignores the frame argument.
Surface StampFrame(int stamp, int frame) {
  if (stamp == 1) return Surface::Create(8, 8, RowOrder::TopDown, 0xFF000000u | kStamp1).take();
  Surface s = Surface::Create(7, 4).take();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x)
      s.RowFromTop(y)[x] = x == 6  ? 0x00FF00FFu
                           : y < 2 ? 0xFF000000u | kStamp0Top[frame]
                                   : 0xFF000000u | kStamp0Bottom[frame];
  return s;
}

// Four flat quarters: few colours, so the tool keeps them exactly.
Surface PictureZero() {
  Surface s = Surface::Create(kW, kH).take();
  const uint32_t quarter[4] = {0x802040, 0x20A060, 0x4060C0, 0xC0C020};
  // The two comparisons add up to the quarter's index: 0 and 1 for the upper left and right, 2 and
  // 3 for the lower ones.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) s.RowFromTop(y)[x] = quarter[(x >= kW / 2) + 2 * (y >= kH / 2)];
  return s;
}

// ---- what the player shows, from the cue rules and the fixture's pictures

// The visualization surface (rows bottom-up, as the handler keeps it).
using VisPicture = std::vector<uint32_t>;

VisPicture Flat(uint32_t colour) {
  VisPicture v(kW * kH, colour);
  for (int x = 0; x < kW; ++x) v[(kH - 1) * kW + x] = kGrey;  // the top row stays grey
  return v;
}

// Flat() supplies the grey top row, and the loop stops before it, so the first row of the picture
// is not seen. Row y = 0 is the bottom one and takes the picture's row kH - 1 counted from the
// top. The mask drops the alpha byte, as a VisPicture holds plain RGB.
VisPicture ShownPicture() {
  VisPicture v = Flat(0);
  const Surface p = PictureZero();
  for (int y = 0; y < kH - 1; ++y)
    for (int x = 0; x < kW; ++x) v[y * kW + x] = p.RowFromTop(kH - 1 - y)[x] & 0xFFFFFF;
  return v;
}

// A stamp frame drawn upright with its lower left corner at (x0, y0), opaque
// pixels only, within the writable rows.
VisPicture WithStamp(VisPicture v, int stamp, int frame, int x0, int y0) {
  const Surface s = StampFrame(stamp, frame);
  for (int r = 0; r < s.height(); ++r) {
    for (int i = 0; i < s.width(); ++i) {
      const uint32_t p = s.RowFromTop(r)[i];
      // The frame is read from the top but placed from the bottom. Stamp 0 has 4 rows and stands
      // at y0 = 4, so its top row r = 0 lands on y = 7 and its last row on y = 4.
      const int x = x0 + i, y = y0 + (s.height() - 1 - r);
      // Clipping goes pixel by pixel: stamp 1 at x0 = -3 loses its first three columns, and row kH
      // - 1 is left out because it stays grey.
      if ((p >> 24) == 255 && x >= 0 && x < kW && y >= 0 && y < kH - 1)
        v[y * kW + x] = p & 0xFFFFFF;
    }
  }
  return v;
}

// A colour pulsed down by level L: each channel less L, but not below 51.
uint32_t Pulsed(uint32_t c, int level) {
  auto ch = [&](int shift) {
    return static_cast<uint32_t>(std::max(static_cast<int>(c >> shift & 0xFF) - level, 51));
  };
  return ch(16) << 16 | ch(8) << 8 | ch(0);
}

struct TickCase {
  int tick;
  const char* why;
  VisPicture vis;
};

// Expected pictures at the ticks where something changes, and at some just before or after. The
// pulse level is 8 on the first tick of a colour and grows by 8 a tick, so the colour set at tick
// 2 is at level 32 by tick 5. Colour 3 starts at tick 20 and holds through 36, which is 17 ticks.
std::vector<TickCase> TickCases() {
  return {
      {0, "fresh grey", Flat(kGrey)},
      {1, "pulse on leaves grey grey", Flat(kGrey)},
      {2, "colour cue moved from tick 0, level 8", Flat(Pulsed(kPalette[1], 8))},
      {5, "level 32", Flat(Pulsed(kPalette[1], 32))},
      {6, "pulse off: the flat colour", Flat(kPalette[1])},
      {8, "stamp frame 0", WithStamp(Flat(kPalette[1]), 0, 0, 5, 4)},
      {9, "stamp frame 1", WithStamp(Flat(kPalette[1]), 0, 1, 5, 4)},
      {10, "stamp retired", Flat(kPalette[1])},
      {12, "grey", Flat(kGrey)},
      {13, "picture unchanged under grey", ShownPicture()},
      {15, "picture still", ShownPicture()},
      {16, "bright colour at level 0 hides the picture", Flat(kPalette[9])},
      {18, "picture hidden", Flat(kPalette[9])},
      {20, "cycling from colour 3", Flat(kPalette[3])},
      {24, "clipped stamp", WithStamp(Flat(kPalette[3]), 1, 0, -3, 25)},
      {25, "one tick only", Flat(kPalette[3])},
      {36, "colour 3 held 17 ticks", Flat(kPalette[3])},
      {37, "the 18th tick steps to colour 4", Flat(kPalette[4])},
      {40, "pulse on again: level 8", Flat(Pulsed(kPalette[4], 8))},
      {44, "level 40", Flat(Pulsed(kPalette[4], 40))},
  };
}

// The main window's face: skin picture, buttons in their playing looks
// (OPEN, OPT and VIS disabled), `outside` where the picture is pure green.
Surface Face(uint32_t outside) {
  const Surface skin = TF::SkinPicture();
  Surface face = skin.WithRowOrder(RowOrder::TopDown);
  for (int k = 0; k < 10; ++k) {
    // State 3 is the disabled look and 0 the normal one; the other buttons are usable while a song
    // plays.
    const int state = (k == 0 || k == 6 || k == 8) ? 3 : 0;
    const Surface b = TF::ButtonPicture(k, state);
    // Two rows of five buttons, 12 pixels apart across and 9 down. Button 7, for example, goes to
    // column 2 of the second row: left 26, top 51.
    const int left = 2 + (k % 5) * 12, top = 42 + (k / 5) * 9;  // the fixture's manifest
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x) face.RowFromTop(top + y)[left + x] = b.RowFromTop(y)[x];
  }
  // Green is looked up in the untouched skin and not in face, and after the buttons are drawn, so
  // a button pixel over a green area becomes outside as well.
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x)
      if ((skin.PixelFromTop(x, y) & 0xFFFFFF) == 0x00FF00) face.RowFromTop(y)[x] = outside;
  return face;
}

// The sliders as the window layer paints them (its trackbar painting is
// checked against real windows in the window suite), at the fixture's places
// in its dialog colours: the position slider disabled at `position` of 400,
// the volume slider at the top (full volume).
void PaintSliders(Surface& frame, int position) {
  // Trackbar::Paint gets no colours as arguments, so they have to be set before the first slider
  // is painted.
  SetDialogColours(DialogColours{200 | 210 << 8 | 220 << 16, 10 | 20 << 8 | 30 << 16});
  struct Slider {
    Rect rect;
    Trackbar::Orientation orientation;
    int max, pos;
    bool enabled;
  } sliders[] = {{Rect{20, 41, 60, 44}, Trackbar::Orientation::Horizontal, 400, position, false},
                 {Rect{64, 10, 70, 40}, Trackbar::Orientation::Vertical, 100, 0, true}};
  for (const Slider& s : sliders) {
    Trackbar::Look look;
    look.orientation = s.orientation;
    look.max = s.max;
    look.pos = s.pos;
    look.enabled = s.enabled;
    look.width = s.rect.Width();
    look.height = s.rect.Height();
    // The look carries only a width and a height; the place in the window comes from the canvas
    // origin at the slider's upper left corner.
    Canvas canvas(frame, Point{s.rect.left, s.rect.top}, Region(s.rect));
    Trackbar::Paint(canvas, look);
  }
}

// The whole window at a tick: the face, the visualization where its mask is
// not green, and the sliders over both.
Surface Frame(const VisPicture& vis, int tick, int64_t songFrames, int songRate,
              uint32_t outside = 0) {
  Surface frame = Face(outside);
  const Surface mask = TF::MaskPicture();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if ((mask.PixelFromTop(x, y) & 0xFFFFFF) != 0x00FF00)
        frame.RowFromTop(TF::kVisTop + y)[TF::kVisLeft + x] = vis[(kH - 1 - y) * kW + x];
  // The slider follows whole sample frames, and both divisions round down. At tick 13 in a song of
  // 33075 frames at 22050 Hz, 8599.5 becomes 8599, and 8599 * 400 / 33075 gives 103, where
  // unrounded frames would give 104. The minimum keeps the last tick, which may be a partial one,
  // from passing 400.
  const int64_t heard = std::min<int64_t>(songFrames, int64_t{tick} * songRate * 30 / 1000);
  PaintSliders(frame, static_cast<int>(heard * 400 / songFrames));
  return frame;
}

struct CliRun {
  int code;
  std::string out, err;
};

// Runs the command inside this process with string streams for its output, so a test can read both
// texts. The terminal flag tells the command whether to act as if its error output were a
// terminal.
CliRun Mixpack(std::vector<std::string> args, bool terminal = false) {
  std::ostringstream out, err;
  const int code = MixpackCli::Run(args, out, err, terminal);
  return {code, out.str(), err.str()};
}

// Sample frames of the mix's song as the converter decodes it.
int64_t SongFrames(const std::string& mix, int* rate) {
  // Entry 0 of a mix is the song. The span passed to the reader owns no bytes, and song is
  // declared before the reader, so the buffer outlives it.
  PackPtr pack(PackOpen(mix.c_str()));
  uint32_t size = 0;
  EntryBuffer song(static_cast<uint8_t*>(PackReadEntry(pack.get(), 0, &size)));
  ConvertOutcome why;
  auto reader = SongReader::OpenMemory(std::span<const uint8_t>(song.get(), size), why);
  // On this path *rate keeps whatever value the caller gave it.
  if (!reader) return 0;
  *rate = static_cast<int>(reader.value()->format().samplesPerSec);
  int64_t frames = 0;
  std::span<const uint8_t> pcm;
  // Next() hands out the decoded audio piece by piece. A piece's size is in bytes, so dividing by
  // blockAlign, the bytes of one sample for all channels, gives frames.
  while (reader.value()->Next(pcm) == SongReader::Status::kAudio)
    frames += static_cast<int64_t>(pcm.size() / reader.value()->format().blockAlign);
  return frames;
}

// The mix is built once for the suite because the tests only read it. What they write goes to
// out_, which is new for each test since GoogleTest makes a fresh fixture object every time.
class RenderCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder("render");
    // The source folder is laid out the way the "mix" command takes it: skin, song, cues, one
    // folder per stamp with its frames, and numbered pictures.
    const std::string src = *folder_ / "src";
    TF::WriteSkinFolder(src + "/skin");
    TF::WriteWav(src + "/song.wav", kSongSeconds, 22050, kToneSeconds);
    TF::WriteFile(src + "/cues.txt", kCues);
    for (int f = 0; f < 2; ++f)
      TF::WritePng(src + "/stamps/00-a/f" + std::to_string(f) + ".png", StampFrame(0, f), true);
    TF::WritePng(src + "/stamps/01-b/f0.png", StampFrame(1, 0), true);
    TF::WritePng(src + "/pictures/0.png", PictureZero(), false);
    mix_ = new std::string(*folder_ / "test.kvm");
    const CliRun built = Mixpack({"mix", src, "-o", *mix_});
    ASSERT_EQ(built.code, 0) << built.err;
    // Length and rate are measured on the packed song and not derived from kSongSeconds, so the
    // expected ticks and slider positions follow what the converter really decodes.
    songFrames_ = SongFrames(*mix_, &songRate_);
    // Rounds up, so a partly filled last tick counts. At 22050 Hz a tick is 661.5 frames: 33075
    // frames give exactly 50 ticks, and one frame more gives 51.
    ticks_ = (songFrames_ * 1000 + songRate_ * 30 - 1) / (int64_t{songRate_} * 30);
  }
  static void TearDownTestSuite() {
    delete mix_;
    delete folder_;
  }

  // Static, because SetUpTestSuite runs before any fixture object exists. The folder and the path
  // are pointers so that they can be made there and deleted in TearDownTestSuite, not at program
  // start and exit.
  static TempFolder* folder_;
  static std::string* mix_;
  static int64_t songFrames_;
  static int songRate_;
  static int64_t ticks_;
  TempFolder out_{"render-out"};
};

TempFolder* RenderCommandTest::folder_ = nullptr;
std::string* RenderCommandTest::mix_ = nullptr;
int64_t RenderCommandTest::songFrames_ = 0;
int RenderCommandTest::songRate_ = 0;
int64_t RenderCommandTest::ticks_ = 0;

// A file that cannot be loaded gives an empty surface, so take() is not called on an error.
Surface LoadPng(const std::string& path) {
  Result<Surface> s = ImageFile::Load(path);
  return s ? s.take() : Surface();
}

TEST_F(RenderCommandTest, FramesShowWhatTheCueRulesGiveAtTheirTicks) {
  ASSERT_GT(ticks_, 45);  // the cases reach tick 44
  const std::string dir = out_ / "frames";
  // The range includes both ends, so the last tick asked for is ticks_ - 1 and the folder must
  // hold ticks_ files.
  const CliRun r = Mixpack({"render", *mix_, dir, "--frames", "0-" + std::to_string(ticks_ - 1)});
  ASSERT_EQ(r.code, 0) << r.err;
  // One file a tick of the song, and nothing else.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  EXPECT_EQ(names.size(), static_cast<size_t>(ticks_));
  EXPECT_TRUE(names.count("tick-000000.png"));
  EXPECT_TRUE(names.count(RenderCommand::FrameName(ticks_ - 1)));
  for (const TickCase& c : TickCases()) {
    const Surface got = LoadPng(dir + "/" + RenderCommand::FrameName(c.tick));
    ExpectSamePixels(got, Frame(c.vis, c.tick, songFrames_, songRate_),
                     "tick" + std::to_string(c.tick) + "-" + c.why, kComparePixelColour);
  }
}

TEST_F(RenderCommandTest, OneTickAloneAndAnotherBackground) {
  // The output's name decides its kind: with a .png ending, in either letter case, the single tick
  // goes to that very file, otherwise to a numbered file in a folder of that name. The cases also
  // vary the order of the options and write the colour with # and with 0x.
  struct Case {
    std::vector<std::string> extra;
    std::string out;  // "@" the temporary folder
    std::string file;
    uint32_t background;
  } cases[] = {
      {{"--tick", "13"}, "@/t13.png", "@/t13.png", 0},
      {{"--tick", "13"}, "@/dir", "@/dir/tick-000013.png", 0},
      {{"--frames", "13-13", "--background", "#3366ff"},
       "@/blue",
       "@/blue/tick-000013.png",
       0x3366FF},
      {{"--background", "0xFFEEDD", "--tick", "13"}, "@/pale.PNG", "@/pale.PNG", 0xFFEEDD},
  };
  for (Case& c : cases) {
    auto at = [&](std::string s) { return s[0] == '@' ? out_.path() + s.substr(1) : s; };
    std::vector<std::string> args = {"render", *mix_, at(c.out)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliRun r = Mixpack(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("wrote 1 frame (tick 13)"), std::string::npos) << r.out;
    // Tick 13 is the one with the picture on show, so the same expected frame serves all cases
    // except for the colour outside the window's shape.
    ExpectSamePixels(LoadPng(at(c.file)),
                     Frame(ShownPicture(), 13, songFrames_, songRate_, c.background), c.out,
                     kComparePixelColour);
  }
}

// ---- videos, read back with FFmpeg

struct Decoded {
  std::string videoCodec, audioCodec;
  int width = 0, height = 0;
  int frames = 0;
  double firstFrame = -1;   // seconds
  double lastFrameEnd = 0;  // seconds: the last frame's time plus its duration
  std::vector<std::vector<uint8_t>> luma, blue, red;  // the planes of every frame
  int audioRate = 0;
  std::vector<float> audio;  // the first channel
};

// The FFmpeg function takes the address of the pointer, frees the object and clears the pointer.
// Here that is the parameter f, a copy, which is enough because unique_ptr drops its own.
// CodecFree works the same way.
struct FormatClose {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

std::unique_ptr<AVCodecContext, CodecFree> OpenDecoder(AVStream* s) {
  // An unknown codec id gives a null codec. avcodec_open2 then fails, so that case also ends in
  // the null result.
  const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
  std::unique_ptr<AVCodecContext, CodecFree> c(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(c.get(), s->codecpar);
  // avcodec_parameters_to_context does not copy the time base of the stream, so the decoder is
  // told the unit of the packets' timestamps here.
  c->pkt_timebase = s->time_base;
  if (avcodec_open2(c.get(), codec, nullptr) < 0) return nullptr;
  return c;
}

// Reads the whole file and keeps every frame's planes and the first audio channel in memory. If
// the file does not open, lacks a video or audio stream, or has no usable decoder, the result
// comes back with its defaults: no frames and empty codec names, which the checks in the test then
// report.
Decoded Decode(const std::string& path) {
  Decoded d;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return d;
  // From here on format owns the context, and raw stays in use as a plain view of it. The early
  // returns below therefore close the file.
  std::unique_ptr<AVFormatContext, FormatClose> format(raw);
  avformat_find_stream_info(raw, nullptr);
  const int vi = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int ai = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (vi < 0 || ai < 0) return d;
  AVStream* vs = raw->streams[vi];
  AVStream* as = raw->streams[ai];
  auto video = OpenDecoder(vs);
  auto audio = OpenDecoder(as);
  if (!video || !audio) return d;
  d.videoCodec = avcodec_get_name(vs->codecpar->codec_id);
  d.audioCodec = avcodec_get_name(as->codecpar->codec_id);
  d.width = vs->codecpar->width;
  d.height = vs->codecpar->height;
  d.audioRate = as->codecpar->sample_rate;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto take = [&](AVCodecContext* c, bool isVideo) {
    // One packet may yield no frame or several, so this reads until the decoder reports that it
    // needs more input or has reached its end.
    while (avcodec_receive_frame(c, frame) == 0) {
      if (isVideo) {
        ++d.frames;
        // Timestamps count in units of the stream's time base; multiplying by it gives seconds.
        const double t = frame->best_effort_timestamp * av_q2d(vs->time_base);
        if (d.firstFrame < 0) d.firstFrame = t;
        // The frame's duration is taken as one tick of 30 ms and not read from the file.
        d.lastFrameEnd = std::max(d.lastFrameEnd, t + 0.03);
        auto plane = [&](int i, int w, int h) {
          // Copied row by row because linesize, the distance between rows in FFmpeg's buffer, may
          // be larger than the visible width. The result is tightly packed, so pixel (x, y) is at
          // y * w + x.
          std::vector<uint8_t> p(static_cast<size_t>(w) * h);
          for (int y = 0; y < h; ++y)
            std::copy_n(frame->data[i] + static_cast<ptrdiff_t>(y) * frame->linesize[i], w,
                        p.data() + static_cast<size_t>(y) * w);
          return p;
        };
        d.luma.push_back(plane(0, frame->width, frame->height));
        // The chroma planes have half the width and half the height of the luma plane, one value
        // for each 2 x 2 block of pixels.
        d.blue.push_back(plane(1, frame->width / 2, frame->height / 2));
        d.red.push_back(plane(2, frame->width / 2, frame->height / 2));
      } else {
        // The first channel as floats, whatever the decoder's format.
        const auto fmt = static_cast<AVSampleFormat>(frame->format);
        for (int i = 0; i < frame->nb_samples; ++i) {
          // Planar samples have a buffer per channel, so i alone finds the first channel in
          // data[0]. Interleaved formats hold the channels side by side and need a step of
          // channels. 16-bit values are divided by 32768 to bring them to the range of the floats.
          const int channels = frame->ch_layout.nb_channels;
          if (fmt == AV_SAMPLE_FMT_FLTP)
            d.audio.push_back(reinterpret_cast<const float*>(frame->data[0])[i]);
          else if (fmt == AV_SAMPLE_FMT_FLT)
            d.audio.push_back(reinterpret_cast<const float*>(frame->data[0])[i * channels]);
          else if (fmt == AV_SAMPLE_FMT_S16)
            d.audio.push_back(reinterpret_cast<const int16_t*>(frame->data[0])[i * channels] /
                              32768.0f);
        }
      }
      // Everything needed has been copied by now, so the frame's buffers can go back before the
      // next one is received.
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(raw, packet) >= 0) {
    AVCodecContext* c = packet->stream_index == vi   ? video.get()
                        : packet->stream_index == ai ? audio.get()
                                                     : nullptr;
    // Packets of further streams are skipped, yet they too must be released below.
    if (c) {
      // The frames are fetched right after each packet, which keeps room in the decoder so that it
      // can accept the next one.
      avcodec_send_packet(c, packet);
      take(c, c == video.get());
    }
    av_packet_unref(packet);
  }
  for (AVCodecContext* c : {video.get(), audio.get()}) {
    // A null packet marks the end of the stream and makes the decoder give up the frames it still
    // holds. Without this the last video frames would be missing and the count would fall short of
    // ticks_.
    avcodec_send_packet(c, nullptr);
    take(c, c == video.get());
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  return d;
}

// Samples past the end of s count as silence, because the sum stops there but is still divided by
// the full to - from. With from 0 and to 4, two samples of value 1 give sqrt(2 / 4), about 0.71.
// An empty range gives 0.
double Rms(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to && i < s.size(); ++i) sum += double{s[i]} * s[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

TEST_F(RenderCommandTest, VideosHoldEveryTickAndTheSong) {
  // The audio codec is a set because a WebM file may carry either of two. The upper-case ending
  // checks that the container is chosen without regard to letter case.
  struct Case {
    const char* name;
    const char* video;
    std::set<std::string> audio;
  } cases[] = {
      {"song.mp4", "h264", {"aac"}},
      {"song.mkv", "h264", {"aac"}},
      {"song.WEBM", "vp9", {"opus", "vorbis"}},
  };
  for (const Case& c : cases) {
    const std::string path = out_ / c.name;
    const CliRun r = Mixpack({"render", *mix_, path});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("wrote " + path), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << "no progress bar when the output is no terminal";
    const Decoded d = Decode(path);
    EXPECT_EQ(d.videoCodec, c.video) << c.name;
    EXPECT_TRUE(c.audio.count(d.audioCodec)) << c.name << " " << d.audioCodec;
    EXPECT_EQ(d.width, TF::kSkinWidth) << c.name;
    EXPECT_EQ(d.height, TF::kSkinHeight) << c.name;
    // One frame a tick, each 30 ms, from the song's start. (Matroska cannot
    // store the audio encoder's lead-in before 0: both streams start that
    // much later there, AAC's 1024 samples at most.)
    EXPECT_EQ(d.frames, ticks_) << c.name;
    EXPECT_GE(d.firstFrame, 0) << c.name;
    // The lead-in allowed for is short: 1024 samples last 23.2 ms at 44100 Hz, below the limit of
    // 25 ms and below one tick.
    EXPECT_LT(d.firstFrame, 0.025) << c.name;
    // Only the span from first to last frame is compared, so a common late start cancels out.
    EXPECT_NEAR(d.lastFrameEnd - d.firstFrame, static_cast<double>(ticks_) * 0.03, 0.002) << c.name;
    // The frames' colours, lossy but close: the middle of the visualization.
    ASSERT_EQ(d.luma.size(), static_cast<size_t>(ticks_)) << c.name;
    // The middle of the visualization in window coordinates, counted from the top as the decoded
    // planes are.
    const int x = TF::kVisLeft + kW / 2, y = TF::kVisTop + kH / 2;
    for (const TickCase& t : TickCases()) {
      if (t.tick == 13 || t.tick == 15) continue;  // the picture's quarters meet there
      // A VisPicture counts rows from the bottom, so the row kH / 2 from the top is row kH - 1 -
      // kH / 2 here.
      const uint32_t rgb = t.vis[(kH - 1 - kH / 2) * kW + kW / 2];
      // The chroma functions are given channel sums over a 2 x 2 block. The block is taken as one
      // flat colour, so each sum is four times the channel: 0x33 becomes 204.
      const int r4 = 4 * (rgb >> 16 & 0xFF), g4 = 4 * (rgb >> 8 & 0xFF), b4 = 4 * (rgb & 0xFF);
      const size_t f = static_cast<size_t>(t.tick);
      EXPECT_NEAR(d.luma[f][y * d.width + x], Yuv420::Luma(rgb), 4) << c.name << " " << t.why;
      // The index is worked out from left to right as ((y / 2) * width) / 2 + x / 2. For an even
      // width this is the chroma row times half the width: row 10 at width 72 starts at 360.
      EXPECT_NEAR(d.blue[f][y / 2 * d.width / 2 + x / 2], Yuv420::ChromaBlue(r4, g4, b4), 4)
          << c.name << " " << t.why;
      EXPECT_NEAR(d.red[f][y / 2 * d.width / 2 + x / 2], Yuv420::ChromaRed(r4, g4, b4), 4)
          << c.name << " " << t.why;
    }
    // The song: as long as it is, the tone where it plays and silence after.
    ASSERT_GT(d.audioRate, 0) << c.name;
    const double seconds = static_cast<double>(d.audio.size()) / d.audioRate;
    EXPECT_NEAR(seconds, static_cast<double>(songFrames_) / songRate_, 0.05) << c.name;
    const auto at = [&](double s) { return static_cast<size_t>(s * d.audioRate); };
    // A sine of amplitude A has an RMS of A divided by the square root of 2. The amplitude is in
    // 16-bit units, so it is first scaled by 32768 like the decoded samples.
    const double tone = TF::kWavAmplitude / 32768.0 / std::sqrt(2.0);
    // Both windows keep clear of the edges, where the codec may smear the tone: 0.05 to 0.70 s for
    // the tone and 0.85 to 1.45 s for the silence. The silence may hold at most 2 percent of the
    // tone's level.
    EXPECT_NEAR(Rms(d.audio, at(0.05), at(kToneSeconds - 0.05)), tone, tone * 0.1) << c.name;
    EXPECT_LT(Rms(d.audio, at(kToneSeconds + 0.1), at(kSongSeconds - 0.05)), tone * 0.02) << c.name;
  }
}

TEST_F(RenderCommandTest, TheProgressBarIsForTerminalsOnly) {
  const CliRun quiet = Mixpack({"render", *mix_, out_ / "q", "--frames", "0-3"});
  ASSERT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  const CliRun shown = Mixpack({"render", *mix_, out_ / "s.mp4"}, true);
  ASSERT_EQ(shown.code, 0) << shown.err;
  const std::string last = "] " + std::to_string(ticks_) + "/" + std::to_string(ticks_) + " ticks";
  // rfind with position 0 can match only at the start, so this is a test for a prefix. The
  // carriage return lets each new state of the bar overwrite the one before.
  EXPECT_EQ(shown.err.rfind("\r[", 0), 0u) << shown.err;
  EXPECT_NE(shown.err.find(last), std::string::npos) << shown.err;
  // The bar ends its line, so whatever is printed next starts on a new one.
  EXPECT_EQ(shown.err.back(), '\n');
  // The bar's own text: filled in proportion, the speed against 30 ms ticks.
  EXPECT_EQ(RenderProgress::Line(50, 100, 1.0),
            "[###############---------------] 50/100 ticks  50 frames/s  1.5x real time");
  // No ticks and no elapsed time must give an empty bar and zeros, not a division by zero.
  EXPECT_EQ(RenderProgress::Line(0, 0, 0.0),
            "[------------------------------] 0/0 ticks  0 frames/s  0.0x real time");
}

// A copy of the test mix with some entries replaced (empty bytes: an empty entry).
std::string MixWith(const std::string& from, const std::string& to,
                    const std::vector<std::pair<int, std::vector<uint8_t>>>& replace) {
  PackPtr pack(PackOpen(from.c_str()));
  PackBuilder builder;
  // Entries are read and added in index order, replaced or not, because their numbers carry their
  // meaning: 0 is the song and 1 the skin. An entry that reads as null is added as an empty one.
  for (int i = 0; i < pack->entryCount; ++i) {
    uint32_t size = 0;
    EntryBuffer e(static_cast<uint8_t*>(PackReadEntry(pack.get(), i, &size)));
    std::vector<uint8_t> bytes =
        e ? std::vector<uint8_t>(e.get(), e.get() + size) : std::vector<uint8_t>{};
    for (const auto& [index, content] : replace)
      if (index == i) bytes = content;
    builder.Add(bytes);
  }
  if (const Status written = builder.WriteFile(to, AtomicFile::Durability::kRenameOnly); !written)
    ADD_FAILURE() << written.error();
  return to;
}

TEST_F(RenderCommandTest, BadInputNamesTheProblemAndLeavesNoOutput) {
  const std::string junk = out_ / "junk.kvm";
  TF::WriteFile(junk, "ab");
  // Each of these damages one entry and leaves the rest intact, so the message must come from that
  // entry: a skin of three stray bytes, an empty song, and a song of four bytes in no audio
  // format.
  const std::string noSkin = MixWith(*mix_, out_ / "noskin.kvm", {{1, {1, 2, 3}}});
  const std::string noSong = MixWith(*mix_, out_ / "nosong.kvm", {{0, {}}});
  const std::string badSong = MixWith(*mix_, out_ / "badsong.kvm", {{0, {9, 9, 9, 9}}});
  TF::WriteFile(out_ / "keep.mp4", "a user's file");
  TF::WriteFile(out_ / "afile", "x");
  fs::create_directories(out_ / "afolder.mp4");
  fs::create_directories(out_ / "afolder.png");
  // Taken after all the inputs are in place, and recursively, so that any file or folder a failed
  // run adds changes the set.
  const std::set<std::string> before = [&] {
    std::set<std::string> s;
    for (const auto& e : fs::recursive_directory_iterator(out_.path())) s.insert(e.path().string());
    return s;
  }();
  const std::string good = *mix_;
  // kUsage is expected when the command line itself is wrong, kFailed when it is well formed but
  // the mix or the output cannot be used.
  struct Case {
    std::vector<std::string> args;  // "@" the temporary folder
    int code;
    std::string fragment;
  } cases[] = {
      {{"render"}, MixpackCli::kUsage, "render needs a mix and an output"},
      {{"render", good}, MixpackCli::kUsage, "render needs a mix and an output"},
      {{"render", good, "@/x.avi"}, MixpackCli::kUsage, "no video name"},
      {{"render", good, "@/f", "--frames", "5"}, MixpackCli::kUsage, "FIRST-LAST"},
      {{"render", good, "@/f", "--frames", "6-5"}, MixpackCli::kUsage, "FIRST-LAST"},
      {{"render", good, "@/f", "--tick", "-1"}, MixpackCli::kUsage, "takes a tick number"},
      {{"render", good, "@/f", "--tick", "1", "--frames", "1-2"}, MixpackCli::kUsage, "not more"},
      {{"render", good, "@/x.mp4", "--background", "red"}, MixpackCli::kUsage, "RRGGBB"},
      {{"render", good, "@/x.mp4", "--fast"}, MixpackCli::kUsage, "unknown option \"--fast\""},
      {{"render", good, "@/x.mp4", "--tick"}, MixpackCli::kUsage, "--tick needs a value"},
      {{"render", "@/missing.kvm", "@/x.mp4"}, MixpackCli::kFailed, "@/missing.kvm"},
      {{"render", junk, "@/x.mp4"}, MixpackCli::kFailed, junk},
      {{"render", noSkin, "@/keep.mp4"}, MixpackCli::kFailed, "the player refuses the mix's skin"},
      {{"render", noSong, "@/f", "--tick", "0"}, MixpackCli::kFailed, "the mix holds no song"},
      {{"render", badSong, "@/x.webm"}, MixpackCli::kFailed, "the song (entry 0)"},
      {{"render", good, "@/f", "--tick", "100000"}, MixpackCli::kFailed, "past its end"},
      // The output is looked at first: a bad mix is not even opened.
      {{"render", junk, "@/nothere/x.mp4"}, MixpackCli::kFailed, "@/nothere/x.mp4"},
      {{"render", junk, "@/afolder.mp4"}, MixpackCli::kFailed, "not a regular file"},
      {{"render", junk, "@/afolder.png", "--tick", "0"}, MixpackCli::kFailed, "not a regular file"},
      {{"render", junk, "@/afile", "--frames", "0-2"}, MixpackCli::kFailed, "not a folder"},
      {{"render", junk, "@/nothere/f", "--tick", "0"},
       MixpackCli::kFailed,
       "cannot make the folder"},
  };
  for (Case& c : cases) {
    auto at = [&](const std::string& s) {
      return !s.empty() && s[0] == '@' ? out_.path() + s.substr(1) : s;
    };
    // The arguments are expanded in place, and the fragment below goes through the same step,
    // since the messages name the real path and not the "@" form.
    for (std::string& a : c.args) a = at(a);
    const CliRun r = Mixpack(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(at(c.fragment)), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    std::set<std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(out_.path()))
      after.insert(e.path().string());
    EXPECT_EQ(after, before) << "nothing written, nothing left: " << c.args.back();
    // The set of names would not notice a file that was emptied or overwritten, so the size is
    // checked too. "a user's file" is 13 bytes, and the case with the bad skin aims its output at
    // this very file.
    EXPECT_EQ(TF::ReadBytes(out_ / "keep.mp4").size(), 13u) << "a user's file stays";
  }
}

}  // namespace

namespace {

// Needs a real process, since a signal sent to this one would hit the test program itself. The
// environment variable must name the folder that holds the mixpack program and its demo mix.
TEST(RenderInterrupted, SigintOrSigtermLeavesNoOutput) {
  const char* bundle = std::getenv("TUNEBOX_BUNDLE_DIR");
  ASSERT_NE(bundle, nullptr);
  for (int sig : {SIGINT, SIGTERM}) {
    // The child's error text goes to a second folder, so that an empty out folder means that the
    // render left nothing.
    TempFolder out("render-signal"), logs("render-signal-log");
    ChildProcess::Options options;
    options.errPath = logs / "err.txt";
    ChildProcess child({std::string(bundle) + "/mixpack", "render",
                        std::string(bundle) + "/Mixes/demo.kvm", out / "demo.mp4"},
                       options);
    ASSERT_TRUE(child.started());
    // The video's temporary appears beside it before the mix is even opened.
    while (!child.Ended() && fs::is_empty(out.path())) ::usleep(1000);
    child.Signal(sig);
    const RunResult r = child.Wait();
    EXPECT_TRUE(r.exited) << sig;
    // The child has to catch the signal, clean up and return its ordinary failure code. The
    // default action would end it at once, with no message and with the temporary still in place.
    EXPECT_EQ(r.code, MixpackCli::kFailed) << sig;
    EXPECT_NE(r.err.find("interrupted; nothing was written"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(out.path())) << sig;
  }
}

}  // namespace
