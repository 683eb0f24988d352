// CannedAnimationTarget: the mix's animation target over the live canned
// handler; every call goes straight to the handler's member or operation.
// Thread contract: user-interface thread, only while a CurrentCanned that
// yielded the handler is held (see player/vis/CurrentCanned.h).
#pragma once

#include "player/document/MixAnimationTarget.h"

class CannedHandler;

class CannedAnimationTarget : public MixAnimationTarget {
 public:
  explicit CannedAnimationTarget(CannedHandler& canned) : canned_(canned) {}

  bool pulse() const override;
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

 private:
  CannedHandler& canned_;
};
