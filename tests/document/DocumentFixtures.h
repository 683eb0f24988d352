// Fixtures of the mix-document suite, made by code: mixes entry by entry, cue
// tables from cue scripts, pictures, a recording animation target and a host
// that records what the document asks of the shell.
// Thread contract: test thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "player/document/CKvmDataHost.h"
#include "player/document/MixAnimationTarget.h"

class CBackgroundImage;
class CStampSeq;

namespace kvmtest {

inline constexpr int kMixEntries = 33;

// A mix's entries by number; an empty one is written as an empty entry, which
// readers treat as missing.
using MixEntries = std::vector<std::vector<uint8_t>>;
MixEntries NoEntries();
std::vector<uint8_t> BuildMix(const MixEntries& entries);

// The 20-byte records of a cue script (see tools/authoring/CueScript.h).
std::vector<uint8_t> CueTable(const std::string& script);
// A stamp package of `frames` solid frames of width x height.
std::vector<uint8_t> StampPackage(int frames, int width = 2, int height = 2, int startFrame = 0);
// An 8-bit BMP (1078-byte layout) of one colour (0x00RRGGBB).
std::vector<uint8_t> Picture(int width, int height, uint32_t colour);

// What the document asked of the shell.
class RecordingHost : public CKvmDataHost {
 public:
  void ApplySkin() override;
  void ShowLoading(const std::string& text, int seconds) override;
  bool songEnded() const override { return ended; }
  std::string WorkingFolder() const override { return workingFolder; }

  bool ended = false;
  std::string workingFolder = "/nonexistent";
  int applied = 0;
  std::vector<std::pair<std::string, int>> loadings;
  // Called inside ApplySkin, to look at the files while the skin is applied.
  std::function<void()> onApplySkin;
};

// Records every call as "TICK CALL", TICK being the number of Present calls
// before it; answers pulse() from the pulse writes it saw. DrawStamp draws
// nothing but advances the sequence as the canned handler does.
class RecordingTarget : public MixAnimationTarget {
 public:
  bool pulse() const override { return pulse_; }
  void PutFadeLevel(int32_t level) override;
  void PutFadeDirection(int32_t direction) override;
  void PutPulse(bool on) override;
  void PutCycling(bool on) override;
  void PutPictureShown(bool shown) override;
  void PutPicture(const CBackgroundImage* picture) override;
  void SetColourIndex(int i) override;
  void SetPulse(bool on) override;
  void SetCycling(bool on, int i) override;
  void ShowPicture(const CBackgroundImage& picture) override;
  void HidePicture() override;
  void BeginFrame() override;
  void DrawStamp(CStampSeq& sequence) override;
  void Present() override;

  // Calls without BeginFrame and Present.
  std::vector<std::string> CueCalls() const;

  std::vector<std::string> calls;
  int frames = 0;
  // Names for pictures and sequences in the log ("#index" in the document's lists).
  std::function<std::string(const CBackgroundImage*)> pictureName = [](const CBackgroundImage*) {
    return std::string("?");
  };
  std::function<std::string(const CStampSeq*)> sequenceName = [](const CStampSeq*) {
    return std::string("?");
  };

 private:
  void Log(const std::string& call);
  bool pulse_ = true;  // a fresh canned handler pulses
};

}  // namespace kvmtest
