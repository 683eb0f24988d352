// MixPlayback: a mix played without a display or a sound card, frame by frame,
// through the player's own code: the mix document loads it (OpenMix,
// InstallSkin, LoadCues, LoadStamps, CloseMix) into a skin model in a scratch
// skins folder, a canned visualization of its own draws every Tick, and each
// frame is the main window's picture as it shows while the mix plays: the
// skin's face with the buttons in their playing looks, the visualization over
// it through the mask's clip, and the colour `background` outside the
// window's outline. The song is not converted by a program: it is decoded
// with the converter's reader (MixSong), which gives the WAV's samples.
//
//   Result<std::unique_ptr<MixPlayback>> p = MixPlayback::Open("demo.kvm", 0x000000);
//   while ((*p)->Tick()) Use((*p)->frame());   // one frame per 30 ms tick
// Thread contract: one thread (it is the player's user-interface thread and
// its feedback thread at once).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/ScratchFolder.h"
#include "platform/Surface.h"
#include "player/document/CKvmData.h"
#include "player/document/CKvmDataHost.h"
#include "player/document/CannedAnimationTarget.h"
#include "player/skin/CSkin.h"
#include "player/skin/PlayerFace.h"
#include "player/vis/CannedHandler.h"
#include "player/vis/VisBlitTargetSurface.h"
#include "player/vis/VisHostSkin.h"
#include "tools/mixpack/MixSong.h"

class MixPlayback : public CKvmDataHost, public VisHostSkin {
 public:
  // One animation tick of the main window's timer.
  static constexpr int kTickMilliseconds = 30;

  // Loads the mix; errors say what is wrong with it (the caller names the file).
  static Result<std::unique_ptr<MixPlayback>> Open(const std::string& mixPath, uint32_t background);
  ~MixPlayback() override;

  // Runs the next animation tick; frame() then shows its picture. False, and
  // nothing runs, once the song has ended.
  bool Tick();
  // Ticks that run while the song plays: enough 30 ms frames to cover it.
  int64_t tickTotal() const { return tickTotal_; }
  int64_t ticksRun() const { return ticksRun_; }

  // The main window's picture, top-down, window size; valid after a tick.
  const Surface& frame() const { return frame_; }
  // The parts of the frame a tick may change: the visualization's pixels and
  // the position slider.
  std::vector<Rect> changing() const;
  const MixSong& song() const { return *song_; }

  // CKvmDataHost.
  void ApplySkin() override;
  void ShowLoading(const std::string& text, int seconds) override;
  bool songEnded() const override { return ticksRun_ >= tickTotal_; }
  std::string WorkingFolder() const override { return scratch_.path(); }

  // VisHost: the visualization window is this frame at the skin's visRect.
  void InvalidateVisRect() override;
  std::unique_ptr<VisBlitTarget> OpenWindow(intptr_t window) override;

 private:
  MixPlayback(ScratchFolder scratch, uint32_t background);
  Status Load(const std::string& mixPath);
  Status InstallSkin();
  Status TakeSong();
  void PaintSliders();

  ScratchFolder scratch_;
  const uint32_t background_;
  CSkin skin_;
  CKvmData mix_{*this, skin_};
  // What the last ApplySkin made of the skin model's working files.
  Result<PlayerFace> face_ = Fail("no skin applied");
  Surface facePicture_;
  Surface frame_;
  std::unique_ptr<CannedHandler> canned_;
  // The visualization window; owned by the handler's surface.
  VisBlitTargetSurface* window_ = nullptr;
  std::unique_ptr<CannedAnimationTarget> target_;
  std::unique_ptr<MixSong> song_;
  int64_t tickTotal_ = 0;
  int64_t ticksRun_ = 0;
};
