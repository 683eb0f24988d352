// The program itself, as the player starts it: files in, a WAV file and an exit status out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "converter/ConverterApp.h"
#include "tests/converter/TestSongs.h"

using namespace convertertest;

namespace {

// The exit statuses are spelled out as numbers, so a renumbering in the program makes these tests
// fail.
constexpr int kSuccess = 0;
constexpr int kBadCommandLine = 1;
constexpr int kMissingFile = 2;
constexpr int kNotAudio = 3;
constexpr int kNoDecoder = 4;
constexpr int kCannotWrite = 5;
constexpr int kDamaged = 6;
constexpr size_t kFrameBytes = 2048 * 4;  // one wmav2 frame of 16-bit stereo
constexpr size_t kPacketBytes = 3200;     // one packet of FFmpeg's ASF muxer

// Includes hidden names and subfolders, so comparing it with an expected set also finds leftovers
// nobody named. Being a set, it does not depend on the order the folder is read in.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Runs Sluice with the given arguments after the program name.
RunResult Sluice(const TempFolder& logs, std::vector<std::string> args, int inputFd = -1) {
  // The program's error output lands in logs as sluice.err. Tests that pass the song's own folder
  // therefore expect that name in its listing.
  args.insert(args.begin(), SluicePath());
  return Run(args, logs / "sluice.err", "/dev/null", inputFd);
}

// The contract for a failure: a normal exit with the given status and exactly one line of error
// output that starts with the program's name and contains the given text.
void ExpectOneLineFailure(const RunResult& r, int code, const std::string& mentions) {
  EXPECT_TRUE(r.exited) << "the program crashed";
  EXPECT_EQ(r.code, code) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check.
  EXPECT_EQ(r.err.rfind("sluice.kvu: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
  // FFmpeg's bare -1 read as an errno says nothing about the song.
  EXPECT_EQ(r.err.find("Operation not permitted"), std::string::npos) << r.err;
}

// On a bad file the failure is recorded here and a zeroed Wav comes back, so the caller can go on
// with its own checks.
Wav ExpectWav(const std::string& path) {
  std::string why;
  auto wav = ParseWav(ReadBytes(path), why);
  EXPECT_TRUE(wav.has_value()) << path << ": " << why;
  return wav.value_or(Wav{});
}

}  // namespace

TEST(SluiceTest, WritesTheSongAsPcmWithItsOwnFormat) {
  struct Case {
    Song song;
    uint16_t channels;
    uint32_t rate;
    uint32_t bytesPerSecond;
    uint16_t blockAlign;
  };
  // The rates follow from 16-bit samples: 2 channels of 2 bytes make a block of 4, and 44100
  // blocks a second make 176400 bytes.
  const Case cases[] = {
      {Song::kStereo, 2, 44100, 176400, 4},
      {Song::kMono, 1, 22050, 44100, 2},
      {Song::kLoud, 2, 44100, 176400, 4},
      {Song::kLong, 1, 8000, 16000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("song " + std::to_string(static_cast<int>(c.song)));
    TempFolder folder;
    const std::string input = folder / "VuruZize.wma";
    std::filesystem::copy_file(SongPath(c.song), input);
    // No output path is given: the program derives it from the input by replacing the extension,
    // in the same folder.
    const RunResult r = Sluice(folder, {input});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, kSuccess) << r.err;
    EXPECT_EQ(r.err, "");
    const Wav wav = ExpectWav(folder / "VuruZize.wav");
    EXPECT_EQ(wav.tag, 1);
    EXPECT_EQ(wav.channels, c.channels);
    EXPECT_EQ(wav.rate, c.rate);
    EXPECT_EQ(wav.bytesPerSecond, c.bytesPerSecond);
    EXPECT_EQ(wav.blockAlign, c.blockAlign);
    EXPECT_EQ(wav.bits, 16);
    const double seconds = static_cast<double>(wav.dataSize) / c.bytesPerSecond;
    // Within the encoder's priming and padding of the tone's length: the whole song, even past 400
    // s.
    EXPECT_NEAR(seconds, ToneOf(c.song).seconds, 0.1);
    const std::vector<uint8_t>& reference = ReferenceOf(c.song);
    // Stops here if there is no reference decode, as the byte comparison below would say nothing
    // about the song.
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(wav.data.size(), reference.size());
    EXPECT_TRUE(wav.data == reference) << "samples differ from ffmpeg's decode";
    // Nothing else is left in the folder: no temporary file.
    EXPECT_EQ(Listing(folder.path()),
              (std::set<std::string>{"VuruZize.wma", "VuruZize.wav", "sluice.err"}));
  }
}

TEST(SluiceTest, PathRules) {
  struct Case {
    const char* what;
    std::string file;               // the song's name in the folder
    std::vector<std::string> args;  // after the folder prefix is put on the first
    const char* output;             // null: no output expected
    int code;
  };
  // Arguments are joined with one space each to form a single path. An empty argument thus stands
  // for a second space: "a", "" and "b.wma" become "a  b.wma". The extension is replaced whatever
  // its case, and added where there is none.
  const Case cases[] = {
      {"no extension", "VuruZize", {"VuruZize"}, "VuruZize.wav", kSuccess},
      {"space in one argument", "my song.wma", {"my song.wma"}, "my song.wav", kSuccess},
      {"space splitting arguments", "my song.wma", {"my", "song.wma"}, "my song.wav", kSuccess},
      {"two spaces", "a  b.wma", {"a", "", "b.wma"}, "a  b.wav", kSuccess},
      {"upper-case extension", "Song.WMA", {"Song.WMA"}, "Song.wav", kSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    std::filesystem::copy_file(SongPath(Song::kMono), folder / c.file);
    std::vector<std::string> args = c.args;
    // Only the first argument gets the folder, since the others continue the same path after a
    // space.
    args[0] = folder / args[0];
    const RunResult r = Sluice(folder, args);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.code, c.code) << r.err;
    ExpectWav(folder / c.output);
    EXPECT_EQ(Listing(folder.path()), (std::set<std::string>{c.file, c.output, "sluice.err"}));
  }
}

TEST(SluiceTest, QuotedPathIsTakenLiterallyAndFails) {
  TempFolder folder;
  std::filesystem::copy_file(SongPath(Song::kMono), folder / "VuruZize.wma");
  // No shell is involved, so the quotes reach the program as part of the name. The path then
  // begins with a quote instead of a slash, and no such file exists.
  const RunResult r = Sluice(folder, {"\"" + (folder / "VuruZize.wma") + "\""});
  ExpectOneLineFailure(r, kMissingFile, "cannot open");
  EXPECT_EQ(Listing(folder.path()), (std::set<std::string>{"VuruZize.wma", "sluice.err"}));
}

TEST(SluiceTest, FailuresBeforeAnyAudioLeaveNoFileAndSayWhat) {
  TempFolder folder;
  const std::string text = folder / "notes.wma";
  wmafixture::WriteFile(text, std::vector<uint8_t>(100, 'x'));
  // Works on a copy, so the song's own bytes stay intact for the fixtures below.
  std::vector<uint8_t> unknownCodec = SongBytes(Song::kMono);
  const uint8_t tag[8] = {0x61, 0x01, 1, 0, 0x22, 0x56, 0, 0};  // wmav2, mono, 22050 Hz
  auto at = std::search(unknownCodec.begin(), unknownCodec.end(), std::begin(tag), std::end(tag));
  ASSERT_NE(at, unknownCodec.end());
  // Overwrites just the two bytes of the format tag. Channels, rate and the structure of the
  // header stay valid, so the failure has to be the missing decoder and not a damaged header.
  at[0] = at[1] = 0x42;
  wmafixture::WriteFile(folder / "odd.wma", unknownCodec);
  // A stream whose type is no GUID the demuxer knows: FFmpeg refuses it with a bare -1.
  std::vector<uint8_t> damagedHeader = SongBytes(Song::kMono);
  const uint8_t streamProperties[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  auto stream = std::search(damagedHeader.begin(), damagedHeader.end(),
                            std::begin(streamProperties), std::end(streamProperties));
  ASSERT_NE(stream, damagedHeader.end());
  // The 24 bytes skipped are a 16-byte GUID and an 8-byte size; the next 16 bytes hold the
  // stream's type.
  std::fill(stream + 24, stream + 40, 0);  // after the object's GUID and size
  wmafixture::WriteFile(folder / "damaged.wma", damagedHeader);
  const std::vector<uint8_t>& whole = SongBytes(Song::kMono);
  wmafixture::WriteFile(folder / "header-only.wma",
                        std::vector<uint8_t>(whole.begin(), whole.begin() + 200));
  // A folder named like a song, to show that the extension alone does not make it an acceptable
  // input.
  std::filesystem::create_directory(folder / "folder.wma");

  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    const char* mentions;
  };
  // Each case fixes both the status and a part of the message. The overlong name has 304
  // characters and must be refused as a bad command line, not reported as a missing file.
  const Case cases[] = {
      {"no path", {}, kBadCommandLine, "usage"},
      {"path too long", {folder / (std::string(300, 'l') + ".wma")}, kBadCommandLine, "characters"},
      {"missing file", {folder / "absent.wma"}, kMissingFile, "No such file"},
      {"a folder", {folder / "folder.wma"}, kMissingFile, "not a regular file"},
      {"not a Windows Media file", {text}, kNotAudio, "not a Windows Media file"},
      {"a damaged header",
       {folder / "damaged.wma"},
       kNotAudio,
       "not a valid Windows Media file: damaged header"},
      {"cut inside the header",
       {folder / "header-only.wma"},
       kNotAudio,
       "not a valid Windows Media file: the file ends inside its header"},
      {"unknown codec", {folder / "odd.wma"}, kNoDecoder, "no decoder"},
  };
  // Taken once the fixtures are in place; each run has to leave exactly this set behind.
  const std::set<std::string> before = Listing(folder.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log goes to a folder of its own, as sluice.err would otherwise change the listing being
    // compared.
    TempFolder logs;
    ExpectOneLineFailure(Sluice(logs, c.args), c.code, c.mentions);
    EXPECT_EQ(Listing(folder.path()), before);
  }
}

TEST(SluiceTest, UnwritableFolderFailsWithCannotWrite) {
  // The song is reached through /proc/self/fd, a folder nobody (not even root) can create files in.
  const int fd = ::open(SongPath(Song::kMono).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  TempFolder logs;
  // The path is resolved inside the converter, so it means the converter's descriptor 3, not the
  // test's. It works only because Run hands fd over under that number.
  ExpectOneLineFailure(Sluice(logs, {"/proc/self/fd/3"}, fd), kCannotWrite, "cannot create");
  ::close(fd);
}

// Where files cannot be unnamed, a converter killed part way leaves its
// temporary under a name: the next conversion sweeps those of dead
// converters, and leaves a running one's alone.
TEST(SluiceTest, TemporariesOfDeadConvertersAreSweptBeforeConverting) {
  TempFolder folder;
  std::filesystem::copy_file(SongPath(Song::kMono), folder / "VuruZize.wma");
  // Makes a process id that belonged to a real process and no longer does.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  // Leaves without running exit handlers or flushing buffers copied from the test process.
  if (gone == 0) ::_exit(0);
  // Reaping matters: until then the child is a zombie and its process id still exists.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  // The number in the name is the process id of the converter that wrote the file; it is what
  // tells a dead owner from a running one.
  const std::string stale = ".VuruZize.wav." + std::to_string(gone) + "-0.tmp";
  // The test's own id stands for a running converter, as this process certainly lives while Sluice
  // runs.
  const std::string live = ".VuruZize.wav." + std::to_string(::getpid()) + "-0.tmp";
  for (const std::string& name : {stale, live}) {
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "part", 4), 4);
    ::close(fd);
  }
  const RunResult r = Sluice(folder, {folder / "VuruZize.wma"});
  EXPECT_TRUE(r.exited && r.code == 0) << r.err;
  // The stale file is gone and the live one is still there, next to the finished WAV.
  EXPECT_EQ(Listing(folder.path()),
            (std::set<std::string>{"VuruZize.wma", "VuruZize.wav", "sluice.err", live}));
}

TEST(SluiceTest, AWavNameTakenByAFolderFailsWithCannotWrite) {
  TempFolder folder;
  std::filesystem::copy_file(SongPath(Song::kMono), folder / "VuruZize.wma");
  std::filesystem::create_directory(folder / "VuruZize.wav");
  // The input is fine and the obstacle is on the output side, so the status is kCannotWrite,
  // although a folder given as input yields kMissingFile with the same words.
  ExpectOneLineFailure(Sluice(folder, {folder / "VuruZize.wma"}), kCannotWrite,
                       "not a regular file");
  // The listing below compares names only, so this separately makes sure that the folder was not
  // replaced by a file.
  EXPECT_TRUE(std::filesystem::is_directory(folder / "VuruZize.wav"));
  EXPECT_EQ(Listing(folder.path()),
            (std::set<std::string>{"VuruZize.wma", "VuruZize.wav", "sluice.err"}));
}

TEST(SluiceTest, AReadOnlyFolderFailsWithCannotWrite) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root writes into read-only folders; the /proc case covers root";
  TempFolder folder;
  // The song is copied in before the folder becomes read-only, since nothing can be added
  // afterwards. The mode is restored after the run because files in a read-only folder cannot be
  // deleted either.
  std::filesystem::create_directory(folder / "ro");
  std::filesystem::copy_file(SongPath(Song::kMono), folder / "ro/VuruZize.wma");
  ::chmod((folder / "ro").c_str(), 0555);
  // The log goes to the outer folder, which stays writable.
  ExpectOneLineFailure(Sluice(folder, {folder / "ro/VuruZize.wma"}), kCannotWrite, "cannot create");
  ::chmod((folder / "ro").c_str(), 0755);
  EXPECT_EQ(Listing(folder / "ro"), (std::set<std::string>{"VuruZize.wma"}));
}

TEST(SluiceTest, ReplacesAnOlderWavInOneStep) {
  TempFolder folder;
  std::filesystem::copy_file(SongPath(Song::kMono), folder / "VuruZize.wma");
  // Ten bytes that are no WAV file at all, so anything left of them in the result would break the
  // layout check.
  wmafixture::WriteFile(folder / "VuruZize.wav", std::vector<uint8_t>(10, 'o'));
  const RunResult r = Sluice(folder, {folder / "VuruZize.wma"});
  EXPECT_EQ(r.code, kSuccess) << r.err;
  EXPECT_EQ(ExpectWav(folder / "VuruZize.wav").data, ReferenceOf(Song::kMono));
}

TEST(SluiceTest, DamagedSongsGiveAFinishedFileOrNone) {
  const std::vector<uint8_t>& good = SongBytes(Song::kStereo);
  const std::vector<uint8_t>& reference = ReferenceOf(Song::kStereo);
  ASSERT_FALSE(reference.empty());
  // Keeps the given share of the file from its start; 0.33 keeps the first third.
  auto cut = [&](double fraction) {
    return std::vector<uint8_t>(
        good.begin(),
        good.begin() + static_cast<long>(static_cast<double>(good.size()) * fraction));
  };
  // Damages count random positions at or after from. The generator is seeded, so a run can be
  // repeated, and the XOR value lies between 1 and 255, so each hit really changes its byte.
  auto flipped = [&](unsigned seed, size_t count, size_t from) {
    std::vector<uint8_t> song = good;
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> where(from, song.size() - 1);
    for (size_t i = 0; i < count; ++i)
      song[where(random)] ^= static_cast<uint8_t>(1u + random() % 255u);
    return song;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> song;
    // Random damage may hit the header, the audio or nothing that matters, so those cases accept
    // several statuses; a plain cut has just one.
    std::set<int> codes;      // what may come out
    // True for cuts, where whatever is decoded before the cut must match the good song. Changed
    // bytes may decode to other sound, so no comparison is made for them.
    bool prefix;              // the audio must be a prefix of the good song's
    const char* damage = "";  // what the message says when the song is damaged
  };
  // A tenth of the file is taken to lie beyond the header, so damage from here on meets audio
  // packets.
  const size_t afterHeader = good.size() / 10;
  // The cut after a whole packet is the subtle one: every remaining packet is complete, so only
  // the missing length can give it away, and the message has to say so.
  const Case cases[] = {
      {"empty", {}, {kNotAudio}, true},
      {"cut inside the header", cut(0.002), {kNotAudio}, true},
      {"cut at a third", cut(0.33), {kDamaged}, true},
      {"cut a byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), {kDamaged}, true},
      {"cut after a whole packet",
       std::vector<uint8_t>(good.begin(), good.end() - kPacketBytes),
       {kDamaged},
       true,
       "the file is cut short"},
      {"header bytes flipped",
       flipped(1, 40, 0),
       {kNotAudio, kDamaged, kSuccess, kNoDecoder},
       false},
      {"a few data bytes flipped", flipped(2, 3, afterHeader), {kDamaged, kSuccess}, false},
      {"many data bytes flipped", flipped(3, 400, afterHeader), {kDamaged, kSuccess}, false},
      {"everything after the header garbage",
       [&] {
         std::vector<uint8_t> song = good;
         std::mt19937 random(4);
         for (size_t i = afterHeader; i < song.size(); ++i)
           song[i] = static_cast<uint8_t>(random());
         return song;
       }(),
       {kDamaged, kSuccess, kNotAudio},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    wmafixture::WriteFile(folder / "VuruZize.wma", c.song);
    const RunResult r = Sluice(folder, {folder / "VuruZize.wma"});
    ASSERT_TRUE(r.exited) << "the program crashed";
    EXPECT_TRUE(c.codes.count(r.code)) << "exit " << r.code << ": " << r.err;
    const bool written = std::filesystem::exists(folder / "VuruZize.wav");
    // A file exists exactly when the status is success or damaged; any other status must leave
    // none.
    EXPECT_EQ(written, r.code == kSuccess || r.code == kDamaged) << r.err;
    // Success is silent, and every other status must say something.
    EXPECT_EQ(r.err.empty(), r.code == kSuccess) << r.err;
    if (r.code == kDamaged) {
      EXPECT_NE(r.err.find("damaged song"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.damage), std::string::npos) << r.err;
    }
    if (written) {
      const Wav wav = ExpectWav(folder / "VuruZize.wav");
      // A frame is two channels of 16 bits, so the audio must not stop in the middle of one.
      EXPECT_EQ(wav.dataSize % 4, 0u);
      EXPECT_GT(wav.dataSize, 0u);
      if (c.prefix) {
        // All but the last frame, which may come from the cut packet, is the song's own audio.
        EXPECT_LE(wav.data.size(), reference.size());
        // Leaves out the last 8192 bytes. The min keeps the unsigned subtraction from wrapping:
        // 20000 bytes leave 11808 to compare, while 5000 leave none.
        const size_t sure = wav.data.size() - std::min(wav.data.size(), kFrameBytes);
        EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.begin() + static_cast<long>(sure),
                               reference.begin()));
      }
    }
    // Never a temporary file (a hidden one) left behind.
    for (const std::string& name : Listing(folder.path())) EXPECT_NE(name[0], '.') << name;
  }
}

TEST(SluiceTest, ASongTooLongForRiffSizesKeepsWhatFits) {
  TempFolder folder;
  const std::string input = folder / "VuruZize.wma";
  std::filesystem::copy_file(SongPath(Song::kStereo), input);
  constexpr uint64_t kLimit = 100000;  // stands in for RIFF's 4 GiB
  // Called in this process instead of through the program, because the size limit is a parameter
  // here.
  const ConvertReport report = ConverterApp::ConvertFile(input, folder / "VuruZize.wav", kLimit);
  EXPECT_EQ(report.outcome, ConvertOutcome::kDamaged);
  EXPECT_NE(report.message.find("too long"), std::string::npos) << report.message;
  const Wav wav = ExpectWav(folder / "VuruZize.wav");
  // The RIFF size counts the file without its first 8 bytes, so 36 header bytes share the limit
  // with the audio: at most 99964 bytes of data fit into 100000.
  EXPECT_LE(wav.riffSize, kLimit);
  EXPECT_EQ(wav.dataSize, report.dataBytes);
  // The song must be cut near the limit, not dropped or shortened to a token piece.
  EXPECT_GT(wav.dataSize, kLimit / 2);
  // What is kept has to be the beginning of the song, byte for byte.
  EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), ReferenceOf(Song::kStereo).begin()));
}
