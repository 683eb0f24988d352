/*
 * Runs the mixpack command line inside the test process and checks its exit code, its output, its
 * messages and the files it leaves. Most tests first build a small mix or skin from fixture
 * folders and then hand the result, or a damaged or altered copy, to list, dump, extract or sfx.
 * Extracting and building again must give the same bytes, and a refused command must leave no
 * output behind. The sfx tests also need the launcher's head, and one of them the mixpack program
 * itself, both found through BundleFile. The registry test works on the settings store instead of
 * a pack.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "launcher/ParcelFile.h"
#include "platform/SettingsStore.h"
#include "player/mix/CStampSeq.h"
#include "player/mix/PackFile.h"
#include "player/skin/CSkin.h"
#include "tests/support/BmpVariants.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolFixtures.h"
#include "tools/authoring/PackBuilder.h"
#include "tools/mixpack/MixpackCli.h"

namespace fs = std::filesystem;

namespace {

// What one run leaves behind: the exit code and the two text streams, kept apart so that a test
// can tell normal output from messages.
struct CliRun {
  int code;
  std::string out, err;
};

// Calls the tool's entry point directly with string streams in place of the console, so no process
// is started and the arguments need no shell quoting.
CliRun Mixpack(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = MixpackCli::Run(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(MixpackCli, HelpExplainsEveryCommand) {
  const CliRun r = Mixpack({"--help"});
  EXPECT_EQ(r.code, MixpackCli::kOk);
  for (const char* word :
       {"mixpack skin SRC -o NAME.kvs", "mixpack mix SRC -o NAME.kvm", "mixpack list FILE",
        "mixpack dump FILE", "mixpack extract FILE DIR", "mixpack render MIX OUT.mp4",
        "--frames A-B", "--tick N", "--background RRGGBB", "help skin|mix|cues"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  for (const char* topic : {"skin", "mix", "cues"}) {
    const CliRun t = Mixpack({"help", topic});
    EXPECT_EQ(t.code, MixpackCli::kOk) << topic;
    // A length is enough here: it tells a real help page from a one-line answer without fixing its
    // wording.
    EXPECT_GT(t.out.size(), 200u) << topic;
  }
}

TEST(MixpackCli, CommandLineMistakesAreUsageErrors) {
  // Missing operands, operands too many, options without a value and unknown words. They end with
  // kUsage, unlike a well-formed command whose input turns out to be unusable, which ends with
  // kFailed.
  const std::vector<std::vector<std::string>> cases = {{"skin"},
                                                       {"skin", "src"},
                                                       {"mix", "src", "-o"},
                                                       {"list"},
                                                       {"dump", "a", "b"},
                                                       {"extract", "a"},
                                                       {"frobnicate"},
                                                       {"help", "x"},
                                                       {"sfx"},
                                                       {"sfx", "a"},
                                                       {"sfx", "a", "b", "c"},
                                                       {"sfx", "a", "b", "--launcher"},
                                                       {"registry"},
                                                       {"registry", "set", "k", "n"},
                                                       {"registry", "get"},
                                                       {"registry", "wipe", "k"}};
  for (const auto& args : cases) {
    const CliRun r = Mixpack(args);
    EXPECT_EQ(r.code, MixpackCli::kUsage) << args[0];
    EXPECT_NE(r.err.find("mixpack --help"), std::string::npos) << r.err;
  }
}

TEST(MixpackCli, BadInputLeavesNoOutputFile) {
  // output names what must not exist afterwards, relative to the temporary folder; it is empty for
  // cases that have nothing to look for. fragment may start with "@" too, since messages quote the
  // path as it was given.
  struct Case {
    std::vector<std::string> args;  // "@" is replaced by the temporary folder
    std::string output;
    const char* fragment;
  } cases[] = {
      {{"skin", "@/nothere", "-o", "@/out.kvs"}, "out.kvs", "@/nothere: not a skin source folder"},
      {{"skin", "@/badskin", "-o", "@/out.kvs"},
       "out.kvs",
       "missing required parts: buttons/EQD.png"},
      {{"mix", "@/badmix", "-o", "@/out.kvm"},
       "out.kvm",
       "@/badmix/cues.txt:1: unknown cue kind \"wobble\""},
      {{"mix", "@/nothere", "-o", "@/out.kvm"}, "out.kvm", "not a mix source folder"},
      {{"list", "@/junk.kvm"}, "", "@/junk.kvm: not a pack file"},
      {{"dump", "@/missing.kvm"}, "", "@/missing.kvm: cannot open"},
      {{"extract", "@/junk.kvm", "@/ex"}, "ex", "not a pack file"},
      {{"extract", "@/out-good.kvs", "@/full"}, "", "already exists and is not an empty folder"},
  };
  // Not const, because the placeholders in args are replaced in place.
  for (Case& c : cases) {
    TempFolder tmp;
    // The list names the parts to leave out, so this skin lacks just the one button picture the
    // message must mention.
    ToolFixtures::WriteSkinFolder(tmp / "badskin", {"buttons/EQD.png"});
    ToolFixtures::WriteMixFolder(tmp / "badmix");
    ToolFixtures::WriteFile(tmp / "badmix/cues.txt", "1 wobble\n");
    ToolFixtures::WriteFile(tmp / "junk.kvm", "ab");
    ToolFixtures::WriteFile(tmp / "full/keep.txt", "user file");
    ToolFixtures::WriteSkinFolder(tmp / "goodskin");
    // The last case needs a valid skin package, so that the folder already in use is the reason
    // for its refusal and not the input.
    ASSERT_EQ(Mixpack({"skin", tmp / "goodskin", "-o", tmp / "out-good.kvs"}).code, 0);
    for (std::string& a : c.args) {
      // "@/out.kvs" becomes the folder's path followed by "/out.kvs": the "@" is dropped and the
      // slash kept.
      if (a[0] == '@') a = tmp.path() + a.substr(1);
    }
    std::string fragment = c.fragment;
    if (fragment[0] == '@') fragment = tmp.path() + fragment.substr(1);
    const CliRun r = Mixpack(c.args);
    EXPECT_EQ(r.code, MixpackCli::kFailed) << c.args[0] << " " << c.args[1];
    EXPECT_NE(r.err.find(fragment), std::string::npos) << r.err;
    if (!c.output.empty()) {
      EXPECT_FALSE(fs::exists(tmp / c.output)) << c.output;
    }
    // "user file" is 9 bytes long, so the size shows that the file is neither removed nor emptied.
    EXPECT_EQ(ToolFixtures::ReadBytes(tmp / "full/keep.txt").size(), 9u) << "a user's file stays";
    // Nothing half-written is left beside the outputs either (temporaries are hidden files).
    for (const auto& e : fs::directory_iterator(tmp.path()))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

TEST(MixpackCli, ListDumpAndExtractAMix) {
  TempFolder tmp;
  ToolFixtures::WriteMixFolder(tmp / "src");
  ASSERT_EQ(Mixpack({"mix", tmp / "src", "-o", tmp / "a.kvm"}).code, 0);
  const CliRun list = Mixpack({"list", tmp / "a.kvm"});
  EXPECT_EQ(list.code, 0) << list.err;
  // The 33 entries are song, skin and cue table at 0 to 2, stamp slots at 3 to 26 and picture
  // slots at 27 to 32. So picture slot 5 is the last entry, and listing it shows that empty slots
  // are listed too.
  EXPECT_NE(list.out.find("33 entries"), std::string::npos);
  EXPECT_NE(list.out.find("cue table"), std::string::npos);
  EXPECT_NE(list.out.find("background picture 5"), std::string::npos);
  const CliRun dump = Mixpack({"dump", tmp / "a.kvm"});
  EXPECT_EQ(dump.code, 0) << dump.err;
  // A tick lasts 30 ms, so the stamp cue at tick 60 is shown at 1.80 s. Stamp 1 stands at entry 3
  // + 1 and picture 1 at entry 27 + 1.
  for (const char* line : {"wmav2 in asf", "cues: 9", "1.80 s  stamp 0 -3 20", "picture show 1",
                           "(ignored by the player)", "(runs at tick 2)",
                           "stamp 1 (entry 4): 2 frames, starts at frame 1, offset 2,-3",
                           "picture 1 (entry 28): 40 x 30", "button MUTE", "the player loads it"})
    EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
  // The target is given with a slash at its end, which extract has to accept.
  const CliRun ex = Mixpack({"extract", tmp / "a.kvm", tmp / "ex/"});
  EXPECT_EQ(ex.code, 0) << ex.err;
  // The source had song.wav; the extracted folder gets the song in the form the mix stores.
  EXPECT_TRUE(fs::exists(tmp / "ex/song.wma"));
  EXPECT_TRUE(fs::exists(tmp / "ex/skin/buttons/PLAYD.png"));
  EXPECT_TRUE(fs::exists(tmp / "ex/stamps/01/frame-001.png"));
  EXPECT_TRUE(fs::exists(tmp / "ex/pictures/picture-1.png"));
  ASSERT_EQ(Mixpack({"mix", tmp / "ex", "-o", tmp / "b.kvm"}).code, 0);
  // Equal bytes mean that the extracted folder keeps whatever the build depends on: the song, the
  // settings, the order and the colours.
  EXPECT_EQ(ToolFixtures::ReadBytes(tmp / "a.kvm"), ToolFixtures::ReadBytes(tmp / "b.kvm"));
}

// The largest tick a cue script may hold, through mix and dump: its time in
// seconds is computed without overflowing.
TEST(MixpackCli, DumpShowsTheTimeOfTheLargestTick) {
  TempFolder tmp;
  ToolFixtures::WriteMixFolder(tmp / "src");
  // 2147483647 is the largest 32-bit signed number. At 30 ms a tick it makes 64424509410 ms, far
  // beyond 32 bits, and must be printed as 64424509.41 s.
  ToolFixtures::WriteFile(tmp / "src/cues.txt", "2147483647 none\n100000000 colour 3\n");
  ASSERT_EQ(Mixpack({"mix", tmp / "src", "-o", tmp / "a.kvm"}).code, 0);
  const CliRun dump = Mixpack({"dump", tmp / "a.kvm"});
  EXPECT_EQ(dump.code, 0) << dump.err;
  // Each text is looked for on its own, so the order of the two cues in the output is not tested.
  for (const char* line :
       {"  2147483647  64424509.41 s  none\n", "  100000000  3000000.00 s  colour 3\n"})
    EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
}

}  // namespace

namespace {

// Damaged mixes and skins are outside input: every command answers with a
// result or a message, never a crash or an overrun (the sanitizer build runs this).
TEST(MixpackCli, DamagedFilesGetAnAnswer) {
  TempFolder tmp;
  ToolFixtures::WriteMixFolder(tmp / "src");
  ASSERT_EQ(Mixpack({"mix", tmp / "src", "-o", tmp / "a.kvm"}).code, 0);
  ASSERT_EQ(Mixpack({"skin", tmp / "src/skin", "-o", tmp / "a.kvs"}).code, 0);
  for (const char* name : {"a.kvm", "a.kvs"}) {
    const std::vector<uint8_t> good = ToolFixtures::ReadBytes(tmp / name);
    std::vector<std::vector<uint8_t>> damaged;
    // Cuts the file after a few bytes, after 20, after a third and just before its last byte, so
    // that reading can run out at different depths.
    for (size_t cut : {size_t{3}, size_t{4}, size_t{20}, good.size() / 3, good.size() - 1})
      damaged.emplace_back(good.begin(), good.begin() + cut);
    // Flips one byte at a time, near the start and in the middle. These places assume a file
    // longer than 44 bytes.
    for (size_t at :
         {size_t{0}, size_t{3}, size_t{8}, size_t{12}, size_t{28}, size_t{44}, good.size() / 2}) {
      std::vector<uint8_t> d = good;
      // XOR with 0xFF inverts all eight bits, so the byte is sure to differ from the good one.
      d[at] ^= 0xFF;
      damaged.push_back(d);
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
      const std::string path = tmp / (std::to_string(i) + "-" + name);
      ToolFixtures::WriteFile(path, std::string(damaged[i].begin(), damaged[i].end()));
      for (const char* cmd : {"list", "dump"}) {
        const CliRun r = Mixpack({cmd, path});
        // Some damage may go unnoticed or do no harm, so success is allowed; any other exit code
        // is not.
        EXPECT_TRUE(r.code == MixpackCli::kOk || r.code == MixpackCli::kFailed)
            << cmd << " " << path;
      }
      // Each file is extracted into a folder of its own, because extract refuses one that already
      // has something in it. When it fails it must also say why.
      const CliRun ex = Mixpack({"extract", path, tmp / ("ex" + std::to_string(i) + name)});
      EXPECT_TRUE(ex.code == MixpackCli::kOk || (ex.code == MixpackCli::kFailed && !ex.err.empty()))
          << path;
    }
  }
}

}  // namespace

namespace {

// The player's skin model is the one rule of what a skin is: every skin that
// it loads, list and dump call loadable and dump describes; every skin it
// refuses, both call refused with the player's reason, naming the entry.
TEST(MixpackCli, ThePlayerAndTheToolAgreeOnEverySkin) {
  const SkinFixture plain;
  // The same mask as palette indices, rows from the top: the comparison gives 1 for pure green and
  // 0 for the rest, which are the places of green and black in the palette. The RLE and OS/2 cases
  // are made from it.
  PalettedPicture indexedMask;
  indexedMask.width = plain.mask.width();
  indexedMask.height = plain.mask.height();
  indexedMask.palette = {0x00000000, SkinFixture::kPureGreen};
  for (int y = 0; y < indexedMask.height; ++y)
    for (int x = 0; x < indexedMask.width; ++x)
      indexedMask.indices.push_back(plain.mask.PixelFromTop(x, y) == SkinFixture::kPureGreen);
  std::vector<uint8_t> manyColours = SkinFixture::ButtonRecord(SkinFixture::ButtonPicture(0, 0));
  // The two bytes are the low and the high half of the count: 0x2C is 44, and 44 + 1 * 256 = 300.
  manyColours[12] = 0x2C;  // 300 palette entries, all present
  manyColours[13] = 0x01;
  // The record has 2 palette entries already, so 298 more of 8 bytes each, 2384 bytes in all, make
  // the palette as long as the new count says. They go in directly after the 16-byte header;
  // without them the reader would take pixel data for palette.
  manyColours.insert(manyColours.begin() + 16, 8 * (300 - 2), 0x40);
  // change alters a fresh fixture before it is written out. says is looked at when loads is false,
  // and then both the player's reason and the tool's message must contain it.
  struct Case {
    const char* name;
    std::function<void(SkinFixture&)> change;
    bool loads;
    const char* says;  // the player's reason, when it refuses
  };
  const std::vector<Case> cases = {
      {"as made", [](SkinFixture&) {}, true, ""},
      {"RLE8 mask", [&](SkinFixture& f) { f.entries[2] = BmpVariants::Rle(indexedMask, 8); }, true,
       ""},
      {"RLE4 mask", [&](SkinFixture& f) { f.entries[2] = BmpVariants::Rle(indexedMask, 4); }, true,
       ""},
      {"16-bit mask", [&](SkinFixture& f) { f.entries[2] = BmpVariants::Rgb16(plain.mask); }, true,
       ""},
      {"5-6-5 mask",
       [&](SkinFixture& f) {
         f.entries[2] = BmpVariants::BitFields(plain.mask, 16, BmpVariants::k565);
       },
       true, ""},
      {"32-bit bit-field mask",
       [&](SkinFixture& f) {
         f.entries[2] = BmpVariants::BitFields(plain.mask, 32, {0xFF, 0xFF00, 0xFF0000, 0}, true);
       },
       true, ""},
      {"OS/2 mask", [&](SkinFixture& f) { f.entries[2] = BmpVariants::Core(indexedMask, 8); }, true,
       ""},
      {"OS/2 skin picture",
       [&](SkinFixture& f) { f.entries[0] = BmpVariants::Core24(plain.picture); }, true, ""},
      {"a button of 300 colours", [&](SkinFixture& f) { f.entries[4] = manyColours; }, true, ""},
      {"mask not a BMP",
       [](SkinFixture& f) {
         f.entries[2] = {'B', 'M', 0, 0};
       },
       false, "entry 2 (visualization mask): BMP"},
      {"mask RLE cut off",
       [&](SkinFixture& f) {
         // In RLE8 data a 0 followed by 9 announces nine literal pixels, but a single byte
         // follows, so the run goes past the end of the data.
         f.entries[2] = BmpVariants::RleFromData(16, 12, 8, {0, 0xFF00}, {0, 9, 1});
       },
       false, "entry 2 (visualization mask): BMP: absolute run"},
      {"skin picture not a BMP",
       [](SkinFixture& f) {
         f.entries[0] = {'B', 'M', 0, 0};
       },
       false, "entry 0 (skin picture)"},
      {"button of width 0", [](SkinFixture& f) { f.entries[5][0] = f.entries[5][1] = 0; }, false,
       "entry 5 (button OPEN picture F.bmp)"},
      {"no visualization area",
       [](SkinFixture& f) {
         f.SetRect(60, Rect{5, 5, 5, 9});
       },
       false, "entry 60"},
      {"no button rectangle", [](SkinFixture& f) { f.Omit(50); }, false, "entry 50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    SkinFixture f;
    c.change(f);
    // The same skin is written twice: under this path for the command line, and as "Tried" in a
    // skins folder, where the player's model picks it by name.
    const std::string path = f.WriteTo(tmp.path(), "skin");
    ASSERT_FALSE(path.empty());
    fs::create_directory(tmp / "skins");
    ASSERT_FALSE(f.WriteTo(tmp / "skins", "Tried").empty());
    CSkin skin;
    // The folder and the name have to be set before Load, which takes no path itself.
    skin.skinsDir = tmp / "skins";
    skin.Select("Tried");
    std::string why;
    // The player's own verdict comes first; the command line is then held to the same one.
    EXPECT_EQ(skin.Load(&why), c.loads) << why;
    if (!c.loads) {
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }

    const CliRun dump = Mixpack({"dump", path});
    // dump fails on a refused skin and gives the reason as an error, while list still succeeds and
    // puts the refusal into its normal output.
    EXPECT_EQ(dump.code, c.loads ? MixpackCli::kOk : MixpackCli::kFailed) << dump.err;
    const CliRun list = Mixpack({"list", path});
    EXPECT_EQ(list.code, MixpackCli::kOk) << list.err;
    if (c.loads) {
      EXPECT_NE(dump.out.find("the player loads it"), std::string::npos) << dump.out;
      // The size is the same in all the loading cases, whichever BMP form the mask was stored in.
      EXPECT_NE(dump.out.find("vis mask       16 x 12"), std::string::npos) << dump.out;
      EXPECT_NE(list.out.find("the player loads it"), std::string::npos) << list.out;
    } else {
      EXPECT_NE(dump.err.find(std::string("the player REFUSES this skin: ") + c.says),
                std::string::npos)
          << dump.err;
      EXPECT_NE(list.out.find(std::string("the player REFUSES it: ") + c.says), std::string::npos)
          << list.out;
    }
  }
}

// Opening a FIFO for reading normally waits until someone opens it for writing. No writer comes
// here, so a command that opened it that way before checking the kind of file would hang instead
// of failing.
TEST(MixpackCli, AFifoNamedAsAFileIsRefusedAtOnce) {
  TempFolder tmp;
  ASSERT_EQ(mkfifo((tmp / "music.kvm").c_str(), 0600), 0);
  for (const char* cmd : {"list", "dump"}) {
    const CliRun r = Mixpack({cmd, tmp / "music.kvm"});
    EXPECT_EQ(r.code, MixpackCli::kFailed) << cmd;
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
  }
  const CliRun ex = Mixpack({"extract", tmp / "music.kvm", tmp / "out"});
  EXPECT_EQ(ex.code, MixpackCli::kFailed);
}

// An empty stamp frame (a side of 0) keeps its place through extract and
// build: it comes back as one transparent pixel, which draws nothing.
TEST(MixpackCli, AnEmptyStampFrameSurvivesExtractAndBuild) {
  TempFolder tmp;
  ToolFixtures::WriteMixFolder(tmp / "src");
  ASSERT_EQ(Mixpack({"mix", tmp / "src", "-o", tmp / "a.kvm"}).code, 0);
  const std::vector<uint8_t> mix = ToolFixtures::ReadBytes(tmp / "a.kvm");
  PackPtr pack(PackOpenMemory(mix.data(), mix.size()));
  ASSERT_TRUE(pack);
  // Copies the mix entry by entry in the same order, so that each entry keeps its number while the
  // content of entry 3, stamp 0, is exchanged.
  PackBuilder rebuilt;
  for (int i = 0; i < pack->entryCount; ++i) {
    uint32_t size = 0;
    EntryBuffer e(static_cast<uint8_t*>(PackReadEntry(pack.get(), i, &size)));
    std::vector<uint8_t> content =
        e ? std::vector<uint8_t>(e.get(), e.get() + size) : std::vector<uint8_t>{};
    if (i == 3) {
      // Stamp 0 with its middle frame emptied: width 0, no rows.
      PackPtr stamp(PackOpenMemory(content.data(), content.size()));
      ASSERT_TRUE(stamp);
      PackBuilder frames;
      for (int k = 0; k < stamp->entryCount; ++k) {
        uint32_t n = 0;
        EntryBuffer fe(static_cast<uint8_t*>(PackReadEntry(stamp.get(), k, &n)));
        std::vector<uint8_t> frame(fe.get(), fe.get() + n);
        // Entry 0 of the package is not a frame, so entry 2 is frame 1, the middle one of three.
        if (k == 2) {
          // Bytes 0 and 1 are the width; the height is left as it was.
          frame[0] = frame[1] = 0;
          // Keeps the 16-byte header and the palette of 8 bytes an entry and drops the pixel rows,
          // since a frame of width 0 has none. With 5 palette entries, 56 bytes would remain.
          frame.resize(16 + 8 * (frame[12] | frame[13] << 8));
        }
        frames.Add(frame);
      }
      content = frames.Build();
    }
    // An empty slot still has to be added, or the entries after it would move down by one number.
    if (content.empty())
      rebuilt.AddEmpty();
    else
      rebuilt.Add(content);
  }
  // The built bytes are held in one named vector, because both iterators must come from the same
  // object.
  ToolFixtures::WriteFile(tmp / "b.kvm", [&] {
    const std::vector<uint8_t> b = rebuilt.Build();
    return std::string(b.begin(), b.end());
  }());
  const CliRun ex = Mixpack({"extract", tmp / "b.kvm", tmp / "ex"});
  ASSERT_EQ(ex.code, 0) << ex.err;
  ASSERT_EQ(Mixpack({"mix", tmp / "ex", "-o", tmp / "c.kvm"}).code, 0);
  const std::vector<uint8_t> again = ToolFixtures::ReadBytes(tmp / "c.kvm");
  PackPtr built(PackOpenMemory(again.data(), again.size()));
  ASSERT_TRUE(built);
  uint32_t size = 0;
  EntryBuffer stamp(static_cast<uint8_t*>(PackReadEntry(built.get(), 3, &size)));
  ASSERT_TRUE(stamp);
  CStampSeq seq;
  ASSERT_TRUE(seq.LoadFromMemory(stamp.get(), size));
  // The count has to be unchanged: a dropped frame would shift the ones after it and the starting
  // frame with them.
  ASSERT_EQ(seq.frameCount(), ToolFixtures::kStampFrames[0]);
  // Frame 1 is the emptied one; the colour of its pixels does not matter as long as their opacity
  // is 0.
  const CStampImage& blank = *seq.images[1];
  for (int r = 0; r < blank.height; ++r)
    for (int c = 0; c < blank.width; ++c) EXPECT_EQ(blank.At(r, c) >> 24, 0u);
}

// Path of a program that belongs to the bundle. When TUNEBOX_BUNDLE_DIR is not set the bare name
// is returned, so a file read through it is looked for in the working directory.
std::string BundleFile(const std::string& name) {
  const char* bundle = std::getenv("TUNEBOX_BUNDLE_DIR");
  return bundle ? std::string(bundle) + "/" + name : name;
}

// Lines after the first: what list and dump say of the entries themselves.
std::string AfterFirstLine(const std::string& text) {
  const size_t newline = text.find('\n');
  return newline == std::string::npos ? std::string() : text.substr(newline + 1);
}

// Names in the folder that start with a dot, the form the tool's temporaries have; an empty result
// means that none was left behind.
std::vector<std::string> HiddenNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
  return names;
}

TEST(MixpackSfx, JoinsTheHeadAndTheMixAndReadsBackTheSame) {
  TempFolder tmp;
  ToolFixtures::WriteMixFolder(tmp / "src");
  ASSERT_EQ(Mixpack({"mix", tmp / "src", "-o", tmp / "a.kvm"}).code, 0);
  const std::string head = BundleFile("parcel");
  const CliRun made = Mixpack({"sfx", tmp / "a.kvm", tmp / "a-to-mail", "--launcher", head});
  ASSERT_EQ(made.code, MixpackCli::kOk) << made.err;
  EXPECT_NE(made.out.find("wrote " + tmp / "a-to-mail"), std::string::npos) << made.out;

  // The expected file is the head followed directly by the mix, with nothing between or after
  // them.
  std::vector<uint8_t> expected = ToolFixtures::ReadBytes(head);
  const std::vector<uint8_t> mix = ToolFixtures::ReadBytes(tmp / "a.kvm");
  expected.insert(expected.end(), mix.begin(), mix.end());
  EXPECT_EQ(ToolFixtures::ReadBytes(tmp / "a-to-mail"), expected);
  struct stat st;
  ASSERT_EQ(::stat((tmp / "a-to-mail").c_str(), &st), 0);
  // The owner's execute bit must be set, since the joined file is meant to be started as a
  // program.
  EXPECT_TRUE(st.st_mode & S_IXUSR) << "runnable";
  EXPECT_TRUE(HiddenNames(tmp.path()).empty());

  for (const char* cmd : {"list", "dump"}) {
    const CliRun plain = Mixpack({cmd, tmp / "a.kvm"});
    const CliRun self = Mixpack({cmd, tmp / "a-to-mail"});
    ASSERT_EQ(self.code, MixpackCli::kOk) << cmd << ": " << self.err;
    EXPECT_NE(self.out.find("self-extracting (a 53248-byte launcher, then a "), std::string::npos)
        << self.out;
    EXPECT_NE(self.out.find("33 entries"), std::string::npos) << self.out;
    // The first line describes the container and differs between the two files; from the second
    // line on, the joined file must read like the plain mix.
    EXPECT_EQ(AfterFirstLine(self.out), AfterFirstLine(plain.out)) << cmd;
  }
  const CliRun ex = Mixpack({"extract", tmp / "a-to-mail", tmp / "ex"});
  ASSERT_EQ(ex.code, MixpackCli::kOk) << ex.err;
  ASSERT_EQ(Mixpack({"mix", tmp / "ex", "-o", tmp / "b.kvm"}).code, 0);
  // Extracting from the joined file and building again gives the original mix, so the head has
  // left no trace in the content.
  EXPECT_EQ(ToolFixtures::ReadBytes(tmp / "b.kvm"), mix);
}

// The program finds the head beside itself, as the bundle has them.
TEST(MixpackSfx, TheBundledToolFindsTheHeadBesideIt) {
  TempFolder tmp;
  ToolFixtures::WriteMixFolder(tmp / "src");
  ASSERT_EQ(Mixpack({"mix", tmp / "src", "-o", tmp / "a.kvm"}).code, 0);
  // Built piece by piece: GCC 12 warns falsely of "'" + string in Release.
  std::string command = "'";
  // The division binds tighter than the plus, so each path is complete before the quotes are put
  // around it. The quotes keep spaces in a path together, but a path must not contain a single
  // quote itself.
  command +=
      BundleFile("mixpack") + "' sfx '" + tmp / "a.kvm" + "' '" + tmp / "out" + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // The exit status has a meaning only when the process ended normally, so WIFEXITED is asked
  // first.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  const std::vector<uint8_t> out = ToolFixtures::ReadBytes(tmp / "out");
  ASSERT_EQ(out.size(), ParcelFile::kHeadSize + fs::file_size(tmp / "a.kvm"));
  EXPECT_TRUE(ParcelFile::IsSelfExtracting(out.data(), out.size()));
  // The tool was given no --launcher, so equal bytes show that it took the bundle's own head.
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + ParcelFile::kHeadSize),
            ToolFixtures::ReadBytes(BundleFile("parcel")));
}

TEST(MixpackSfx, RefusesWhatThePlayerWouldNotPlay) {
  TempFolder tmp;
  ToolFixtures::WriteMixFolder(tmp / "src");
  ASSERT_EQ(Mixpack({"mix", tmp / "src", "-o", tmp / "good.kvm"}).code, 0);
  ASSERT_EQ(Mixpack({"skin", tmp / "src/skin", "-o", tmp / "skin.kvs"}).code, 0);
  const std::vector<uint8_t> skin = ToolFixtures::ReadBytes(tmp / "skin.kvs");
  ToolFixtures::WriteWav(tmp / "song.wav", 0.5);
  {
    // The skin in this pack is good, which leaves the song as the one reason to refuse it.
    PackBuilder wavSong;  // a song the converter cannot read
    wavSong.Add(ToolFixtures::ReadBytes(tmp / "song.wav"));
    wavSong.Add(skin);
    ASSERT_TRUE(wavSong.WriteFile(tmp / "wav-song.kvm"));
    PackBuilder noSkin;
    noSkin.Add(ToolFixtures::ReadBytes(tmp / "good.kvm"));  // any bytes: checked after the skin
    noSkin.AddEmpty();
    ASSERT_TRUE(noSkin.WriteFile(tmp / "no-song-skin.kvm"));
    // The reverse of the first pack: a good song, taken from entry 0 of the good mix, with four
    // bytes in place of a skin.
    PackBuilder badSkin;
    std::vector<uint8_t> song;
    {
      PackPtr good(PackOpen((tmp / "good.kvm").c_str()));
      uint32_t size = 0;
      EntryBuffer entry(static_cast<uint8_t*>(PackReadEntry(good.get(), 0, &size)));
      // The song is copied out because the entry buffer and the opened pack both end with this
      // block.
      song.assign(entry.get(), entry.get() + size);
    }
    badSkin.Add(song);
    badSkin.Add({1, 2, 3, 4});
    ASSERT_TRUE(badSkin.WriteFile(tmp / "bad-skin.kvm"));
  }
  const std::string head = BundleFile("parcel");
  // A valid joined file, used below as input: sfx must not put a second head before it.
  ASSERT_EQ(Mixpack({"sfx", tmp / "good.kvm", tmp / "good-sfx", "--launcher", head}).code, 0);
  ToolFixtures::WriteFile(tmp / "junk.kvm", "not a mix at all");
  // One row for each refusal. The first seven vary the mix and keep a good head; the last three
  // keep the good mix and vary the launcher.
  struct Case {
    std::string mix;
    std::string launcher;
    std::string says;
  } cases[] = {
      {tmp / "junk.kvm", head, "not a pack file"},
      {tmp / "missing.kvm", head, "cannot open"},
      {tmp / "skin.kvs", head, "not a mix the player plays: a skin package, not a mix"},
      {tmp / "wav-song.kvm", head, "its song (entry 0) is not Windows Media Audio"},
      {tmp / "no-song-skin.kvm", head, "not a mix the player plays"},
      {tmp / "bad-skin.kvm", head, "the player does not load its skin (entry 1)"},
      {tmp / "good-sfx", head, "is self-extracting already"},
      {tmp / "good.kvm", tmp / "good.kvm", "not the launcher's head"},
      {tmp / "good.kvm", BundleFile("mixpack"), "not the launcher's head"},
      {tmp / "good.kvm", tmp / "no-launcher", "no-launcher: cannot open"},
  };
  for (const Case& c : cases) {
    const CliRun r = Mixpack({"sfx", c.mix, tmp / "out", "--launcher", c.launcher});
    EXPECT_EQ(r.code, MixpackCli::kFailed) << c.mix;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.mix << "\n" << r.err;
    // The cases share one output name, so this check also makes sure that the next case does not
    // start with a file already there.
    EXPECT_FALSE(fs::exists(tmp / "out")) << c.mix;
    EXPECT_TRUE(HiddenNames(tmp.path()).empty()) << c.mix;
  }
}

TEST(MixpackSfx, DamagedSelfExtractingFilesGetAnAnswer) {
  TempFolder tmp;
  ToolFixtures::WriteMixFolder(tmp / "src");
  ASSERT_EQ(Mixpack({"mix", tmp / "src", "-o", tmp / "a.kvm"}).code, 0);
  const std::vector<uint8_t> head = ToolFixtures::ReadBytes(BundleFile("parcel"));
  const std::vector<uint8_t> mix = ToolFixtures::ReadBytes(tmp / "a.kvm");
  // Lengths of the mix that remain behind a complete head: nothing, a few bytes, half of it, and
  // everything except the last byte.
  for (size_t keep : {size_t{0}, size_t{3}, size_t{40}, mix.size() / 2, mix.size() - 1}) {
    std::vector<uint8_t> bytes = head;
    // Iterators are advanced by a signed distance, hence the cast from size_t.
    bytes.insert(bytes.end(), mix.begin(), mix.begin() + static_cast<std::ptrdiff_t>(keep));
    const std::string path = tmp / ("cut-" + std::to_string(keep));
    ToolFixtures::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    for (const char* cmd : {"list", "dump"}) {
      const CliRun r = Mixpack({cmd, path});
      EXPECT_TRUE(r.code == MixpackCli::kOk || (r.code == MixpackCli::kFailed && !r.err.empty()))
          << cmd << " " << path;
      // With fewer than 4 bytes behind the head, the message must still recognise the file as
      // self-extracting and not call it merely unknown.
      if (keep < 4) {
        EXPECT_NE(r.err.find("self-extracting, but"), std::string::npos) << r.err;
      }
    }
  }
  // Here the head itself is cut: 1000 bytes are less than the whole head, so there is no place
  // where a mix could begin.
  std::vector<uint8_t> shortProgram(head.begin(), head.begin() + 1000);
  ToolFixtures::WriteFile(tmp / "short", std::string(shortProgram.begin(), shortProgram.end()));
  const CliRun r = Mixpack({"list", tmp / "short"});
  EXPECT_EQ(r.code, MixpackCli::kFailed);
  EXPECT_NE(r.err.find("shorter than the head of a self-extracting file"), std::string::npos)
      << r.err;
}

// The installer records the player's place with the same store the launcher reads.
TEST(MixpackRegistry, SetGetAndDeleteReachTheHive) {
  const std::string key =
      "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Jukelet.exe";
  // The space in the path shows that the value is stored and returned whole.
  const std::string player = "/home/a user/.local/lib/tunebox/tunebox";
  ASSERT_EQ(Mixpack({"registry", "set", key, "", player}).code, MixpackCli::kOk);
  // Reading through a newly made SettingsStore checks the stored value itself; the command's own
  // get, tested next, could otherwise agree with a wrong set.
  EXPECT_EQ(SettingsStore().Read(key, ""), player);
  const CliRun got = Mixpack({"registry", "get", key});
  EXPECT_EQ(got.code, MixpackCli::kOk);
  // The output is the value and one line break with nothing around it, so a script can use it
  // directly.
  EXPECT_EQ(got.out, player + "\n");
  ASSERT_EQ(Mixpack({"registry", "set", key, "Path", "/x"}).code, MixpackCli::kOk);
  EXPECT_EQ(Mixpack({"registry", "get", key, "Path"}).out, "/x\n");
  // No value name is given, so the key goes as a whole, together with the Path value set above.
  ASSERT_EQ(Mixpack({"registry", "delete", key}).code, MixpackCli::kOk);
  EXPECT_FALSE(SettingsStore().KeyExists(key));
  const CliRun gone = Mixpack({"registry", "get", key});
  // Reading a missing value is a failure with a message, while deleting a missing key succeeds, so
  // a removal can be repeated without harm.
  EXPECT_EQ(gone.code, MixpackCli::kFailed);
  EXPECT_NE(gone.err.find("no such value"), std::string::npos);
  EXPECT_EQ(Mixpack({"registry", "delete", key}).code, MixpackCli::kOk) << "gone stays gone";
}

}  // namespace
