/*
 * Pins down a store that keeps registry-like keys and values in one text file, the hive. The
 * fixture gives each test its own folder and hive path; tests put text there through the store or
 * directly, then compare what the store reads with the bytes on disk. Stores are opened afresh on
 * the same path, also from threads and forked children, so the file is the state they share.
 * Further tests kill writers in the middle of a write, take folder rights away and change the
 * environment variables that choose the path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/SettingsStore.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\Software\\Test Vendor\\App\\1.0\\Settings";

std::string Fold(std::string s) {
  // The cast matters: tolower is undefined for negative values, which a plain char above 127 may
  // have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The value name "<writer><w>v<i>", written by writer w as its i-th value. Built
// with +=: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
std::string ValueName(char writer, int w, int i) {
  // ValueName('t', 2, 7) gives "t2v7". The v keeps the two numbers apart, so (1, 12) and (11, 2)
  // cannot give the same name.
  std::string name(1, writer);
  name += std::to_string(w);
  name += 'v';
  name += std::to_string(i);
  return name;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A test may have taken the folder's rights away; temp_ removes it after this.
    std::error_code ignored;
    // The error_code overload does not throw, so a failure here cannot hide the result of the
    // test. Only the top folder is restored; a test that locks a folder below it must unlock that
    // itself.
    fs::permissions(dir_, fs::perms::owner_all, ignored);
  }
  // A missing file yields an empty string, the same as an empty one.
  std::string Slurp() const {
    std::ifstream in(hive_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The stream closes on return, so a store opened afterwards sees the whole text.
  void Put(const std::string& text) const {
    std::ofstream out(hive_, std::ios::binary | std::ios::trunc);
    out << text;
  }

  // Must stay the first member, since the two paths below are initialised from it.
  TempFolder temp_{"settings"};
  std::string dir_ = temp_.path();
  std::string hive_ = temp_ / "registry.ini";
};

TEST_F(SettingsStoreTest, MissingHiveReadsEmpty) {
  SettingsStore store(hive_);
  EXPECT_FALSE(store.Read(kKey, "Skin").has_value());
  EXPECT_FALSE(store.KeyExists(kKey));
  // Reading must not create the file as a side effect.
  EXPECT_FALSE(fs::exists(hive_));
}

TEST_F(SettingsStoreTest, WriteCreatesFolderKeyAndValue) {
  SettingsStore store(dir_ + "/deeper/still/registry.ini");
  ASSERT_TRUE(store.Write(kKey, "Skin", "Marzet"));
  EXPECT_EQ(store.Read(kKey, "Skin"), "Marzet");
  EXPECT_TRUE(store.KeyExists(kKey));
  // Parents of a key exist as the registry's do; siblings do not.
  EXPECT_TRUE(store.KeyExists("HKEY_LOCAL_MACHINE\\Software\\Test Vendor"));
  // "Test" is a prefix of "Test Vendor" as text but not as a path component, so matching has to
  // stop at separators.
  EXPECT_FALSE(store.KeyExists("HKEY_LOCAL_MACHINE\\Software\\Test"));
  EXPECT_FALSE(store.KeyExists(std::string(kKey) + "\\Below"));
}

TEST_F(SettingsStoreTest, FileLooksLikeTheRegistry) {
  SettingsStore store(hive_);
  ASSERT_TRUE(store.Write(kKey, "Skin", "Marzet"));
  ASSERT_TRUE(store.Write(kKey, "", "default"));
  // The exact bytes are checked: a header line, values in the order written, and the unnamed value
  // under an @ sign.
  EXPECT_EQ(Slurp(), std::string("[") + kKey + "]\nSkin=Marzet\n@=default\n");
}

TEST_F(SettingsStoreTest, KeysAndNamesCompareWithoutCase) {
  SettingsStore store(hive_);
  ASSERT_TRUE(store.Write(kKey, "Last Visual", "3"));
  EXPECT_EQ(
      store.Read("hkey_local_machine\\SOFTWARE\\test vendor\\app\\1.0\\settings", "LAST visual"),
      "3");
  // Doubled and trailing separators name the same key.
  EXPECT_EQ(store.Read(std::string(kKey) + "\\", "Last Visual"), "3");
  EXPECT_EQ(
      store.Read("HKEY_LOCAL_MACHINE\\\\Software\\Test Vendor\\App\\1.0\\Settings", "Last Visual"),
      "3");
  // Rewriting through another spelling changes the one value and keeps its name.
  ASSERT_TRUE(store.Write(Fold(kKey), "LAST VISUAL", "4"));
  EXPECT_EQ(store.Read(kKey, "Last Visual"), "4");
  // The file keeps the first spelling of both the key and the name, although the last write used
  // others for both.
  EXPECT_EQ(Slurp(), std::string("[") + kKey + "]\nLast Visual=4\n");
}

TEST_F(SettingsStoreTest, OddNamesAndValuesSurvive) {
  std::string allBytes;
  // Starts at 1 because values with a NUL byte are refused.
  for (int c = 1; c < 256; ++c) allBytes.push_back(static_cast<char>(c));
  // Each pair holds characters that could be mistaken for syntax: equals signs, brackets, comment
  // marks, line ends, percent signs or outer spaces. The name "@" must also stay distinct from the
  // unnamed value next to it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "value"},
      {"", "the unnamed value"},
      {"@", "a name that is the unnamed value's mark"},
      {"a=b", "x=y=z"},
      {"  spaced  ", "  leading and trailing  "},
      {"[Section]", "[not a section]"},
      {";comment", "#also"},
      {"multi\nline", "line one\nline two\r\n"},
      {"percent %41", "%41 stays %"},
      {"tab\tname", "\t"},
      {"empty value", ""},
      {"high bytes \xe9\xff", "\x80\x81 caf\xe9"},
      {"all bytes", allBytes},
  };
  SettingsStore store(hive_);
  // All pairs are written before the first is read, so one that is badly escaped would show up by
  // damaging its neighbours as well.
  for (const auto& [name, value] : cases) ASSERT_TRUE(store.Write(kKey, name, value)) << name;
  for (const auto& [name, value] : cases) {
    EXPECT_EQ(store.Read(kKey, name), value) << "name " << name;
  }
  // Odd key paths too.
  const std::string oddKey = "HKEY_LOCAL_MACHINE\\a]b[c\\ %20 \\x\ny";
  ASSERT_TRUE(store.Write(oddKey, "v", "1"));
  EXPECT_EQ(store.Read(oddKey, "v"), "1");
  EXPECT_EQ(store.Read(kKey, "plain"), "value");
}

TEST_F(SettingsStoreTest, RefusesWhatCannotBeStored) {
  SettingsStore store(hive_);
  // The explicit length of 3 keeps the NUL in the string; built from the literal alone it would
  // end after "a".
  EXPECT_FALSE(store.Write(kKey, "nul", std::string("a\0b", 3)));
  EXPECT_FALSE(store.Write("", "name", "value"));
  // Two backslashes are only separators, which leaves no component to name a key.
  EXPECT_FALSE(store.Write("\\\\", "name", "value"));
  EXPECT_FALSE(store.Read("", "name").has_value());
  EXPECT_FALSE(fs::exists(hive_));
}

TEST_F(SettingsStoreTest, HandEditedHiveIsReadAndKeptOnRewrite) {
  // Holds what a person's editing may leave: comments, a value before any section, mixed line
  // ends, stray spaces, broken escapes, and one key in two sections with different case.
  const std::string text =
      "; my settings\n"
      "orphan=before any section\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Test Vendor\\App\\1.0\\Settings]   \r\n"
      "  Skin = Marzet  \r\n"
      "garbage line without equals\n"
      "Broken%=%zz%4\n"
      "[Other]\n"
      "Skin=other\n"
      "[hkey_local_machine\\software\\test vendor\\app\\1.0\\settings]\n"
      "Late=second section of the same key\n"
      "Skin=shadowed\n";
  Put(text);
  SettingsStore store(hive_);
  // Spaces and the carriage return around name and value are dropped, and the first of the two
  // Skin lines wins.
  EXPECT_EQ(store.Read(kKey, "Skin"), "Marzet");
  // Neither %zz nor %4 is a full hexadecimal escape, so both are taken literally.
  EXPECT_EQ(store.Read(kKey, "Broken%"), "%zz%4");
  // Sections whose names differ only in case are read as one key.
  EXPECT_EQ(store.Read(kKey, "Late"), "second section of the same key");
  EXPECT_FALSE(store.Read(kKey, "orphan").has_value());
  EXPECT_EQ(store.Read("Other", "Skin"), "other");

  ASSERT_TRUE(store.Write(kKey, "Skin", "Amber"));
  ASSERT_TRUE(store.Write(kKey, "New", "1"));
  const std::string after = Slurp();
  // The first occurrence changed in place; every other line is as it was.
  EXPECT_NE(after.find("; my settings\norphan=before any section\n"), std::string::npos);
  // The new value goes to the end of the key's first section, ahead of [Other], not into its
  // second section further down.
  EXPECT_NE(after.find("Skin=Amber\ngarbage line without equals\nBroken%=%zz%4\nNew=1\n[Other]\n"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("Skin=shadowed\n"), std::string::npos);
  EXPECT_EQ(store.Read(kKey, "Skin"), "Amber");
  EXPECT_EQ(store.Read(kKey, "New"), "1");
}

TEST_F(SettingsStoreTest, BinaryOrCorruptHiveReadsSafely) {
  std::mt19937 random(1234);
  SettingsStore store(hive_);
  for (int round = 0; round < 50; ++round) {
    // Odd rounds: any bytes; even rounds: the bytes the format gives meaning to.
    static const char kSyntax[] = "[]=%\\\n\r @;#\t0aF";
    std::string junk(static_cast<size_t>(random() % 4000), '\0');
    for (char& c : junk) {
      // The size less one leaves out the literal's closing NUL.
      c = round % 2 ? static_cast<char>(random()) : kSyntax[random() % (sizeof kSyntax - 1)];
    }
    // The leading line break ends whatever line the junk left open, so the header starts on a line
    // of its own and has to be found.
    if (round % 5 == 0) junk += "\n[" + std::string(kKey) + "]\nSkin=found\n";
    Put(junk);
    const auto value = store.Read(kKey, "Skin");
    if (round % 5 == 0) {
      ASSERT_TRUE(value.has_value());
    }
    // The answer depends on the junk, so it is not checked; the call only has to return.
    store.KeyExists(kKey);
    // Junk must not block writing either: the value has to be stored and read back whatever stands
    // before it.
    ASSERT_TRUE(store.Write(kKey, "Written", "yes"));
    EXPECT_EQ(store.Read(kKey, "Written"), "yes");
  }
}

TEST_F(SettingsStoreTest, OversizedHiveIsNeitherReadNorRewritten) {
  {
    std::ofstream out(hive_, std::ios::binary);
    out << "[" << kKey << "]\nSkin=Marzet\n";
    // Seeking beyond the limit and writing there makes the file too large without writing the gap.
    // The section at the front is valid, so only the size can be why the read fails.
    out.seekp(static_cast<std::streamoff>(SettingsStore::kMaxHiveBytes) + 10);
    out << "end";
  }
  SettingsStore store(hive_);
  EXPECT_FALSE(store.Read(kKey, "Skin").has_value());
  EXPECT_FALSE(store.Write(kKey, "Skin", "Other"));
  EXPECT_GT(fs::file_size(hive_), SettingsStore::kMaxHiveBytes);
}

TEST_F(SettingsStoreTest, HiveThatIsAFolderOrUnwritableFailsCleanly) {
  // With a folder at the hive's own path, there is no file to read or replace.
  fs::create_directory(hive_);
  SettingsStore asFolder(hive_);
  EXPECT_FALSE(asFolder.Read(kKey, "Skin").has_value());
  EXPECT_FALSE(asFolder.Write(kKey, "Skin", "x"));

  // A folder that cannot be created: below a plain file.
  const std::string file = dir_ + "/plain";
  std::ofstream(file) << "x";
  SettingsStore belowFile(file + "/sub/registry.ini");
  EXPECT_FALSE(belowFile.Write(kKey, "Skin", "x"));
  EXPECT_FALSE(belowFile.Read(kKey, "Skin").has_value());

  if (geteuid() != 0) {  // root ignores permissions
    const std::string locked = dir_ + "/locked";
    fs::create_directory(locked);
    SettingsStore inLocked(locked + "/registry.ini");
    ASSERT_TRUE(inLocked.Write(kKey, "Skin", "before"));
    // Read and execute rights still let files inside be opened, but no entry can be created or
    // replaced. So the write must fail and the old value must remain readable.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(inLocked.Write(kKey, "Skin", "after"));
    EXPECT_EQ(inLocked.Read(kKey, "Skin"), "before");
    // Restored here because TearDown reaches only the folder above, and the contents could not be
    // deleted otherwise.
    fs::permissions(locked, fs::perms::owner_all);
  }
}

TEST_F(SettingsStoreTest, KeepsTheHiveModeAndLeavesNoTemporaryFiles) {
  SettingsStore store(hive_);
  ASSERT_TRUE(store.Write(kKey, "a", "1"));
  // If a write puts a new file in place of the old one, this mode is lost unless it is carried
  // over.
  chmod(hive_.c_str(), 0600);
  ASSERT_TRUE(store.Write(kKey, "a", "2"));
  struct stat st;
  ASSERT_EQ(stat(hive_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "registry.ini" || name == "registry.ini.lock") << name;
  }
}

// What a writer killed at the wrong moment leaves beside the hive goes with the
// next write (which holds the exclusive lock, so no live writer owns them);
// reading leaves the folder alone, and nothing else in it is touched.
TEST_F(SettingsStoreTest, TemporariesOfKilledWritersGoWithTheNextWrite) {
  const std::string real = dir_ + "/real/settings.ini";
  fs::create_directory(dir_ + "/real");
  std::ofstream(real) << "; settings\n";
  fs::create_directory(dir_ + "/link");
  fs::create_symlink(real, dir_ + "/link/registry.ini");
  struct Case {
    const char* what;
    std::string hive;    // what the store is given
    std::string folder;  // where its temporaries are made
    std::vector<std::string> leftovers;
    std::vector<std::string> others;
  };
  // Leftovers have either two numbers between the hive's name and .tmp, or six characters after
  // .tmp. and must go. The others come close, such as the five letters of "notes", and must stay.
  // In the second case, the name built from the link is foreign, because temporaries take the name
  // of the link's target.
  const Case cases[] = {
      {"a plain hive",
       hive_,
       dir_,
       {".registry.ini.777-0.tmp", ".registry.ini.31337-4.tmp", "registry.ini.tmp.Xy12Zq"},
       {"registry.ini.bak", "registry.ini.tmp.notes", ".registry.ini.notes.tmp", "other.ini"}},
      {"a symlinked hive: beside the file it points to",
       dir_ + "/link/registry.ini",
       dir_ + "/real",
       {".settings.ini.12-0.tmp", "settings.ini.tmp.a1B2c3"},
       {".registry.ini.12-0.tmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : c.leftovers) std::ofstream(c.folder + "/" + name) << "half";
    for (const std::string& name : c.others) std::ofstream(c.folder + "/" + name) << "mine";
    SettingsStore store(c.hive);
    // The half-written text in the leftovers must not be taken for settings.
    EXPECT_FALSE(store.Read(kKey, "Skin").has_value());
    EXPECT_FALSE(store.KeyExists(kKey));
    for (const std::string& name : c.leftovers) EXPECT_TRUE(fs::exists(c.folder + "/" + name));

    ASSERT_TRUE(store.Write(kKey, "Skin", "Marzet"));
    for (const std::string& name : c.leftovers) EXPECT_FALSE(fs::exists(c.folder + "/" + name));
    for (const std::string& name : c.others) EXPECT_TRUE(fs::exists(c.folder + "/" + name));
    EXPECT_EQ(store.Read(kKey, "Skin"), "Marzet");
  }
}

// Writers killed at every point of a write: the hive stays whole, and no
// temporary outlives the next write.
TEST_F(SettingsStoreTest, AKilledWriterLeavesNoTemporaryBehind) {
  constexpr int kRounds = 40;
  int leftAfterKill = 0;  // temporaries seen right after a kill, before the next write
  for (int round = 0; round < kRounds; ++round) {
    // The child sends one byte through this pipe after each finished write, so the parent knows
    // how far it has come.
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves this block only through _exit or the kill. Returning would run the rest of
    // the test a second time and delete the shared folder with the fixture.
    if (child == 0) {
      close(progress[0]);
      SettingsStore store(hive_);
      for (int i = 0;; ++i) {
        // Long enough that the kill often lands inside the write itself.
        if (!store.Write(kKey, "v", std::to_string(i) + std::string(20000, 'x'))) _exit(1);
        if (write(progress[1], "+", 1) != 1) _exit(2);
      }
    }
    // With the parent's copy of the write end closed, read returns 0 if the child dies early, and
    // the check below fails instead of waiting for ever.
    close(progress[1]);
    // A few whole writes first (varying, so the kill lands at different points).
    char got[8];
    // Runs from 1 to 8 as the rounds go by; round 10 waits for 1 + 10 % 8 = 3 writes.
    const ssize_t want = 1 + round % static_cast<int>(sizeof got);
    ssize_t have = 0;
    while (have < want) {
      const ssize_t n = read(progress[0], got, static_cast<size_t>(want - have));
      ASSERT_GT(n, 0) << "the writer stopped by itself";
      have += n;
    }
    kill(child, SIGKILL);
    int status = 0;
    // Waiting for the child to end ensures that none of its writes is still under way when the
    // folder is inspected.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(progress[0]);
    // An exit with code 1 or 2 would mean that a write had failed before the kill.
    ASSERT_TRUE(WIFSIGNALED(status));

    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "registry.ini" && name != "registry.ini.lock") ++leftAfterKill;
    }
    SettingsStore store(hive_);
    const auto value = store.Read(kKey, "v");
    ASSERT_TRUE(value.has_value()) << "the hive is whole";
    // The value is a counter followed by 20000 x's. For counter 12 the size is 20002 and the first
    // x is at 2, which leaves 20000; a cut value would give less.
    EXPECT_EQ(value->size() - value->find('x'), 20000u);
    ASSERT_TRUE(store.Write(kKey, "round", std::to_string(round)));
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "registry.ini" || name == "registry.ini.lock") << name;
    }
  }
  // Recorded but not checked, since it depends on timing whether a kill leaves a temporary.
  RecordProperty("TemporariesSeenRightAfterAKill", leftAfterKill);
}

TEST_F(SettingsStoreTest, ASymlinkedHiveStaysALink) {
  const std::string real = dir_ + "/real.ini";
  std::ofstream(real) << "[" << kKey << "]\nSkin=Marzet\n";
  fs::create_symlink(real, hive_);
  SettingsStore store(hive_);
  ASSERT_TRUE(store.Write(kKey, "Skin", "Amber"));
  // Renaming a new file onto the link's own path would replace the link and leave its target with
  // the old text.
  EXPECT_TRUE(fs::is_symlink(hive_));
  EXPECT_EQ(SettingsStore(real).Read(kKey, "Skin"), "Amber");
  EXPECT_EQ(store.Read(kKey, "Skin"), "Amber");
}

TEST_F(SettingsStoreTest, ConcurrentThreadsLoseNoWrite) {
  constexpr int kThreads = 4;
  constexpr int kWritesEach = 15;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      // Each thread has its own store, so no lock inside a single object could order these writes.
      SettingsStore store(hive_);
      for (int i = 0; i < kWritesEach; ++i) {
        // The values tell the writers apart: thread 2 stores 2007 as its value 7.
        EXPECT_TRUE(store.Write(kKey, ValueName('t', t, i), std::to_string(t * 1000 + i)));
        store.Read(kKey, "t0v0");  // readers meanwhile see a whole hive
      }
    });
  }
  for (auto& thread : threads) thread.join();
  SettingsStore store(hive_);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kWritesEach; ++i) {
      // A write based on an outdated copy of the file would drop another thread's value, so all 4
      // * 15 = 60 have to be there.
      EXPECT_EQ(store.Read(kKey, ValueName('t', t, i)), std::to_string(t * 1000 + i));
    }
  }
}

TEST_F(SettingsStoreTest, ConcurrentProcessesLoseNoWrite) {
  constexpr int kProcesses = 3;
  constexpr int kWritesEach = 12;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SettingsStore store(hive_);
      bool ok = true;
      for (int i = 0; i < kWritesEach; ++i) {
        // Write stands before && so that it still runs after an earlier failure.
        ok = store.Write(kKey, ValueName('p', p, i), "x") && ok;
      }
      // A check that failed in the child would not reach the parent's test result, so the outcome
      // travels as the exit code. Using _exit also skips the fixture's cleanup, which would delete
      // the folder in use.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  SettingsStore store(hive_);
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kWritesEach; ++i) {
      EXPECT_EQ(store.Read(kKey, ValueName('p', p, i)), "x");
    }
  }
}

TEST_F(SettingsStoreTest, CreateKeyMakesAnEmptyKeyOnce) {
  SettingsStore store(hive_);
  ASSERT_TRUE(store.CreateKey(kKey));
  ASSERT_TRUE(store.CreateKey(kKey));
  EXPECT_TRUE(store.KeyExists(kKey));
  // The second call succeeds without adding another header.
  EXPECT_EQ(Slurp(), std::string("[") + kKey + "]\n");
}

// An installer's key and its uninstaller: the key goes with its values, and
// the hive reads as it did before; everything else stays as it was written.
TEST_F(SettingsStoreTest, DeleteKeyTakesBackWhatWriteAdded) {
  const std::string before = "; the user's own notes\n[Other]\nKept=1\n";
  const std::string appKey = "HKEY_LOCAL_MACHINE\\Software\\App Paths\\Jukelet.exe";
  Put(before);
  SettingsStore store(hive_);
  ASSERT_TRUE(store.Write(appKey, "", "/opt/player"));
  ASSERT_TRUE(store.Write(appKey, "Path", "/opt"));
  // The key is deleted through another spelling, with different case, a doubled separator and a
  // trailing one.
  ASSERT_TRUE(store.DeleteKey("hkey_local_machine\\\\software\\app paths\\JUKELET.EXE\\"));
  EXPECT_FALSE(store.KeyExists(appKey));
  EXPECT_EQ(Slurp(), before);
  EXPECT_EQ(store.Read("Other", "Kept"), "1");
}

TEST_F(SettingsStoreTest, DeleteKeyCases) {
  struct Case {
    const char* name;
    std::string hive;
    bool done;
    std::string after;  // the hive's text afterwards
  } cases[] = {
      {"both sections of a hand-edited key; its comment stays",
       "[K]\na=1\n\n# about K\n[Next]\nb=2\n[k]\nc=3\n", true, "# about K\n[Next]\nb=2\n"},
      {"a key with a key below it stays", "[K]\na=1\n[K\\Sub]\nb=2\n", false,
       "[K]\na=1\n[K\\Sub]\nb=2\n"},
      {"a key that is not there: nothing to do", "[Kx]\na=1\n", true, "[Kx]\na=1\n"},
      {"a key above it is no key below it", "[K]\na=1\n[KSub]\nb=2\n", true, "[KSub]\nb=2\n"},
  };
  // In the first case the blank line goes with the section above it, while the comment stays in
  // front of [Next]. A key with another below it is refused and the file left alone. Kx and KSub
  // only begin with the same letter, so neither counts as K or as its child.
  for (const Case& c : cases) {
    Put(c.hive);
    SettingsStore store(hive_);
    EXPECT_EQ(store.DeleteKey("K"), c.done) << c.name;
    EXPECT_EQ(Slurp(), c.after) << c.name;
    // Success means the key is absent afterwards, whether it was deleted or never there.
    EXPECT_EQ(store.KeyExists("K"), !c.done) << c.name;
  }
}

TEST_F(SettingsStoreTest, DeleteKeyWithoutAHiveMakesNone) {
  SettingsStore store(temp_ / "config/tunebox/registry.ini");
  EXPECT_TRUE(store.DeleteKey(kKey));
  // Deleting from a hive that does not exist succeeds without creating even its folders.
  EXPECT_FALSE(fs::exists(temp_ / "config"));
}

// A null pointer stands for a variable that is not set.
struct EnvCase {
  const char* registry;
  const char* xdg;
  const char* home;
  const char* expected;
};

TEST(SettingsStoreEnvironment, HivePathFollowsTheEnvironment) {
  // The variable naming the hive itself wins, then the configuration folder, then .config under
  // the home folder. A configuration folder given as a relative path is passed over.
  const EnvCase cases[] = {
      {"/x/hive.ini", "/cfg", "/home/u", "/x/hive.ini"},
      {nullptr, "/cfg", "/home/u", "/cfg/tunebox/registry.ini"},
      {"", "/cfg", "/home/u", "/cfg/tunebox/registry.ini"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/tunebox/registry.ini"},
      {nullptr, "relative", "/home/u", "/home/u/.config/tunebox/registry.ini"},
  };
  const char* names[] = {"TUNEBOX_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
  // Copies are needed because setenv may invalidate the pointers from getenv. The flags tell an
  // unset variable from an empty one.
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const EnvCase& c : cases) {
    const char* values[] = {c.registry, c.xdg, c.home};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) {
        setenv(names[i], values[i], 1);
      } else {
        unsetenv(names[i]);
      }
    }
    EXPECT_EQ(SettingsStore::HivePathFromEnvironment(), c.expected);
  }
  // The environment belongs to the whole process, so later tests would otherwise see the last
  // case's values.
  for (int i = 0; i < 3; ++i) {
    if (had[i]) {
      setenv(names[i], saved[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

}  // namespace
