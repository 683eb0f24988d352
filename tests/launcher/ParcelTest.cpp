// The launcher program itself, run as a desktop would run a self-extracting
// mix: in a folder of its own, with a hive that names a stand-in player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "launcher/ParcelFile.h"
#include "launcher/ParcelLauncher.h"
#include "platform/SettingsStore.h"
#include "tests/launcher/ParcelTestSupport.h"

namespace fs = std::filesystem;
using parceltest::MixBytes;
using parceltest::ParcelSandbox;
using parceltest::PlayerStart;
using parceltest::ReadBytes;
using parceltest::RunResult;

namespace {

// Hidden names in a folder: what a torn or abandoned write would leave.
std::vector<std::string> HiddenNames(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator skips "." and "..", so a leading dot below means a real hidden entry. It looks at
  // this folder alone, not at folders inside it, and throws when the folder does not exist.
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

TEST(Parcel, WritesTheMixAndStartsThePlayerOnIt) {
  ParcelSandbox box;
  box.RegisterStandIn();
  // Over several copy chunks and not a multiple of one.
  const std::vector<uint8_t> mix = MixBytes(300 * 1024 + 7, 1);
  // The program's own name differs from "music.kvm", and the program lies in the sandbox's top
  // folder rather than in the folder it runs in. The checks below therefore show that the mix gets
  // a fixed name and goes to the current folder, not beside the program.
  const std::string sfx = box.MakeSelfExtracting(mix, "mix-from-a-friend");
  const std::string folder = box.folder() / "Downloads";
  const RunResult run = box.Run(sfx, folder);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadBytes(folder + "/music.kvm"), mix);
  PlayerStart start;
  ASSERT_TRUE(box.TakePlayerStart(&start)) << run.err;
  // The script's pwd reports a path with links resolved, while the temporary folder may be reached
  // through a link. Comparing with the canonical form keeps the test independent of where
  // temporary folders live.
  EXPECT_EQ(start.folder, fs::canonical(folder).string());
  // The mix is passed by its bare name, which the player can open only because it starts in the
  // folder that holds the mix. Both this check and the one on the folder are needed.
  EXPECT_EQ(start.argv, (std::vector<std::string>{box.StandIn(), "music.kvm"}));
  EXPECT_EQ(start.mixAtStart, mix) << "the player found the whole mix";
  EXPECT_TRUE(HiddenNames(folder).empty());
}

TEST(Parcel, AHeadWithoutAMixWritesAnEmptyMixAndStillStartsThePlayer) {
  ParcelSandbox box;
  box.RegisterStandIn();
  // The head must be exactly this long for the next run to mean anything: a longer file would
  // carry a mix, and a shorter one is the error that SaysWhenItHoldsNoMix covers.
  ASSERT_EQ(fs::file_size(parceltest::HeadPath()), ParcelFile::kHeadSize);
  const std::string folder = box.folder() / "run";
  const RunResult run = box.Run(parceltest::HeadPath(), folder);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(fs::exists(folder + "/music.kvm"));
  // A mix of zero bytes is valid: the file is still created, and the player is still started on
  // it.
  EXPECT_EQ(fs::file_size(folder + "/music.kvm"), 0u);
  PlayerStart start;
  ASSERT_TRUE(box.TakePlayerStart(&start));
  EXPECT_EQ(start.argv, (std::vector<std::string>{box.StandIn(), "music.kvm"}));
}

TEST(Parcel, ASecondRunReplacesTheMixWhole) {
  ParcelSandbox box;
  box.RegisterStandIn();
  const std::string folder = box.folder() / "run";
  const std::vector<uint8_t> first = MixBytes(200 * 1024, 2);
  // Shorter than the first mix on purpose: 71683 bytes after 204800. Writing over the old file
  // without cutting it would leave 133117 old bytes at the end, and the comparisons below would
  // show them.
  const std::vector<uint8_t> second = MixBytes(70 * 1024 + 3, 3);
  PlayerStart start;
  ASSERT_EQ(box.Run(box.MakeSelfExtracting(first, "first"), folder).code, 0);
  // Taking the record also deletes it, so the second take further down can succeed only if the
  // second run started the player again.
  ASSERT_TRUE(box.TakePlayerStart(&start));
  EXPECT_EQ(start.mixAtStart, first);
  const RunResult run = box.Run(box.MakeSelfExtracting(second, "second"), folder);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(box.TakePlayerStart(&start));
  EXPECT_EQ(start.mixAtStart, second);
  EXPECT_EQ(ReadBytes(folder + "/music.kvm"), second);
  EXPECT_TRUE(HiddenNames(folder).empty());
}

// Every way the player cannot be started: a message that says which, on
// standard error here (no display), nothing started, nothing written, exit 0.
TEST(Parcel, SaysWhyWhenThePlayerCannotStart) {
  // The state of the hive before the run. The first four need no path; kValue registers the path
  // given in the case.
  enum class Setup { kNoHive, kOtherKeysOnly, kNoDefaultValue, kEmptyValue, kValue };
  struct Case {
    const char* name;
    Setup setup;
    std::string value;  // for kValue; "@" stands for the sandbox's folder
    std::string says;
  } cases[] = {
      {"no hive at all", Setup::kNoHive, "", "has not been detected on your computer"},
      {"a hive without the player's key", Setup::kOtherKeysOnly, "",
       "has not been detected on your computer"},
      {"the key without its default value", Setup::kNoDefaultValue, "",
       "is registered on your computer, but without the place of its program"},
      {"an empty default value", Setup::kEmptyValue, "",
       "is registered on your computer, but without the place of its program"},
      {"a player that is not there", Setup::kValue, "@/gone/tunebox",
       "is registered at \"@/gone/tunebox\", but that is not a program (No such file or "
       "directory)"},
      {"a folder", Setup::kValue, "@/player", "but that is not a program (not a file)"},
      {"a file without the run bit", Setup::kValue, "@/player/notes.txt",
       "but that is not a program (Permission denied)"},
      {"a runnable file the system cannot run", Setup::kValue, "@/player/garbage",
       "at \"@/player/garbage\" could not be started (Exec format error)"},
  };
  for (const Case& c : cases) {
    // A new sandbox for each case, so a key written by one case cannot answer the lookup of the
    // next.
    ParcelSandbox box;
    const std::string at = box.folder().path();
    auto place = [&at](std::string s) {
      // Puts the sandbox's folder in place of each "@", so "@/player" becomes that folder followed
      // by "/player". The search starts again from the front after each replacement, so it ends
      // only if the folder's own path holds no "@".
      for (size_t i; (i = s.find('@')) != std::string::npos;) s.replace(i, 1, at);
      return s;
    };
    // With no run bit for anyone, the file is refused even to root, so this case gives the same
    // answer whoever runs the tests.
    parceltest::WriteBytes(box.folder() / "player/notes.txt", {'h', 'i'}, 0644);
    // This file has the run bit but neither a program header nor a "#!" line. It passes a check of
    // its permissions and fails only when the system is asked to execute it.
    parceltest::WriteBytes(box.folder() / "player/garbage", MixBytes(64, 4), 0755);
    SettingsStore store(box.hive());
    switch (c.setup) {
      case Setup::kNoHive:
        break;
      case Setup::kOtherKeysOnly:
        ASSERT_TRUE(store.Write("HKEY_LOCAL_MACHINE\\Software\\Other", "", "x"));
        break;
      case Setup::kNoDefaultValue:
        // The key exists but holds only a value named "Path". The default value, whose name is the
        // empty string, stays absent, which is a different state from the empty default value of
        // the next case.
        ASSERT_TRUE(store.Write(ParcelLauncher::kAppPathsKey, "Path", at));
        break;
      case Setup::kEmptyValue:
        box.Register("");
        break;
      case Setup::kValue:
        box.Register(place(c.value));
        break;
    }
    const std::string folder = box.folder() / "run";
    const RunResult run = box.Run(box.MakeSelfExtracting(MixBytes(1000, 5), "sfx"), folder);
    EXPECT_TRUE(run.exited) << c.name;
    EXPECT_EQ(run.code, 0) << c.name;
    EXPECT_NE(run.err.find("parcel: "), std::string::npos) << c.name;
    // The expected text goes through the same replacement as the registered path, because several
    // messages quote that path.
    EXPECT_NE(run.err.find(place(c.says)), std::string::npos) << c.name << "\n" << run.err;
    PlayerStart start;
    EXPECT_FALSE(box.TakePlayerStart(&start)) << c.name;
    // The garbage file is left out because its failure shows only at the attempt to start it, by
    // which time the mix may already be in the folder. In the other cases the reason can be known
    // before anything is written.
    if (c.setup != Setup::kValue || c.value != "@/player/garbage") {
      EXPECT_FALSE(fs::exists(folder + "/music.kvm")) << c.name << ": written for nothing";
    }
  }
}

TEST(Parcel, SaysWhenItHoldsNoMix) {
  ParcelSandbox box;
  box.RegisterStandIn();
  const std::string linked = parceltest::LinkedPath();
  // The precondition of the case: the unpadded program ends before the offset where a mix would
  // begin, so it has no mix at all, not even an empty one.
  ASSERT_LT(fs::file_size(linked), ParcelFile::kHeadSize);
  const std::string folder = box.folder() / "run";
  const RunResult run = box.Run(linked, folder);
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.err.find("This music file holds no music: \"" + linked + "\" is " +
                         std::to_string(fs::file_size(linked)) +
                         " bytes, less than the 53248 of its player part"),
            std::string::npos)
      << run.err;
  PlayerStart start;
  EXPECT_FALSE(box.TakePlayerStart(&start));
  EXPECT_FALSE(fs::exists(folder + "/music.kvm"));
}

TEST(Parcel, SaysWhenTheMixCannotBeWritten) {
  ParcelSandbox box;
  box.RegisterStandIn();
  const std::string sfx = box.MakeSelfExtracting(MixBytes(5000, 6), "sfx");
  struct Case {
    const char* name;
    std::string folder;
    std::string says;
  } cases[] = {
      {"the folder is gone", box.folder() / "gone", "The music cannot be written into the folder"},
      {"music.kvm is a folder with files in it", box.folder() / "taken",
       "The music cannot be written into the folder \"" + box.folder() / "taken" + "\""},
  };
  // A folder already has the name the mix needs, and a file cannot take the place of a folder that
  // holds something. The folder itself stays writable, so this fails for another reason than the
  // read-only test.
  fs::create_directories(box.folder() / "taken/music.kvm");
  parceltest::WriteBytes(box.folder() / "taken/music.kvm/keep", {'k'});
  for (const Case& c : cases) {
    // Run would create the folder and leave it there, so the removed folder needs its own way to
    // start the program.
    const RunResult run = c.folder == box.folder() / "gone" ? box.RunInRemovedFolder(sfx, c.folder)
                                                            : box.Run(sfx, c.folder);
    EXPECT_EQ(run.code, 0) << c.name;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find("Move this file into a folder you can write to"), std::string::npos);
    PlayerStart start;
    EXPECT_FALSE(box.TakePlayerStart(&start)) << c.name;
  }
  // The failed write must leave what was there before untouched, and the next check shows that it
  // leaves no partial file of its own either.
  EXPECT_TRUE(fs::exists(box.folder() / "taken/music.kvm/keep"));
  EXPECT_TRUE(HiddenNames(box.folder() / "taken").empty());
}

TEST(Parcel, ReadOnlyFolderIsSaidNotWritten) {
  ParcelSandbox box;
  box.RegisterStandIn();
  const std::string sfx = box.MakeSelfExtracting(MixBytes(5000, 7), "sfx");
  const std::string folder = box.folder() / "readonly";
  fs::create_directories(folder);
  // Read and search for everyone, write for no one. The program can enter the folder and list it,
  // but cannot create a file in it.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  RunResult run;
  // Root writes into any folder: it runs the launcher as a user whom the
  // folder's permissions stop.
  if (::geteuid() != 0) {
    // An ordinary user is stopped by the missing write bit even as the owner of the folder.
    // RunAsNobody only adds read and search bits, so the folder stays unwritable on that branch
    // too.
    run = box.Run(sfx, folder);
  } else if (!box.RunAsNobody(sfx, folder, &run)) {
    GTEST_SKIP() << "running as root, and no setpriv to run as another user";
  }
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.err.find("The music cannot be written into the folder \"" + folder + "\""),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
  PlayerStart start;
  EXPECT_FALSE(box.TakePlayerStart(&start));
}

// The head's size is the file format: the program must fit, and the bundle's
// head is the program with zeros after it, to exactly that size.
TEST(Parcel, TheProgramFitsItsHead) {
  const std::vector<uint8_t> linked = ReadBytes(parceltest::LinkedPath());
  const std::vector<uint8_t> head = ReadBytes(parceltest::HeadPath());
  // ReadBytes gives an empty result for a file it cannot open, and an empty program would match
  // the start of any head. This stops the test before that can pass unnoticed.
  ASSERT_FALSE(linked.empty());
  EXPECT_LE(linked.size(), ParcelFile::kHeadSize);
  // MakeSelfExtracting puts the mix straight behind the head, so this size is also the offset of
  // the first mix byte: 53248. One byte more or less would shift every mix.
  ASSERT_EQ(head.size(), ParcelFile::kHeadSize);
  EXPECT_TRUE(ParcelFile::IsProgram(head.data(), head.size()));
  // Padding may only add bytes: the head starts with the linked program unchanged, and the next
  // check covers the rest up to the end.
  EXPECT_TRUE(std::equal(linked.begin(), linked.end(), head.begin()));
  EXPECT_TRUE(std::all_of(head.begin() + static_cast<std::ptrdiff_t>(linked.size()), head.end(),
                          [](uint8_t b) { return b == 0; }));
  // MakeSelfExtracting sets the run bit on its own copies, but the empty-mix test executes the
  // bundle's head directly and depends on this bit.
  EXPECT_EQ(::access(parceltest::HeadPath().c_str(), X_OK), 0);
}

}  // namespace
