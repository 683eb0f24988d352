// EqualizerView: what the player object shows in the equalizer dialog while
// that dialog is open: the engine's answers about its equalizer and balance.
// The dialog implements it; the main window hands the open one to the player
// (CAudioPlayerHost::eqDialog), so the player knows no window of the dialog's.
// Thread contract: called on the user-interface thread only.
#pragma once

#include <cstdint>

class EqualizerView {
 public:
  virtual ~EqualizerView() = default;

  // The engine's equalizer: null when it is off, otherwise its table of 64
  // signed gains (32 bands of the left channel, then the right's).
  virtual void OnEqualizer(const int8_t* table) = 0;
  // The engine's balance, 0 (left) ... 100 (right), 50 the centre.
  virtual void OnOutputBalance(int32_t balance) = 0;
};
