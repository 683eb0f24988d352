#include "player/shell/CDelay.h"

#include <climits>

#include "player/shell/CDtPlayerApp.h"

CDelay::CDelay()
    : Dialog(DialogTemplate{kTemplateWidth, kTemplateHeight, true, "",
                            kStyleBorder | kStyleToolWindow}) {}

bool CDelay::OnInitDialog() {
  Dialog::OnInitDialog();
  ticks = 0;
  // Seconds beyond what int ticks can count are as good as forever.
  const int64_t limit = int64_t{theApp.loadingSeconds} * kTicksPerSecond;
  tickLimit = limit > INT_MAX ? INT_MAX : static_cast<int>(limit);
  progress.CreateChild(this, kIdProgress,
                       UnitsToPixels(kProgressX, kProgressY, kProgressWidth, kProgressHeight), "",
                       kStyleVisible);
  // The bar's range message carries 16-bit bounds: the upper one keeps its low bits.
  progress.SetRange(0, static_cast<uint16_t>(tickLimit));
  progress.SetPos(0);
  SetText(theApp.loadingText);
  timerId = kIdtPlayer;
  SetTimer(timerId, kTickMs);
  return true;
}

void CDelay::OnTimer(uint32_t id) {
  if (id == timerId) {
    if (ticks < tickLimit) {
      ++ticks;
      progress.SetPos(ticks);
    } else {
      KillTimer(timerId);
      EndDialog(0);
    }
  }
  Dialog::OnTimer(id);
}
