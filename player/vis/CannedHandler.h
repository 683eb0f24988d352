// CannedHandler ("vis-canned"): a mix's own animation instead of the sound: a
// background colour that can pulse and cycle through a fixed palette, an
// optional background picture, and stamp sequences drawn over it.
// Thread contract: built and destroyed on the feedback thread; every other
// operation, and every member access, on the user-interface thread while it
// holds a CurrentCanned (see CurrentCanned.h). Update does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "player/vis/Handler.h"
#include "player/vis/StampCanvas.h"

class CBackgroundImage;
class CStampSeq;

class CannedHandler : public Handler {
 public:
  static constexpr int kPaletteSize = 16;
  static constexpr std::array<uint32_t, kPaletteSize> kPalette = {
      0x9C112D, 0xF6140E, 0xF6A712, 0xF5F21F, 0xF46515, 0x9F1159, 0xDD58A1, 0x380E5F,
      0x1D9560, 0x209BBB, 0x214195, 0x5FB43D, 0xEF85B8, 0x198E36, 0x3AAFB5, 0x333333};
  static constexpr uint32_t kGrey = 0x333333;     // background without colour or picture
  static constexpr int kInitialColourIndex = 15;  // kPalette[15] is kGrey
  static constexpr int kFadeStep = 8;             // fade level change per frame
  static constexpr int kFadeMax = 255;
  static constexpr int kDarkest = 51;           // pulse never darkens a channel below this
  static constexpr int kShowPictureBelow = 52;  // all channels below: picture unchanged
  static constexpr int kHoldTicks = 17;         // without pulse: a colour step every 18th frame

  CannedHandler(VisHost& host, intptr_t window, int width, int height);
  ~CannedHandler() override;

  void Update(const FeedbackEvent& event) override;

  // An index outside 0 ... 15 (only a malformed mix sends one) is ignored.
  void SetColourIndex(int i);
  void SetPulse(bool on);
  void SetCycling(bool on, int i);
  // Copies the picture into the picture layer; the caller sets pictureShown
  // and picture.
  void ShowPicture(const CBackgroundImage& p);
  // Blanks the picture layer and the surface; the caller clears pictureShown.
  void HidePicture();

  // One tick: BeginFrame, DrawStamp for every playing sequence, Present.
  void BeginFrame();
  void FadeStep();
  void Compose(uint32_t colour, int level);
  void DrawStamp(CStampSeq& sequence);
  void Present();

  StampCanvas& canvas() { return *canvas_; }

  // One stamp pixel s (0xAARRGGBB, premultiplied) over frame pixel d: the
  // frame shows through by 255 - a (floored per channel), then the stamp is
  // added channel by channel, a carry out of a channel dropped. Red and blue
  // are scaled together, green apart, and the three bytes added without
  // carries crossing between them.
  // The same for a pixel or for four in a vector.
  template <typename P>
  static P Blend(P d, P s) {
    const P k = 255 - (s >> 24);
    const P rb = (((d & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
    const P g = (((d & 0x0000FF00u) * k) >> 8) & 0x0000FF00u;
    const P x = rb | g;
    const P y = s & 0x00FFFFFFu;
    return ((x & 0x7F7F7Fu) + (y & 0x7F7F7Fu)) ^ ((x ^ y) & 0x808080u);
  }

  // The state the mix's cues change directly.
  bool cycling = false;
  bool pulse = true;
  bool pictureShown = false;
  int32_t fadeDirection = 0;  // -1 rising, +1 falling, 0 held
  int32_t fadeLevel = 0;      // 0 ... 255
  int32_t holdTicks = 0;
  const CBackgroundImage* picture = nullptr;  // not owned
  uint32_t colour = kGrey;                    // 0x00RRGGBB
  int32_t colourIndex = kInitialColourIndex;  // palette entry of colour

 private:
  void StepColour();

  std::unique_ptr<StampCanvas> canvas_;
};
