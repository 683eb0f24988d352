/*
 * Compares two pictures row by row from the top and, on a mismatch, saves the evidence as PNG
 * files and adds their paths to the gtest failure. SamePixels compares and builds the message,
 * SavePicture makes a file path from the running test's name and hands the pixels to WritePng, and
 * PictureOutputDir chooses and creates the folder. A picture that cannot be saved only loses its
 * path in the message; the comparison still fails.
 */
#include "tests/support/PictureCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tests/support/PngWriter.h"

namespace {

constexpr uint32_t kDiffMark = 0x00FF0000;  // red where the pictures differ

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// File-name-safe: letters, digits, '-', '_' and '.' only.
std::string Safe(const std::string& text) {
  std::string out = text;
  // Replacing '/' keeps the text one file name: "Sizes/Draw.Same/0-got.png" becomes
  // "Sizes_Draw.Same_0-got.png" and adds no folder level. Names that differ only in replaced
  // characters share a file.
  for (char& c : out) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) c = '_';
  }
  return out;
}

std::string TestPrefix() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // gtest has no current test outside a running one, for example in static initialisation.
  if (info == nullptr) return "picture";
  return std::string(info->test_suite_name()) + "." + info->name();
}

}  // namespace

std::string PictureOutputDir() {
  std::filesystem::path dir;
  if (const char* out = std::getenv("TUNEBOX_TEST_OUTPUT"); out != nullptr && *out != '\0') {
    dir = out;
  } else if (const char* bundle = std::getenv("TUNEBOX_BUNDLE_DIR");
             bundle != nullptr && *bundle != '\0') {
    // The bundle sits in the build folder.
    dir = std::filesystem::path(bundle).parent_path() / "test-pictures";
  } else {
    dir = std::filesystem::path("build") / "test-pictures";
  }
  // The error is dropped here because a folder that could not be made shows up later, when
  // WritePng cannot open its file.
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir.string();
}

std::string SavePicture(const Surface& surface, const std::string& name) {
  const std::string path =
      (std::filesystem::path(PictureOutputDir()) / Safe(TestPrefix() + "-" + name + ".png"))
          .string();
  return WritePng(path, surface) ? path : std::string();
}

Surface SurfaceFromPixels(int width, int height, const uint32_t* pixels, RowOrder order) {
  Result<Surface> made = Surface::Create(width, height, order);
  if (!made) return Surface();
  Surface s = made.take();
  // The values are copied in storage order without flipping, so `pixels` must already be laid out
  // in `order`.
  if (pixels != nullptr) std::copy_n(pixels, s.pixelCount(), s.data());
  return s;
}

::testing::AssertionResult SamePixels(const Surface& got, const Surface& want,
                                      const std::string& name, uint32_t mask) {
  std::string problem;
  // The sizes must be compared first: the loops below index want's rows with got's width and
  // height.
  if (got.width() != want.width() || got.height() != want.height()) {
    problem = "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) +
              ", want " + std::to_string(want.width()) + "x" + std::to_string(want.height());
  } else {
    size_t differing = 0;
    for (int y = 0; y < got.height(); ++y) {
      const uint32_t* g = got.RowFromTop(y);
      const uint32_t* w = want.RowFromTop(y);
      for (int x = 0; x < got.width(); ++x) {
        // XOR leaves the bits that differ and the mask drops those that do not count: 0xFF102030
        // against 0x00102030 under 0x00FFFFFF gives 0, so they match.
        if (((g[x] ^ w[x]) & mask) == 0) continue;
        if (differing == 0) {
          problem = "first difference at x " + std::to_string(x) + ", y " + std::to_string(y) +
                    " from the top: got " + Hex(g[x]) + ", want " + Hex(w[x]);
        }
        ++differing;
      }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    problem += " (" + std::to_string(differing) + " pixels differ, mask " + Hex(mask) + ")";
  }

  auto failure = ::testing::AssertionFailure() << "picture \"" << name << "\": " << problem;
  const std::string gotPath = SavePicture(got, name + "-got");
  const std::string wantPath = SavePicture(want, name + "-want");
  if (!gotPath.empty()) failure << "\n  got:  " << gotPath;
  if (!wantPath.empty()) failure << "\n  want: " << wantPath;
  if (got.width() == want.width() && got.height() == want.height() && !got.empty()) {
    Surface diff = got.WithRowOrder(RowOrder::TopDown);
    for (int y = 0; y < got.height(); ++y) {
      const uint32_t* g = got.RowFromTop(y);
      const uint32_t* w = want.RowFromTop(y);
      uint32_t* d = diff.RowFromTop(y);
      // Shifting by two quarters each channel, and the mask clears bits that slid in from the
      // channel above: 0x00FF8040 becomes 0x003F2010. Red stays at 0x3F or less, so a matching
      // pixel cannot look like a mark.
      for (int x = 0; x < got.width(); ++x) {
        // Dim what matches so the marks stand out.
        d[x] = ((g[x] ^ w[x]) & mask) != 0 ? kDiffMark : (g[x] >> 2) & 0x003F3F3F;
      }
    }
    const std::string diffPath = SavePicture(diff, name + "-diff");
    if (!diffPath.empty()) failure << "\n  diff: " << diffPath;
  }
  return failure;
}

void ExpectSamePixels(const Surface& got, const Surface& want, const std::string& name,
                      uint32_t mask) {
  // EXPECT does not end the test, so several pictures can be checked in one run.
  EXPECT_TRUE(SamePixels(got, want, name, mask));
}
