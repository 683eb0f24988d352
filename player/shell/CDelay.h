// CDelay: the timed loading dialog: a bare progress bar that fills one step a
// 100 ms tick for the application's loadingSeconds and closes itself on the
// tick after it is full (result 0). Esc ends it early (IDCANCEL); Enter does
// nothing, as it has no buttons. Its caption is the application's loadingText.
// Thread contract: user-interface thread only.
#pragma once

#include <cstdint>

#include "platform/window/Dialog.h"
#include "platform/window/ProgressBar.h"

class CDelay : public Dialog {
 public:
  static constexpr int kTemplateId = 213;
  static constexpr int kTemplateWidth = 149;  // dialog units
  static constexpr int kTemplateHeight = 14;
  static constexpr int kIdProgress = 1009;
  // The bar's place in dialog units.
  static constexpr int kProgressX = 0;
  static constexpr int kProgressY = 0;
  static constexpr int kProgressWidth = 150;
  static constexpr int kProgressHeight = 14;
  // The same id as the main window's animation timer, on this dialog's window.
  static constexpr uint32_t kIdtPlayer = 1861;
  static constexpr uint32_t kTickMs = 100;
  static constexpr int kTicksPerSecond = 1000 / kTickMs;

  CDelay();

  ProgressBar progress;
  int ticks = 0;
  int tickLimit = 0;
  uint32_t timerId = 0;

 protected:
  bool OnInitDialog() override;
  void OnTimer(uint32_t id) override;
  void OnOK() override {}
};
