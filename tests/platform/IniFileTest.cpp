/*
 * Looks up single values by section and key in small INI files written for the purpose. A missing
 * file, section or key gives the caller's default, which is held to the same length limit as a
 * stored value. One test goes through the parsing rules row by row, the other through the limit.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/IniFile.h"
#include "tests/support/TempFolder.h"

namespace {

// Binary mode keeps the line endings of each case as given. The stream is a temporary, so the file
// is closed before the path is returned.
std::string WriteIni(const TempFolder& folder, const std::string& name, const std::string& text) {
  const std::string path = folder / name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

struct IniCase {
  const char* name;
  const char* text;  // null: no file
  const char* section;
  const char* key;
  const char* want;
};

TEST(IniFileTest, ProfileStringSemantics) {
  const char* kDefault = "http://example.invalid/";
  // A key with nothing after the equals sign counts as found and gives an empty string, not the
  // default. In the last row the section header lacks its closing bracket, so the key below it is
  // not found.
  const std::vector<IniCase> cases = {
      {"value", "[WEB LINKS]\nKVWebsite=http://a.example/\n", "WEB LINKS", "KVWebsite",
       "http://a.example/"},
      {"missing file", nullptr, "WEB LINKS", "KVWebsite", kDefault},
      {"missing section", "[OTHER]\nKVWebsite=x\n", "WEB LINKS", "KVWebsite", kDefault},
      {"missing key", "[WEB LINKS]\nOther=x\n", "WEB LINKS", "KVWebsite", kDefault},
      {"names without case", "[web links]\nkvwebsite = y \n", "WEB LINKS", "KVWebsite", "y"},
      {"blanks and CRLF", "[WEB LINKS]\r\n  KVWebsite  =   z z  \r\n", "WEB LINKS", "KVWebsite",
       "z z"},
      {"quotes", "[WEB LINKS]\nKVWebsite=\"q\"\n", "WEB LINKS", "KVWebsite", "q"},
      {"first of two", "[WEB LINKS]\nKVWebsite=1\nKVWebsite=2\n", "WEB LINKS", "KVWebsite", "1"},
      {"comment", "[WEB LINKS]\n;KVWebsite=c\nKVWebsite=d\n", "WEB LINKS", "KVWebsite", "d"},
      {"empty value", "[WEB LINKS]\nKVWebsite=\n", "WEB LINKS", "KVWebsite", ""},
      {"key in a later section only", "[A]\nk=1\n[WEB LINKS]\nk=2\n", "WEB LINKS", "k", "2"},
      {"binary junk", "\x01\x02\xff[\n=\n[WEB LINKS\nKVWebsite=e\n", "WEB LINKS", "KVWebsite",
       kDefault},
  };
  const TempFolder folder("ini");
  int n = 0;
  for (const IniCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row with text gets its own numbered file, so none reads what an earlier row wrote.
    const std::string path = c.text ? WriteIni(folder, "ini" + std::to_string(n++) + ".ini", c.text)
                                    : folder / "no-such.ini";
    EXPECT_EQ(IniFile::GetProfileString(c.section, c.key, kDefault, path), c.want);
  }
}

TEST(IniFileTest, ResultsFitTheBuffer) {
  const std::string longValue(400, 'v');
  const TempFolder folder("ini");
  const std::string path = WriteIni(folder, "long.ini", "[S]\nk=" + longValue + "\n");
  // The size counts a terminating null, as in a C buffer: the default size leaves 259 characters,
  // and 5 leaves four.
  EXPECT_EQ(IniFile::GetProfileString("S", "k", "", path), std::string(259, 'v'));
  EXPECT_EQ(IniFile::GetProfileString("S", "k", "", path, 5), "vvvv");
  EXPECT_EQ(IniFile::GetProfileString("S", "none", std::string(300, 'd'), path),
            std::string(259, 'd'));
  // With size zero not even the terminator fits, and the result is empty.
  EXPECT_EQ(IniFile::GetProfileString("S", "k", "", path, 0), "");
  // Only trailing blanks leave the default.
  EXPECT_EQ(IniFile::GetProfileString("S", "none", "  page  ", path), "  page");
}

}  // namespace
