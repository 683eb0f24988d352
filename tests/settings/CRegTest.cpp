/*
 * Exercises CReg on a hive file in a temporary folder, with SettingsStore used directly as the
 * other party that plants values or looks for keys. Make and Store go to the same file and root
 * path, so a value planted by one side is found by the other only if both compose the key alike.
 * The cases cover defaults, the length limit of strings, conversion to numbers and writes that
 * fail. One test uses the hive named by TUNEBOX_REGISTRY instead, to check what a
 * default-constructed CReg opens.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/SettingsStore.h"
#include "player/settings/CReg.h"
#include "player/settings/PlayerSettings.h"
#include "tests/support/TempFolder.h"

namespace {

class CRegTest : public ::testing::Test {
 protected:
  CReg Make(const char* subKey = PlayerSettings::kSettingsKey) {
    CReg reg{SettingsStore(hive_)};
    reg.subKey = subKey;
    return reg;
  }
  // Stores a value the way another program (or the user) would.
  void Store(const std::string& subKey, const std::string& name, const std::string& value) {
    ASSERT_TRUE(SettingsStore(hive_).Write(
        std::string("HKEY_LOCAL_MACHINE\\") + CReg::kRootPath + subKey, name, value));
  }

  // Has to stay first: the two paths below are built from it, and members are initialised in the
  // order they are declared.
  TempFolder temp_{"creg"};
  std::string dir_ = temp_.path();
  std::string hive_ = temp_ / "registry.ini";
};

TEST_F(CRegTest, RootPathAndKeyPath) {
  CReg reg;
  EXPECT_EQ(reg.rootPath,
            "Software\\Lumora Interactive\\Vadid Lumora Tonefold Desktop Player\\1.0\\");
  EXPECT_EQ(reg.subKey, "");
  reg.subKey = PlayerSettings::kSettingsKey;
  EXPECT_EQ(reg.KeyPath(),
            "HKEY_LOCAL_MACHINE\\Software\\Lumora Interactive\\Vadid Lumora Tonefold Desktop "
            "Player\\1.0\\Desktop Player\\Settings");
}

TEST_F(CRegTest, DefaultConstructionUsesTheEnvironmentsHive) {
  const char* env = std::getenv("TUNEBOX_REGISTRY");
  ASSERT_NE(env, nullptr) << "tests run with a private hive";
  CReg reg;
  // The process id keeps test processes that share this hive at the same time out of each other's
  // key.
  reg.subKey = "Desktop Player\\Test " + std::to_string(getpid());
  reg.WriteString("Probe", "yes", 3);
  EXPECT_EQ(SettingsStore(env).Read(reg.KeyPath(), "Probe"), "yes");
  EXPECT_EQ(reg.ReadString("Probe", "no"), "yes");
}

TEST_F(CRegTest, ReadStringGivesTheDefaultForMissingKeyOrValue) {
  CReg reg = Make();
  EXPECT_EQ(reg.ReadString(PlayerSettings::kSkinValue, PlayerSettings::kDefaultSkin), "Marzet");
  Store(PlayerSettings::kSettingsKey, "Other", "x");
  EXPECT_EQ(reg.ReadString(PlayerSettings::kSkinValue, PlayerSettings::kDefaultSkin), "Marzet");
  Store(PlayerSettings::kSettingsKey, PlayerSettings::kSkinValue, "Amber");
  EXPECT_EQ(reg.ReadString(PlayerSettings::kSkinValue, PlayerSettings::kDefaultSkin), "Amber");
  // Another subkey is another key.
  reg.subKey = PlayerSettings::kLocationsKey;
  EXPECT_EQ(reg.ReadString(PlayerSettings::kSkinValue, "none"), "none");
}

TEST_F(CRegTest, ValuesMustFitTheBufferWithTheirTerminatingZero) {
  struct Case {
    size_t length;
    bool fits;
  };
  // The limit is 260 bytes with the terminating zero: 259 characters fill it exactly, while 260
  // would need 261. A value that is too long gives the default and not a shortened text.
  const Case cases[] = {{0, true},   {1, true},    {258, true},
                        {259, true}, {260, false}, {4000, false}};
  CReg reg = Make();
  for (const Case& c : cases) {
    const std::string text(c.length, 'a');
    Store(PlayerSettings::kSettingsKey, "Long", text);
    EXPECT_EQ(reg.ReadString("Long", "default"), c.fits ? text : "default") << c.length;
  }
}

TEST_F(CRegTest, ResultStaysValidUntilTheNextCallAndMayBeTheNextDefault) {
  Store(PlayerSettings::kSettingsKey, "A", "alpha");
  CReg reg = Make();
  // Bound by reference, so it is compared before the next ReadString, which may change what it
  // refers to.
  const std::string& first = reg.ReadString("A", "x");
  EXPECT_EQ(first, "alpha");
  // Passing the previous result as the default is safe.
  EXPECT_EQ(reg.ReadString("Missing", reg.ReadString("A", "x")), "alpha");
  EXPECT_EQ(reg.ReadString("Missing", "beta"), "beta");
}

TEST_F(CRegTest, ReadIntConvertsAsAtoiDoes) {
  struct Case {
    const char* text;
    int expected;
  };
  // Conversion stops at the first character that does not fit, so "0x10" gives 0 and "3.9" gives
  // 3. Numbers out of range are expected at the nearest int limit, a case the C standard leaves
  // undefined for atoi itself.
  const Case cases[] = {
      {"5", 5},
      {"-12x", -12},
      {"abc", 0},
      {"", 0},
      {"  42", 42},
      {"+7", 7},
      {"0x10", 0},
      {"3.9", 3},
      {"-0", 0},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"99999999999999999999", INT_MAX},
      {"-99999999999999999999", INT_MIN},
  };
  CReg reg = Make();
  for (const Case& c : cases) {
    Store(PlayerSettings::kSettingsKey, PlayerSettings::kLastVisualValue, c.text);
    // The default of 1 is no row's expected result, so this also shows that an empty or
    // non-numeric value counts as 0 and does not bring back the default.
    EXPECT_EQ(reg.ReadInt(PlayerSettings::kLastVisualValue, 1), c.expected) << c.text;
  }
}

TEST_F(CRegTest, ReadIntDefaultsGoThroughText) {
  CReg reg = Make(PlayerSettings::kPlayerKey);
  EXPECT_EQ(reg.ReadInt(PlayerSettings::kXValue, PlayerSettings::kDefaultWindowPos), -1);
  // INT_MIN has the longest text an int can have, 11 characters with its sign, so a cut on the way
  // through text would show.
  EXPECT_EQ(reg.ReadInt(PlayerSettings::kYValue, INT_MIN), INT_MIN);
  EXPECT_EQ(reg.ReadInt(PlayerSettings::kAlwaysOnTopValue, 0), 0);
}

TEST_F(CRegTest, WriteStringWritesTheGivenBytesAndCreatesTheKey) {
  CReg reg = Make();
  const char text[] = "Marzet and more";
  // The length rules, not the end of the text: 6 bytes of "Marzet and more" are "Marzet".
  reg.WriteString(PlayerSettings::kSkinValue, text, 6);
  EXPECT_EQ(reg.ReadString(PlayerSettings::kSkinValue, ""), "Marzet");
  // A string value ends at its first NUL.
  reg.WriteString("Nul", "ab\0cd", 5);
  EXPECT_EQ(reg.ReadString("Nul", "x"), "ab");
  // A value that exists but is empty is not a missing one, so the default "x" must not come back.
  reg.WriteString("Empty", "", 0);
  EXPECT_EQ(reg.ReadString("Empty", "x"), "");
  // Window positions live under "Desktop Player\" + name.
  CReg eq = Make("");
  eq.subKey = std::string(PlayerSettings::kWindowPosKeyPrefix) + PlayerSettings::kEqWindowName;
  eq.WriteString(PlayerSettings::kXValue, "17", 2);
  EXPECT_EQ(eq.ReadInt(PlayerSettings::kXValue, PlayerSettings::kDefaultWindowPos), 17);
  EXPECT_TRUE(SettingsStore(hive_).KeyExists(eq.KeyPath()));
}

TEST_F(CRegTest, WriteFailureIsSilent) {
  // A plain file where the path needs a folder makes the write fail for every user, even one whom
  // file permissions would not stop.
  const std::string file = dir_ + "/plain";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  CReg reg{SettingsStore(file + "/sub/registry.ini")};
  reg.subKey = PlayerSettings::kSettingsKey;
  reg.WriteString(PlayerSettings::kSkinValue, "x", 1);
  EXPECT_EQ(reg.ReadString(PlayerSettings::kSkinValue, "default"), "default");
}

}  // namespace
