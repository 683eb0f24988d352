// Opening a mix, installing its skin, and loading its stamps and pictures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "player/document/CKvmData.h"
#include "player/skin/CSkin.h"
#include "tests/document/DocumentFixtures.h"
#include "tests/support/MixFixtures.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/authoring/PackBuilder.h"

namespace fs = std::filesystem;
using kvmtest::MixEntries;
using kvmtest::Picture;
using kvmtest::StampPackage;

namespace {

// The tests write a mix file into a temporary folder, open it in doc_ and check what installing
// its skin or loading its stamps leaves in the document, the skin, the host and on disk. Open
// leaves the mix open, because InstallSkin and LoadStamps read from it. What got loaded is told by
// size: each skin has its own visualization width, and each stamp frame the width of its entry
// number. The folder of installed skins is made first, empty, and skin_ is pointed at it.
class LoadTest : public ::testing::Test {
 protected:
  LoadTest() {
    skinsDir_ = (dir_ / "Skins");
    fs::create_directories(skinsDir_);
    skin_.skinsDir = skinsDir_;
  }

  // With the default name a second mix in the same test overwrites the first one's file.
  std::string WriteMix(const MixEntries& entries, const std::string& name = "a.kvm") {
    return mixtest::WriteBytes(dir_ / name, kvmtest::BuildMix(entries));
  }
  void Open(const MixEntries& entries) { ASSERT_TRUE(doc_.OpenMix(WriteMix(entries))); }

  // A valid skin told apart by the width of its visualization area.
  static SkinFixture TaggedSkin(int visWidth) {
    SkinFixture skin;
    // The corners are left, top, right and bottom: TaggedSkin(77) reaches from 4 to 81 and from 5
    // to 35, which makes it 77 wide and 30 high.
    skin.SetRect(SkinFixture::kVisRect, Rect{4, 5, 4 + visWidth, 5 + 30});
    return skin;
  }
  void InstallPackage(const SkinFixture& skin, const std::string& name) {
    ASSERT_FALSE(skin.WriteTo(skinsDir_, name).empty());
  }
  // Where InstallSkin writes the mix's own skin package when no separate working folder is set.
  std::string MixPackagePath() const { return skinsDir_ + "/VuruZize.kvs"; }

  const TempFolder dir_{"mixdoc"};
  std::string skinsDir_;
  kvmtest::RecordingHost host_;
  CSkin skin_;
  CKvmData doc_{host_, skin_};
};

// ---- OpenMix

TEST_F(LoadTest, OpensAMixAndKeepsItOpenUntilCloseMix) {
  const std::string path = WriteMix(kvmtest::NoEntries());
  ASSERT_TRUE(doc_.OpenMix(path));
  EXPECT_EQ(doc_.mixPath, path);
  // The document is open exactly while pack is set; the refused opens below are checked by the
  // same pointer.
  EXPECT_NE(doc_.pack, nullptr);
  doc_.CloseMix();
  EXPECT_EQ(doc_.pack, nullptr);
}

TEST_F(LoadTest, RefusesWhatIsNotAMixAndTouchesNothing) {
  // A good mix is opened and closed first, so that mixPath holds a value which a refused open
  // could spoil.
  const std::string good = WriteMix(kvmtest::NoEntries());
  ASSERT_TRUE(doc_.OpenMix(good));
  doc_.CloseMix();

  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
  // open would hang the test.
  const std::string fifo = (dir_ / "fifo.kvm");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories((dir_ / "folder.kvm"));
  // The last file claims five entries in its first four bytes and then has only three bytes left.
  const std::vector<std::string> refused = {
      (dir_ / "missing.kvm"),
      fifo,
      (dir_ / "folder.kvm"),
      mixtest::WriteBytes(dir_ / "junk.kvm", {1, 2}),  // too short for an entry count
      mixtest::WriteBytes(dir_ / "short.kvm",
                          {5, 0, 0, 0, 1, 2, 3}),  // a directory that is not there
  };
  for (const std::string& path : refused) {
    EXPECT_FALSE(doc_.OpenMix(path)) << path;
    EXPECT_EQ(doc_.mixPath, good) << path;
    EXPECT_EQ(doc_.pack, nullptr) << path;
    EXPECT_FALSE(doc_.lastError().empty()) << path;
  }
}

TEST_F(LoadTest, RefusesMixPathsOf260CharactersOrMore) {
  // A folder deep enough that the file's path has exactly 259 characters.
  std::string folder = dir_.path();
  while (folder.size() < 180) folder += "/" + std::string(40, 'd');
  fs::create_directories(folder);
  const std::string base = folder + "/";
  // From a start below 180 the loop adds 41 characters at a time and ends between 180 and 220.
  // With the slash and ".kvm" that leaves 34 to 74 letters for the name, well under the usual
  // limit of 255 for one path component.
  const std::string fits = base + std::string(259 - base.size() - 4, 'm') + ".kvm";
  const std::string tooLong = base + std::string(260 - base.size() - 4, 'm') + ".kvm";
  ASSERT_EQ(fits.size(), 259u);
  ASSERT_EQ(tooLong.size(), 260u);
  // Both files are written as valid mixes, so the longer path can be refused only for its length,
  // not for a missing or damaged file.
  for (const std::string& path : {fits, tooLong}) {
    std::ofstream out(path, std::ios::binary);
    const std::vector<uint8_t> mix = kvmtest::BuildMix(kvmtest::NoEntries());
    out.write(reinterpret_cast<const char*>(mix.data()), static_cast<std::streamsize>(mix.size()));
  }
  EXPECT_TRUE(doc_.OpenMix(fits));
  doc_.CloseMix();
  EXPECT_FALSE(doc_.OpenMix(tooLong));
  EXPECT_EQ(doc_.mixPath, fits);
}

// ---- InstallSkin

TEST_F(LoadTest, InstallsTheMixSkinAppliesItAndDeletesThePackage) {
  // The skin in use is 50 wide and the mix's is 77, so the width tells which one is loaded
  // afterwards.
  InstallPackage(TaggedSkin(50), "Marzet");
  skin_.Select("Marzet");
  ASSERT_TRUE(skin_.Load());

  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kSkinEntry] = TaggedSkin(77).Build();
  Open(entries);
  // While the window applies the skin the package is there, holding entry 1.
  std::vector<uint8_t> seen;
  // Runs inside InstallSkin, when the host is told to apply the skin. It is the only moment to
  // read the package, which is gone once InstallSkin returns.
  host_.onApplySkin = [&] { seen = mixtest::ReadFileBytes(doc_.skinPackagePath); };

  EXPECT_TRUE(doc_.InstallSkin());
  // The name of the skin in use before the mix replaced it, not that of the mix's skin.
  EXPECT_EQ(doc_.savedSkinName, "Marzet");
  EXPECT_EQ(doc_.skinPackagePath, MixPackagePath());
  EXPECT_EQ(skin_.visWidth, 77);
  EXPECT_EQ(host_.applied, 1);
  EXPECT_EQ(seen, entries[CKvmData::kSkinEntry]);
  EXPECT_FALSE(fs::exists(MixPackagePath()));
}

struct FallbackCase {
  const char* name;
  // When false, the skin entry holds four bytes that are no package, so it is written out like any
  // other but does not load.
  bool mixSkinValid;
  bool marzet;   // a loadable Marzet package
  bool another;  // another loadable package, "Amber"
  // Also decides two other checks: the host applies a skin once on success and not at all on
  // failure, and the package file stays only on failure.
  bool result;
  int visWidth;  // of the skin that ends up loaded; 0: the one before
};

// The widths stand for the skins: 77 is the mix's, 50 Marzet and 61 Amber. In the second case both
// installed skins would load and Amber comes first by name, so 50 shows that Marzet is tried
// before the others.
const FallbackCase kFallbacks[] = {
    {"the mix's own skin", true, true, true, true, 77},
    {"a broken mix skin falls back to Marzet", false, true, true, true, 50},
    {"then to the first package that loads", false, false, true, true, 61},
    {"nothing loads", false, false, false, false, 0},
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
  *os << c.name;
}

class InstallSkinFallbackTest : public LoadTest,
                                public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(InstallSkinFallbackTest, LoadsTheFirstSkinThatLoadsAndConsumesThePackageOnlyThen) {
  const FallbackCase& c = GetParam();
  // A private settings hive: the fall-back must not record its choice.
  const std::string hive = (dir_ / "registry.ini");
  const char* oldHive = std::getenv("TUNEBOX_REGISTRY");
  // Copied at once, because the pointer from getenv may no longer be good after the setenv below.
  // The pointer itself is afterwards used only to tell whether the variable was set.
  const std::string savedHive = oldHive ? oldHive : "";
  setenv("TUNEBOX_REGISTRY", hive.c_str(), 1);

  if (c.marzet) InstallPackage(TaggedSkin(50), "Marzet");
  if (c.another) InstallPackage(TaggedSkin(61), "Amber");
  // A package that cannot load, present in each case. The search has to get past it to reach
  // Amber, and it is no help when nothing else is there.
  std::ofstream(skinsDir_ + "/0junk.kvs") << "not a package";
  // For the case where nothing loads: the width must then be the one from before the call.
  const int before = skin_.visWidth;

  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kSkinEntry] =
      c.mixSkinValid ? TaggedSkin(77).Build() : std::vector<uint8_t>{'n', 'o', 'p', 'e'};
  Open(entries);
  EXPECT_EQ(doc_.InstallSkin(), c.result) << c.name;
  EXPECT_EQ(skin_.visWidth, c.visWidth ? c.visWidth : before) << c.name;
  EXPECT_EQ(host_.applied, c.result ? 1 : 0) << c.name;
  // When no skin loads, the written package stays where it was written.
  EXPECT_EQ(fs::exists(MixPackagePath()), !c.result) << c.name;
  if (!c.result) {
    EXPECT_EQ(mixtest::ReadFileBytes(MixPackagePath()), entries[CKvmData::kSkinEntry]);
  }
  // The file is named in the environment but never created here, so its existence would mean that
  // a setting was written.
  EXPECT_FALSE(fs::exists(hive)) << c.name;

  // The checks above do not stop the test when they fail, so the variable is put back then too and
  // later tests see the old setting.
  if (oldHive) {
    setenv("TUNEBOX_REGISTRY", savedHive.c_str(), 1);
  } else {
    unsetenv("TUNEBOX_REGISTRY");
  }
}

INSTANTIATE_TEST_SUITE_P(Fallbacks, InstallSkinFallbackTest, ::testing::ValuesIn(kFallbacks));

TEST_F(LoadTest, WhenNoSkinLoadsTheWorkingFilesOfTheFailedLoadsGo) {
  // The mix's skin fails at its fourth button, after the skin picture and the
  // first buttons' pictures are written; no other package loads.
  SkinFixture broken = TaggedSkin(77);
  // Buttons count from 0, so + 3 leaves out the rectangle of the fourth one.
  broken.Omit(SkinFixture::kFirstButtonRect + 3);
  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kSkinEntry] = broken.Build();
  Open(entries);
  EXPECT_FALSE(doc_.InstallSkin());
  EXPECT_EQ(host_.applied, 0);
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(skinsDir_))
    left.push_back(fs::relative(e.path(), skinsDir_).string());
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  // The working folder itself may stay but must be empty: the walk is recursive and would list a
  // picture left inside it.
  EXPECT_EQ(left, (std::vector<std::string>{CSkin::kWorkingFolder, "VuruZize.kvs"}));
}

TEST_F(LoadTest, TheMixsPackageGoesToTheWorkingSkinsFolderNotAmongTheInstalledOnes) {
  // As start-up lays the folders out: the user's skins, the installed ones,
  // and the cache for what is written.
  const std::string users = dir_ / "data/Skins";
  const std::string cache = dir_ / "cache/Skins";
  // Only the user's folder is made here. The cache folder does not exist yet, so installing has to
  // create it.
  fs::create_directories(users);
  skin_.skinsFolders = {users, skinsDir_};
  skin_.workingSkinsDir = cache;
  InstallPackage(TaggedSkin(50), "Marzet");
  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kSkinEntry] = TaggedSkin(77).Build();
  Open(entries);
  std::vector<std::string> seen;
  // Lists the cache while the skin is being applied, when both the package and the unpacked
  // pictures are still in use.
  host_.onApplySkin = [&] {
    for (const auto& e : fs::recursive_directory_iterator(cache))
      seen.push_back(fs::relative(e.path(), cache).string());
  };
  ASSERT_TRUE(doc_.InstallSkin()) << doc_.lastError();
  EXPECT_EQ(doc_.skinPackagePath, cache + "/VuruZize.kvs");
  EXPECT_EQ(skin_.visWidth, 77);
  EXPECT_TRUE(std::find(seen.begin(), seen.end(), "Current/skin.bmp") != seen.end());
  EXPECT_FALSE(fs::exists(cache + "/VuruZize.kvs")) << "consumed once loaded";
  std::vector<std::string> installed;
  for (const auto& e : fs::recursive_directory_iterator(skinsDir_))
    installed.push_back(fs::relative(e.path(), skinsDir_).string());
  // Nothing but the package put there by the test: neither the mix's package nor a working picture
  // went among the installed skins, and the user's folder is still empty.
  EXPECT_EQ(installed, std::vector<std::string>{"Marzet.kvs"});
  EXPECT_TRUE(fs::is_empty(users));
}

TEST_F(LoadTest, AMissingSkinEntryNeverLoadsAPackageLeftByAnEarlierRun) {
  InstallPackage(TaggedSkin(50), "Marzet");
  // A loadable skin of width 99 under the very name that InstallSkin uses for the mix's package.
  InstallPackage(TaggedSkin(99), "VuruZize");  // stale
  Open(kvmtest::NoEntries());
  EXPECT_TRUE(doc_.InstallSkin());
  // 50 means the fall-back to Marzet; 99 would mean that the old file was taken for the mix's
  // skin.
  EXPECT_EQ(skin_.visWidth, 50);
  EXPECT_FALSE(fs::exists(MixPackagePath()));
}

TEST_F(LoadTest, APackageFileThatCannotBeWrittenLeavesTheSkinAsItWas) {
  InstallPackage(TaggedSkin(50), "Marzet");
  InstallPackage(TaggedSkin(61), "Amber");
  // Amber rather than Marzet is in use, so a fall-back to Marzet would show as a change of name
  // and width.
  skin_.Select("Amber");
  ASSERT_TRUE(skin_.Load());
  // The folder has something in it, so it can be neither opened as a file nor removed by a plain
  // remove call.
  fs::create_directories(MixPackagePath() + "/inside");  // a folder where the file goes

  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kSkinEntry] = TaggedSkin(77).Build();
  Open(entries);
  // Marzet would load, but a package that cannot be written ends the step before any fall-back is
  // tried.
  EXPECT_FALSE(doc_.InstallSkin());
  EXPECT_NE(doc_.lastError().find("VuruZize.kvs"), std::string::npos) << doc_.lastError();
  EXPECT_EQ(skin_.GetName(), "Amber");
  EXPECT_EQ(skin_.GetPackagePath(), skinsDir_ + "/Amber.kvs");
  EXPECT_EQ(skin_.visWidth, 61);
  EXPECT_EQ(host_.applied, 0);
  EXPECT_TRUE(fs::is_directory(MixPackagePath()));
}

// Links planted at the package's and the skin's working files are replaced,
// never written through; a FIFO there fails the load at once instead of
// hanging it. (Run in a child: a writer that blocks on the FIFO would hang
// the suite.)
TEST_F(LoadTest, LinksAtWorkingFilesAreReplacedAndAFifoDoesNotHang) {
  InstallPackage(TaggedSkin(50), "Marzet");
  const std::string working = skinsDir_ + "/Current";
  fs::create_directories(working);
  const std::string precious = dir_ / "precious.txt";
  std::ofstream(precious) << "keep me";
  fs::create_symlink(precious, MixPackagePath());
  fs::create_symlink(precious, working + "/skin.bmp");
  fs::create_symlink(precious, working + "/OPENU.bmp");
  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kSkinEntry] = TaggedSkin(77).Build();
  Open(entries);
  // Loading has to write to all three linked places. Success with width 77 shows that the links
  // did not stop it, and the text read below that their target was left alone.
  EXPECT_TRUE(doc_.InstallSkin()) << doc_.lastError();
  EXPECT_EQ(skin_.visWidth, 77);
  std::ifstream in(precious);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  EXPECT_FALSE(fs::is_symlink(working + "/skin.bmp"));
  EXPECT_FALSE(fs::exists(MixPackagePath()));

  // The second half: a FIFO takes the place of the picture file. Marzet unpacks to the same place,
  // so the fall-back fails on it as well and no skin can load.
  fs::remove(working + "/skin.bmp");
  ASSERT_EQ(::mkfifo((working + "/skin.bmp").c_str(), 0644), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child answers through its exit code, 0 when InstallSkin fails as it should. It leaves by
  // _exit, which skips destructors and exit handlers, so it does not clean up things that the
  // parent still uses.
  if (child == 0) {
    Open(entries);
    ::_exit(doc_.InstallSkin() ? 1 : 0);
  }
  // waitpid with WNOHANG returns 0 and leaves status alone while the child runs, so -1 still
  // standing after the loop means that it never ended.
  int status = -1;
  // Steps of 10 milliseconds up to 10000, which gives the child about ten seconds.
  for (int waited = 0; waited < 10000; waited += 10) {
    if (::waitpid(child, &status, WNOHANG) == child) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The stuck child is killed and then waited for, so that it neither outlives the test nor stays
  // behind as a zombie.
  if (status == -1) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "installing the skin hangs on the FIFO";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no skin loads past the FIFO";
}

TEST_F(LoadTest, EveryStepWithoutAnOpenMixFailsQuietly) {
  EXPECT_FALSE(doc_.InstallSkin());
  EXPECT_FALSE(doc_.ExtractSong());
  doc_.LoadStamps();
  EXPECT_TRUE(doc_.sequences().empty());
  EXPECT_EQ(host_.applied, 0);
  // Without an open mix the host hears nothing either: no skin to apply and no loading reported.
  EXPECT_TRUE(host_.loadings.empty());
}

// ---- LoadStamps

// Stamp entry k gets a one-frame sequence whose frame is k pixels wide.
MixEntries StampsTaggedByEntry() {
  MixEntries entries = kvmtest::NoEntries();
  // Entries 3 to 26; the end is the first picture entry and is not included. The width of the
  // frame later tells which entry a sequence came from, whatever its place in the list.
  for (int k = CKvmData::kFirstStampEntry; k < CKvmData::kFirstPictureEntry; ++k)
    entries[static_cast<size_t>(k)] = StampPackage(1, k, 1);
  return entries;
}

std::vector<int> SequenceTags(const CKvmData& doc) {
  std::vector<int> tags;
  // A sequence without frames gives -1, which no entry number can match.
  for (const auto& s : doc.sequences())
    tags.push_back(s->images.empty() ? -1 : s->images[0]->width);
  return tags;
}

TEST_F(LoadTest, LoadsAll24StampSequencesInEntryOrder) {
  Open(StampsTaggedByEntry());
  doc_.LoadStamps();
  std::vector<int> want;
  for (int k = 3; k <= 26; ++k) want.push_back(k);
  EXPECT_EQ(SequenceTags(doc_), want);
}

TEST_F(LoadTest, AMissingStampEntryShiftsTheNumbersOfTheLaterOnes) {
  MixEntries entries = StampsTaggedByEntry();
  entries[5].clear();
  Open(entries);
  doc_.LoadStamps();
  // Entry 5 takes no number: entries 3 and 4 are sequences 0 and 1, and entry 6 moves up to 2.
  ASSERT_EQ(doc_.sequences().size(), 23u);
  EXPECT_EQ(SequenceTags(doc_)[2], 6);  // stamp number 2 is entry 6's
}

TEST_F(LoadTest, PackagesWhoseSequencesDoNotLoadAreSkippedAndTheRestLoad) {
  PackBuilder shortTable;
  shortTable.Add(std::vector<uint8_t>(15, 0));  // a frame table shorter than one record
  shortTable.Add(mixtest::SolidFrame(2, 2));
  PackBuilder noTable;
  noTable.AddEmpty();
  noTable.Add(mixtest::SolidFrame(2, 2));
  // A package whose second frame is damaged: the sequence is one frame shorter.
  std::vector<uint8_t> badFrame = mixtest::SolidFrame(8, 1);
  // Cut to 20 bytes, the frame is still an entry of the package but can no longer be decoded.
  badFrame.resize(20);
  const std::vector<uint8_t> shortened =
      mixtest::StampPackage({mixtest::SolidFrame(8, 1), badFrame, mixtest::SolidFrame(8, 1)})
          .Build();

  // Each opens as a pack file; none holds a sequence that loads.
  const std::vector<std::vector<uint8_t>> damaged = {shortTable.Build(), noTable.Build(),
                                                     PackBuilder().Build()};
  MixEntries entries = kvmtest::NoEntries();
  entries[3] = StampPackage(1, 3, 1);
  // The three damaged packages go to entries 4, 5 and 6, and the shortened one to entry 7. Hence
  // the tags 3, 8 and 26, where 8 is the frame width of the shortened one.
  for (size_t i = 0; i < damaged.size(); ++i) entries[4 + i] = damaged[i];
  entries[4 + damaged.size()] = shortened;
  entries[26] = StampPackage(1, 26, 1);
  Open(entries);
  doc_.LoadStamps();
  EXPECT_EQ(SequenceTags(doc_), (std::vector<int>{3, 8, 26}));
  EXPECT_EQ(doc_.sequences()[1]->frameCount(), 2);
}

TEST_F(LoadTest, AStampEntryThatIsNoPackFileEndsTheStampsButNotThePictures) {
  std::vector<uint8_t> truncated = StampPackage(1, 6, 1);
  // Half a real package: it begins like a pack file, but what it promises is not all there.
  truncated.resize(truncated.size() / 2);
  for (const std::vector<uint8_t>& notAPackage :
       {std::vector<uint8_t>{'j', 'u', 'n', 'k'}, truncated}) {
    MixEntries entries = StampsTaggedByEntry();
    // Entries 7 to 26 still hold good packages, so a load that merely skipped entry 6 would give
    // 23 sequences instead of 3.
    entries[6] = notAPackage;
    entries[27] = Picture(5, 3, 0x112233);
    Open(entries);
    doc_.LoadStamps();
    // The stamps before it keep their numbers; none after it is taken.
    EXPECT_EQ(SequenceTags(doc_), (std::vector<int>{3, 4, 5}));
    ASSERT_EQ(doc_.pictures().size(), 1u);
    EXPECT_EQ(doc_.pictures()[0]->width(), 5);
    doc_.CloseMix();
    // LoadStamps appends, so without this the second round would also count the sequences and the
    // picture of the first.
    doc_.Clear();
  }
}

TEST_F(LoadTest, StampsAreReadFromMemoryWithoutWorkingFiles) {
  const fs::path cwd = fs::current_path();
  // A working file written under a relative name would land in the current folder, so that is made
  // the temporary one, where the listing below would show it.
  fs::current_path(dir_.path());
  Open(StampsTaggedByEntry());
  doc_.LoadStamps();
  // Put back before any check, since the current folder belongs to the whole process and other
  // tests rely on it.
  fs::current_path(cwd);
  EXPECT_EQ(doc_.sequences().size(), 24u);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_.path()))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Skins", "a.kvm"}));
}

TEST_F(LoadTest, StampSequencesTogetherStayWithinThePixelBudget) {
  // Each sequence alone is at the per-sequence limit; together they would not fit.
  const int side = 4096;
  // 4096 times 4096 is the whole budget, so after entry 3 not even the 1 by 1 frame of entry 5 has
  // room.
  ASSERT_EQ(size_t{side} * side, CKvmData::kMaxStampPixels);
  MixEntries entries = kvmtest::NoEntries();
  entries[3] = StampPackage(1, side, side);
  entries[4] = StampPackage(1, side, side);
  entries[5] = StampPackage(1, 1, 1);
  Open(entries);
  doc_.LoadStamps();
  ASSERT_EQ(doc_.sequences().size(), 1u);
  EXPECT_EQ(doc_.sequences()[0]->images[0]->width, side);
}

TEST_F(LoadTest, TheFirstSequenceOverThePixelBudgetEndsTheStamps) {
  // What is left after the first is too little for the second; the third
  // would fit, but no package after one that did not fit is decoded.
  const int side = 4096;
  MixEntries entries = kvmtest::NoEntries();
  // 4096 by 4095 leaves 4096 pixels of the budget. Entry 4 needs 8192 and does not fit; entry 5
  // needs only 4 but comes after it.
  entries[3] = StampPackage(1, side, side - 1);
  entries[4] = StampPackage(1, side, 2);
  entries[5] = StampPackage(1, 2, 2);
  Open(entries);
  doc_.LoadStamps();
  ASSERT_EQ(doc_.sequences().size(), 1u);
  EXPECT_EQ(doc_.sequences()[0]->images[0]->height, side - 1);
}

TEST_F(LoadTest, APictureOverThePixelBudgetIsEmptyAndASmallerOneStillLoads) {
  const int side = 4096;
  MixEntries entries = kvmtest::NoEntries();
  entries[27] = Picture(side, side - 1, 0x010203);
  // 4096 pixels are left after the first picture and this one needs 8192. Unlike with stamps, the
  // loading goes on, and the 64 pixels of the next picture still fit.
  entries[28] = Picture(side, 2, 0x010203);
  entries[29] = Picture(8, 8, 0x010203);
  Open(entries);
  doc_.LoadStamps();
  ASSERT_EQ(doc_.pictures().size(), 3u);
  EXPECT_TRUE(doc_.pictures()[1]->empty()) << "it keeps its number";
  EXPECT_EQ(doc_.pictures()[2]->width(), 8);
}

TEST_F(LoadTest, PicturesThatAreNotBmpsKeepTheirNumbersAsEmptyPictures) {
  std::vector<uint8_t> truncated = Picture(20, 10, 0x112233);
  truncated.resize(1078 + 10);
  std::vector<uint8_t> noWidth = Picture(20, 10, 0x112233);
  // Byte 18 of a BMP file is where the width is stored, so this picture claims to be 0 pixels
  // wide.
  mixtest::PutU32(noWidth, 18, 0);
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  MixEntries entries = kvmtest::NoEntries();
  entries[27] = Picture(11, 3, 0x112233);
  entries[28] = png;
  entries[29] = truncated;
  entries[30] = noWidth;
  entries[31] = std::vector<uint8_t>(2000, 0x42);
  entries[32] = Picture(16, 4, 0x445566);
  Open(entries);
  doc_.LoadStamps();
  ASSERT_EQ(doc_.pictures().size(), 6u);
  EXPECT_EQ(doc_.pictures()[0]->width(), 11);
  // Pictures 1 to 4 are entries 28 to 31. They stay in the list as empty pictures because cues
  // name pictures by number, and dropping them would make entry 32 picture 1.
  for (size_t i = 1; i <= 4; ++i) EXPECT_TRUE(doc_.pictures()[i]->empty()) << i;
  EXPECT_EQ(doc_.pictures()[5]->width(), 16);  // picture number 5 is entry 32's
}

TEST_F(LoadTest, PicturesTogetherStayWithinThePixelBudget) {
  MixEntries entries = kvmtest::NoEntries();
  // This picture takes the whole budget by itself, so even the 16 pixels of the next one are too
  // many.
  entries[27] = Picture(4096, 4096, 0x010203);
  entries[28] = Picture(4, 4, 0x010203);
  Open(entries);
  doc_.LoadStamps();
  ASSERT_EQ(doc_.pictures().size(), 2u);
  EXPECT_EQ(doc_.pictures()[0]->width(), 4096);
  EXPECT_TRUE(doc_.pictures()[1]->empty()) << "over the budget: empty, in its place";
}

TEST_F(LoadTest, ATruncatedMixLoadsWhatIsThereAndTheNextMixStillLoads) {
  MixEntries entries = StampsTaggedByEntry();
  entries[CKvmData::kCueEntry] = kvmtest::CueTable("3 colour 3\n");
  entries[27] = Picture(5, 5, 0x010203);
  std::vector<uint8_t> bytes = kvmtest::BuildMix(entries);
  // The cut falls somewhere in the later entries, so the checks below give bounds instead of exact
  // counts.
  bytes.resize(bytes.size() * 2 / 3);
  ASSERT_TRUE(doc_.OpenMix(mixtest::WriteBytes(dir_ / "cut.kvm", bytes)));
  kvmtest::RecordingTarget target;
  doc_.LoadCues(target);
  doc_.LoadStamps();
  doc_.CloseMix();
  // The two built-in cues are there whether or not the stored table survived the cut.
  EXPECT_GE(doc_.cues().size(), 2u);
  EXPECT_LT(doc_.sequences().size(), 24u);
  // Empties the lists, so that the 24 sequences counted at the end all come from the second mix.
  doc_.Clear();

  Open(StampsTaggedByEntry());
  doc_.LoadCues(target);
  doc_.LoadStamps();
  doc_.CloseMix();
  EXPECT_EQ(doc_.sequences().size(), 24u);
}

}  // namespace
