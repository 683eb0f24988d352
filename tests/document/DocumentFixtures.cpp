/*
 * Builds mix bytes in memory and supplies test doubles that turn the document's calls into data a
 * test can compare. The builders chain: a cue script, stamp frames or a picture becomes one
 * entry's bytes, is placed in the list from NoEntries by its number, and BuildMix packs the list.
 * RecordingTarget sends its drawing and state calls through Log, which prefixes the frame count
 * that Present raises, so the log keeps both order and tick.
 */
#include "tests/document/DocumentFixtures.h"

#include <gtest/gtest.h>

#include "platform/BmpFile.h"
#include "player/mix/CStampSeq.h"
#include "tests/support/MixFixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/authoring/CueScript.h"
#include "tools/authoring/PackBuilder.h"

namespace kvmtest {

MixEntries NoEntries() {
  return MixEntries(kMixEntries);
}

std::vector<uint8_t> BuildMix(const MixEntries& entries) {
  PackBuilder builder;
  for (const std::vector<uint8_t>& entry : entries) {
    // An empty entry still takes its place in the pack, so the entries after it keep their
    // numbers.
    if (entry.empty()) {
      builder.AddEmpty();
    } else {
      builder.Add(entry);
    }
  }
  return builder.Build();
}

std::vector<uint8_t> CueTable(const std::string& script) {
  Result<std::vector<CueRecord>> cues = CueScript::Parse(script, "test script");
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. A
  // bad script fails the test and yields an empty table.
  EXPECT_TRUE(cues.ok()) << (cues.ok() ? "" : cues.error());
  return cues.ok() ? CueScript::Encode(cues.value()) : std::vector<uint8_t>{};
}

std::vector<uint8_t> StampPackage(int frames, int width, int height, int startFrame) {
  std::vector<std::vector<uint8_t>> images;
  for (int i = 0; i < frames; ++i) images.push_back(mixtest::SolidFrame(width, height));
  mixtest::FrameRecord first;
  first.frame = startFrame;
  return mixtest::StampPackage(images, first).Build();
}

std::vector<uint8_t> Picture(int width, int height, uint32_t colour) {
  // The palette holds just this colour and every pixel is index 0.
  return WriteBmp8(width, height, {colour},
                   std::vector<uint8_t>(static_cast<size_t>(width) * height, 0));
}

void RecordingHost::ApplySkin() {
  // Counted before the callback, so the callback already sees this call in applied.
  ++applied;
  if (onApplySkin) onApplySkin();
}

void RecordingHost::ShowLoading(const std::string& text, int seconds) {
  loadings.emplace_back(text, seconds);
}

void RecordingTarget::Log(const std::string& call) {
  calls.push_back(std::to_string(frames) + " " + call);
}

void RecordingTarget::PutFadeLevel(int32_t level) {
  Log("fadeLevel=" + std::to_string(level));
}

void RecordingTarget::PutFadeDirection(int32_t direction) {
  Log("fadeDirection=" + std::to_string(direction));
}

void RecordingTarget::PutPulse(bool on) {
  // Both PutPulse and SetPulse update pulse_, but they log differently: "pulse=1" against
  // "SetPulse(1)".
  pulse_ = on;
  Log(std::string("pulse=") + (on ? "1" : "0"));
}

void RecordingTarget::PutCycling(bool on) {
  Log(std::string("cycling=") + (on ? "1" : "0"));
}

void RecordingTarget::PutPictureShown(bool shown) {
  Log(std::string("pictureShown=") + (shown ? "1" : "0"));
}

void RecordingTarget::PutPicture(const CBackgroundImage* picture) {
  Log("picture=" + pictureName(picture));
}

void RecordingTarget::SetColourIndex(int i) {
  Log("SetColourIndex(" + std::to_string(i) + ")");
}

void RecordingTarget::SetPulse(bool on) {
  pulse_ = on;
  Log(std::string("SetPulse(") + (on ? "1" : "0") + ")");
}

void RecordingTarget::SetCycling(bool on, int i) {
  Log(std::string("SetCycling(") + (on ? "1" : "0") + "," + std::to_string(i) + ")");
}

void RecordingTarget::ShowPicture(const CBackgroundImage& picture) {
  Log("ShowPicture(" + pictureName(&picture) + ")");
}

void RecordingTarget::HidePicture() {
  Log("HidePicture");
}

void RecordingTarget::BeginFrame() {
  Log("BeginFrame");
}

// The frame is logged before Advance moves it on, so the entry names the frame due now, as in "0
// DrawStamp(?@4,5:0)"; a finished sequence logs "-".
void RecordingTarget::DrawStamp(CStampSeq& sequence) {
  const std::string frame =
      sequence.Finished() ? std::string("-") : std::to_string(sequence.currentFrame);
  Log("DrawStamp(" + sequenceName(&sequence) + "@" + std::to_string(sequence.x) + "," +
      std::to_string(sequence.y) + ":" + frame + ")");
  sequence.Advance();
}

void RecordingTarget::Present() {
  // Logged before the count rises, so Present carries the number of the frame it ends.
  Log("Present");
  ++frames;
}

std::vector<std::string> RecordingTarget::CueCalls() const {
  std::vector<std::string> out;
  for (const std::string& call : calls) {
    // Drops the tick prefix for the comparison only; the calls returned keep it.
    const std::string what = call.substr(call.find(' ') + 1);
    if (what != "BeginFrame" && what != "Present") out.push_back(call);
  }
  return out;
}

}  // namespace kvmtest
