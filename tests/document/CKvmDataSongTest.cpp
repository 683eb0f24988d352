// Handing the song to the converter, with a stand-in converter: a script
// named sluice.kvu on PATH that records its arguments and "converts" by
// copying the song to the WAV path (through a temporary file and a rename,
// as the real converter does).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "player/document/CKvmData.h"
#include "player/skin/CSkin.h"
#include "tests/document/DocumentFixtures.h"
#include "tests/support/MixFixtures.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using kvmtest::MixEntries;

namespace {

// Modes, read from the file "mode" beside the song: "" converts, "fail"
// writes nothing and exits with 3. A run that finds "hang-once" takes it
// (renamed to "hang-claimed") and never ends on its own.
constexpr char kStandIn[] = R"sh(#!/bin/sh
dir=$(dirname "$1")
if [ -e "$dir/VuruZize.wav" ]; then echo yes > "$dir/saw-old-wav"; fi
{ echo "$#"; for a in "$@"; do echo "$a"; done; } > "$dir/args"
pwd > "$dir/cwd"
if mv "$dir/hang-once" "$dir/hang-claimed" 2>/dev/null; then exec sleep 300 </dev/null >/dev/null 2>&1; fi
case "$(cat "$dir/mode" 2>/dev/null)" in
  fail) exit 3 ;;
esac
cp "$1" "$dir/wav.part" && mv "$dir/wav.part" "${1%.wma}.wav"
)sh";

class SongTest : public ::testing::Test {
 protected:
  void SetUp() override {
    programDir_ = (dir_ / "program");
    binDir_ = (dir_ / "bin");
    fs::create_directories(programDir_);
    fs::create_directories(binDir_);
    const std::string script = binDir_ + "/" + CKvmData::kConverterProgram;
    std::ofstream(script) << kStandIn;
    fs::permissions(script, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    SetPath(binDir_ + ":" + savedPath_);
    ASSERT_EQ(Process::Locate(CKvmData::kConverterProgram), script)
        << "a converter beside the test program would be found first";
    host_.workingFolder = programDir_;
    skin_.skinsDir = (dir_ / "Skins");
  }
  void TearDown() override {
    SetPath(savedPath_);
    if (doc_.converter().running()) {
      kill(doc_.converter().pid(), SIGKILL);
      doc_.converter().Wait();
    }
    // A stuck stand-in the document failed to end.
    if (stuck_ > 0) kill(stuck_, SIGKILL);
  }
  static void SetPath(const std::string& path) { setenv("PATH", path.c_str(), 1); }

  void OpenWithSong(const std::vector<uint8_t>& song) {
    MixEntries entries = kvmtest::NoEntries();
    entries[CKvmData::kSongEntry] = song;
    ASSERT_TRUE(doc_.OpenMix(mixtest::WriteBytes(dir_ / "mix.kvm", kvmtest::BuildMix(entries))));
  }
  void Mode(const std::string& mode) { std::ofstream(programDir_ + "/mode") << mode; }
  std::string InProgram(const std::string& name) const { return programDir_ + "/" + name; }
  std::vector<std::string> ArgsSeen() const {
    std::ifstream in(InProgram("args"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  const TempFolder dir_{"mixdoc"};
  std::string programDir_;
  std::string binDir_;
  std::string savedPath_;
  pid_t stuck_ = -1;
  kvmtest::RecordingHost host_;
  CSkin skin_;
  CKvmData doc_{host_, skin_};
  const std::vector<uint8_t> song_ = mixtest::NoiseBytes(5000);
};

TEST_F(SongTest, WritesTheSongStartsTheConverterOnItAndShowsTheLoadingDialog) {
  OpenWithSong(song_);
  ASSERT_TRUE(doc_.ExtractSong()) << doc_.lastError();
  EXPECT_EQ(doc_.songPath, InProgram("VuruZize.wma"));
  EXPECT_EQ(doc_.wavPath, InProgram("VuruZize.wav"));
  EXPECT_EQ(mixtest::ReadFileBytes(doc_.songPath), song_);
  EXPECT_EQ(host_.loadings, (std::vector<std::pair<std::string, int>>{{"Loading Song...", 5}}));

  // The process is kept: the main window waits for it and reaps it.
  ASSERT_GT(doc_.converter().pid(), 0);
  EXPECT_EQ(doc_.converter().Wait(), 0);
  EXPECT_EQ(ArgsSeen(), (std::vector<std::string>{"1", doc_.songPath}));
  EXPECT_EQ(mixtest::ReadFileBytes(doc_.wavPath), song_);
}

TEST_F(SongTest, AMissingWorkingFolderIsMadeAndTheConverterRunsThere) {
  // The user's cache folder before the first mix: not there yet, nor its parents.
  programDir_ = dir_ / "cache/tunebox";
  host_.workingFolder = programDir_;
  OpenWithSong(song_);
  ASSERT_TRUE(doc_.ExtractSong()) << doc_.lastError();
  EXPECT_EQ(doc_.songPath, InProgram("VuruZize.wma"));
  EXPECT_EQ(doc_.converter().Wait(), 0);
  std::ifstream in(InProgram("cwd"));
  std::string cwd;
  std::getline(in, cwd);
  EXPECT_EQ(cwd, programDir_);
  EXPECT_EQ(mixtest::ReadFileBytes(doc_.wavPath), song_);
}

TEST_F(SongTest, AWorkingFolderThatCannotBeMadeIsSaidAndStartsNothing) {
  std::ofstream(dir_ / "a-file") << "x";
  host_.workingFolder = dir_ / "a-file/tunebox";
  OpenWithSong(song_);
  EXPECT_FALSE(doc_.ExtractSong());
  EXPECT_NE(doc_.lastError().find(host_.workingFolder), std::string::npos) << doc_.lastError();
  EXPECT_EQ(doc_.converter().pid(), -1);
  EXPECT_TRUE(host_.loadings.empty());
}

TEST_F(SongTest, AWavOfAnEarlierLoadIsGoneBeforeTheConverterStarts) {
  OpenWithSong(song_);
  std::ofstream(InProgram("VuruZize.wav")) << "the previous mix's song";
  Mode("fail");
  ASSERT_TRUE(doc_.ExtractSong()) << doc_.lastError();
  EXPECT_EQ(doc_.converter().Wait(), 3);
  EXPECT_FALSE(fs::exists(InProgram("saw-old-wav")));
  EXPECT_FALSE(fs::exists(doc_.wavPath));  // nothing of the previous mix can play
}

TEST_F(SongTest, AConverterStillRunningFromAnEarlierLoadIsEndedFirst) {
  OpenWithSong(song_);
  Mode("fail");
  std::ofstream(InProgram("hang-once")) << "";
  ASSERT_TRUE(doc_.ExtractSong());
  const pid_t first = doc_.converter().pid();
  ASSERT_GT(first, 0);
  stuck_ = first;
  // Until the first converter is known to be stuck (a condition, not a time).
  for (int i = 0; i < 20000 && !fs::exists(InProgram("hang-claimed")); ++i) usleep(1000);
  ASSERT_TRUE(fs::exists(InProgram("hang-claimed")));

  ASSERT_TRUE(doc_.ExtractSong());
  EXPECT_NE(doc_.converter().pid(), first);
  // Ended and reaped: the process id names nothing any more.
  const bool gone = kill(first, 0) == -1 && errno == ESRCH;
  EXPECT_TRUE(gone);
  if (gone) stuck_ = -1;
  EXPECT_EQ(doc_.converter().Wait(), 3);
}

TEST_F(SongTest, AMissingSongEntryGivesAnEmptySongFileTheConverterRejects) {
  OpenWithSong({});
  ASSERT_TRUE(doc_.ExtractSong());
  EXPECT_TRUE(fs::exists(doc_.songPath));
  EXPECT_EQ(fs::file_size(doc_.songPath), 0u);
  doc_.converter().Wait();
}

struct RefusalCase {
  const char* name;
  const char* blocked;  // a folder put where this working file goes
  const char* errorNames;
};

const RefusalCase kRefusals[] = {
    {"the old WAV cannot be deleted", "VuruZize.wav", "VuruZize.wav"},
    {"the song cannot be written", "VuruZize.wma", "VuruZize.wma"},
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class SongRefusalTest : public SongTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SongRefusalTest, EndsCleanlyWithFalseAndStartsNothing) {
  const RefusalCase& c = GetParam();
  OpenWithSong(song_);
  fs::create_directories(InProgram(c.blocked) + "/inside");
  EXPECT_FALSE(doc_.ExtractSong()) << c.name;
  EXPECT_NE(doc_.lastError().find(c.errorNames), std::string::npos) << doc_.lastError();
  EXPECT_EQ(doc_.converter().pid(), -1) << c.name;
  EXPECT_FALSE(fs::exists(InProgram("args"))) << c.name;
  EXPECT_TRUE(host_.loadings.empty()) << c.name;
  EXPECT_FALSE(fs::is_regular_file(InProgram("VuruZize.wma"))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Refusals, SongRefusalTest, ::testing::ValuesIn(kRefusals));

// A link at the song's name is replaced by the song, not written through;
// a temporary of a player that died part way is swept, a live one's stays.
TEST_F(SongTest, ALinkAtTheSongIsReplacedAndStaleTemporariesAreSwept) {
  const std::string precious = dir_ / "precious.txt";
  std::ofstream(precious) << "keep me";
  fs::create_symlink(precious, InProgram("VuruZize.wma"));
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string stale = InProgram(".VuruZize.wma." + std::to_string(gone) + "-0.tmp");
  const std::string live = InProgram(".VuruZize.wma." + std::to_string(::getppid()) + "-0.tmp");
  std::ofstream(stale) << "part";
  std::ofstream(live) << "part";
  OpenWithSong(song_);
  ASSERT_TRUE(doc_.ExtractSong()) << doc_.lastError();
  doc_.converter().Wait();
  std::ifstream in(precious);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  EXPECT_FALSE(fs::is_symlink(InProgram("VuruZize.wma")));
  EXPECT_EQ(fs::file_size(InProgram("VuruZize.wma")), song_.size());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
}

TEST_F(SongTest, AConverterThatCannotBeFoundEndsCleanlyWithNoSongLeft) {
  OpenWithSong(song_);
  SetPath((dir_ / "empty"));
  ASSERT_TRUE(Process::Locate(CKvmData::kConverterProgram).empty());
  EXPECT_FALSE(doc_.ExtractSong());
  EXPECT_NE(doc_.lastError().find("sluice.kvu"), std::string::npos) << doc_.lastError();
  EXPECT_FALSE(fs::exists(InProgram("VuruZize.wma")));
  EXPECT_TRUE(host_.loadings.empty());
}

TEST_F(SongTest, AWorkingFolderTooLongForItsFilesIsRefused) {
  OpenWithSong(song_);
  host_.workingFolder = "/" + std::string(CKvmData::kMaxPath - 13, 'p');
  EXPECT_FALSE(doc_.ExtractSong());
  EXPECT_EQ(doc_.converter().pid(), -1);
}

}  // namespace
