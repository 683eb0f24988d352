// PlayerFace: the main window's face as a loaded skin makes it: the composed
// skin picture with its outline (pure green lies outside the window) and the
// ten buttons' pictures at their places, each button showing the picture of
// its look. The window paints the skin picture as its background and each
// button over it, sized to its normal picture, in button order; the
// visualization window and the sliders come on top of that.
//
//   skin.Load();                                      // writes the working files
//   Result<PlayerFace> face = PlayerFace::TakeWorkingFiles(skin);
//   Surface picture = face->Paint(PlayerFace::MixPlaying(), 0x000000);
//
// Thread contract: a plain value; whoever owns it decides which thread touches it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Region.h"
#include "platform/Result.h"
#include "platform/Surface.h"
#include "player/skin/CSkin.h"

class PlayerFace {
 public:
  // A button's pictures in the order of the working files' suffixes U, F, D, X.
  enum class ButtonLook { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };
  static constexpr int kLooks = 4;
  using Looks = std::array<ButtonLook, kSkinButtonCount>;

  // What the buttons show while a mix plays: OPEN, OPT and VIS disabled; PLAY,
  // PAUSE, STOP and the others enabled, none lit or pressed.
  static Looks MixPlaying();

  // Reads the working files of the skin model's last load (Current/skin.bmp
  // and every NAME + U, F, D, X .bmp) and deletes them, as the main window and
  // its buttons do once they have their pictures. Fails, naming the file, when
  // the skin picture or a button's normal picture is missing or does not
  // decode; a missing hover, pressed or disabled picture shows the normal one.
  static Result<PlayerFace> TakeWorkingFiles(const CSkin& skin);

  // The face: the skin picture, each button's picture for its look over it,
  // and `outside` (0x00RRGGBB) wherever the outline leaves the window. Top-down.
  Surface Paint(const Looks& looks, uint32_t outside) const;

  int width() const { return skin_.width(); }
  int height() const { return skin_.height(); }
  // The window's shape: every pixel of the skin picture that is not pure green.
  const Region& outline() const { return outline_; }
  // Where button k lies: its rectangle's corner, its normal picture's size.
  Rect ButtonPlace(int k) const;

 private:
  PlayerFace() = default;

  Surface skin_;
  Region outline_;
  std::array<Rect, kSkinButtonCount> rects_{};
  std::array<std::array<Surface, kLooks>, kSkinButtonCount> buttons_;
};
