#include "player/vis/VisBlitTargetWindow.h"

#include "platform/window/BlitWindow.h"

void VisBlitTargetWindow::Blit(const uint32_t* pixels, int width, int height) {
  // A window that has gone meanwhile just drops the frame.
  BlitToWindow(window_, pixels, width, height, clip_.get());
}

void VisBlitTargetWindow::HandOver(std::vector<uint32_t>& pixels, int width, int height) {
  HandOverToWindow(window_, pixels, width, height, clip_.get());
}
