// MixAnimationTarget: what a mix's cues and ticks do to the canned
// visualization, and nothing more: the members the cues write directly and
// the handler operations they call. In the player it is the live canned
// handler (CannedAnimationTarget); tests record the calls instead.
// Thread contract: user-interface thread, while the caller holds whatever
// guard the live target needs (CurrentCanned for the canned handler).
#pragma once

#include <cstdint>

class CBackgroundImage;
class CStampSeq;

class MixAnimationTarget {
 public:
  virtual ~MixAnimationTarget() = default;

  // The pulse member, read by a colour cue.
  virtual bool pulse() const = 0;

  // Direct writes of the members fadeLevel, fadeDirection, pulse, cycling,
  // pictureShown and picture, as the cues make them (no side effects).
  virtual void PutFadeLevel(int32_t level) = 0;
  virtual void PutFadeDirection(int32_t direction) = 0;
  virtual void PutPulse(bool on) = 0;
  virtual void PutCycling(bool on) = 0;
  virtual void PutPictureShown(bool shown) = 0;
  virtual void PutPicture(const CBackgroundImage* picture) = 0;

  // The handler's operations.
  virtual void SetColourIndex(int i) = 0;
  virtual void SetPulse(bool on) = 0;
  virtual void SetCycling(bool on, int i) = 0;
  virtual void ShowPicture(const CBackgroundImage& picture) = 0;
  virtual void HidePicture() = 0;
  virtual void BeginFrame() = 0;
  // Draws the sequence's current frame; may advance its frame.
  virtual void DrawStamp(CStampSeq& sequence) = 0;
  virtual void Present() = 0;
};
