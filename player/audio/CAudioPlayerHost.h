// CAudioPlayerHost: what the player object needs of the main window and the
// application around it: the animation timer's flag, leaving mix mode, the two
// sliders, the open equalizer dialog, the windows the engine talks to, and the
// application's flags.
// The main window implements it; tests implement their own.
// Thread contract: called on the user-interface thread only.
#pragma once

#include "platform/window/MessageQueue.h"

class EqualizerView;
class Trackbar;

class CAudioPlayerHost {
 public:
  virtual ~CAudioPlayerHost() = default;

  // The main window's timerOn and StopMix.
  virtual bool TimerOn() const = 0;
  virtual void StopMix() = 0;
  // The position slider (range 0..400) and the volume slider (0..100, top is
  // loud); null while they do not exist (between two skins).
  virtual Trackbar* PosSlider() = 0;
  virtual Trackbar* VolSlider() = 0;
  // The equalizer dialog while its window is open, otherwise null.
  virtual EqualizerView* eqDialog() = 0;
  // The main window (target of the quit message) and the visualization window
  // (the feedback window of the engine).
  virtual WindowHandle MainWindowHandle() const = 0;
  virtual WindowHandle VisWindowHandle() const = 0;
  // The application's flags.
  virtual void SetSongEnded(bool ended) = 0;
  virtual void SetVolumeLive(bool live) = 0;
  virtual int LastVisual() const = 0;
  // After every notification that changed what the player shows (state,
  // input, output, position, level): the shell's media controls look again.
  virtual void PlayerChanged() {}
};
