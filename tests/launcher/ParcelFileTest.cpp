/*
 * Checks how the first bytes and the length of a file decide what it is. A table of made-up files
 * goes through both ParcelFile checks: the four magic bytes make a program, and a self-extracting
 * file must also be at least a head long, even with nothing after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "launcher/ParcelFile.h"

namespace {

TEST(ParcelFile, TellsSelfExtractingFilesFromPackFiles) {
  const size_t head = ParcelFile::kHeadSize;
  struct Case {
    const char* name;
    std::vector<uint8_t> start;
    size_t size;
    bool program;
    bool selfExtracting;
  } cases[] = {
      {"a head and a mix", {0x7F, 'E', 'L', 'F', 2}, head + 600, true, true},
      {"exactly a head", {0x7F, 'E', 'L', 'F'}, head, true, true},
      {"a program shorter than a head", {0x7F, 'E', 'L', 'F'}, head - 1, true, false},
      {"a mix: 33 entries", {33, 0, 0, 0, 0x14, 2, 0, 0}, head + 600, false, false},
      {"almost the magic", {0x7F, 'E', 'L', 'G'}, head, false, false},
      {"too short for the magic", {0x7F, 'E', 'L'}, 3, false, false},
      {"empty", {}, 0, false, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.start;
    // Pads with zeros up to the case's size; for size 0 the data pointer passed below may be null.
    bytes.resize(c.size, 0);
    EXPECT_EQ(ParcelFile::IsProgram(bytes.data(), bytes.size()), c.program) << c.name;
    EXPECT_EQ(ParcelFile::IsSelfExtracting(bytes.data(), bytes.size()), c.selfExtracting) << c.name;
  }
}

}  // namespace
