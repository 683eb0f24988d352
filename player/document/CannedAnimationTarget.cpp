/*
 * Forwards a mix's cue and tick calls to the canned handler, which is held by reference and so
 * must outlive this adapter. The Put functions assign one field each; the remaining setters and
 * drawing calls run the handler's own function.
 */
#include "player/document/CannedAnimationTarget.h"

#include "player/vis/CannedHandler.h"

bool CannedAnimationTarget::pulse() const {
  return canned_.pulse;
}

void CannedAnimationTarget::PutFadeLevel(int32_t level) {
  canned_.fadeLevel = level;
}

void CannedAnimationTarget::PutFadeDirection(int32_t direction) {
  canned_.fadeDirection = direction;
}

// Assigns the flag alone, bypassing the handler's SetPulse that the function of that name below
// calls.
void CannedAnimationTarget::PutPulse(bool on) {
  canned_.pulse = on;
}

void CannedAnimationTarget::PutCycling(bool on) {
  canned_.cycling = on;
}

void CannedAnimationTarget::PutPictureShown(bool shown) {
  canned_.pictureShown = shown;
}

// Passes on the address, not a copy, so the picture must stay alive while the handler may use it.
void CannedAnimationTarget::PutPicture(const CBackgroundImage* picture) {
  canned_.picture = picture;
}

void CannedAnimationTarget::SetColourIndex(int i) {
  canned_.SetColourIndex(i);
}

void CannedAnimationTarget::SetPulse(bool on) {
  canned_.SetPulse(on);
}

void CannedAnimationTarget::SetCycling(bool on, int i) {
  canned_.SetCycling(on, i);
}

void CannedAnimationTarget::ShowPicture(const CBackgroundImage& picture) {
  canned_.ShowPicture(picture);
}

void CannedAnimationTarget::HidePicture() {
  canned_.HidePicture();
}

void CannedAnimationTarget::BeginFrame() {
  canned_.BeginFrame();
}

void CannedAnimationTarget::DrawStamp(CStampSeq& sequence) {
  canned_.DrawStamp(sequence);
}

void CannedAnimationTarget::Present() {
  canned_.Present();
}
