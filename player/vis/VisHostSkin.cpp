/*
 * Serves the visualizations from the skin's shared fields and hands their clip region back to the
 * skin. OpenWindow remembers the last handle it accepted, and InvalidateVisRect clears that
 * window, so it does nothing until one has been opened. A refused handle leaves the remembered one
 * as it was.
 */
#include "player/vis/VisHostSkin.h"

#include <limits>

#include "platform/window/BlitWindow.h"
#include "player/vis/VisBlitTargetWindow.h"

VisColours VisHostSkin::Colours() {
  VisColours c;
  c.barColour = skin_.barColour.load();
  c.peakColour = skin_.peakColour.load();
  c.scopeColour = skin_.scopeColour.load();
  c.ghostDotColour = skin_.ghostDotColour.load();
  c.ghostTrailColour = skin_.ghostTrailColour.load();
  c.ghostFade = skin_.ghostFade.load();
  c.smokeDotColour = skin_.smokeDotColour.load();
  c.smokeTrailColour = skin_.smokeTrailColour.load();
  c.smokeFade = skin_.smokeFade.load();
  c.electricDotColour = skin_.electricDotColour.load();
  c.electricBeamColour = skin_.electricBeamColour.load();
  c.auroraDotColour = skin_.auroraDotColour.load();
  c.auroraBeamColour = skin_.auroraBeamColour.load();
  return c;
}

void VisHostSkin::SetVisClipRegion(std::shared_ptr<const Region> region) {
  skin_.visClipRegion.store(std::move(region));
}

void VisHostSkin::InvalidateVisRect() {
  const WindowHandle window = lastWindow_.load();
  if (window != kNoWindow) ClearBlitWindow(window);
}

std::unique_ptr<VisBlitTarget> VisHostSkin::OpenWindow(intptr_t window) {
  // Checked in the widest type before the cast, since narrowing first could turn an out-of-range
  // value into another window's handle.
  if (window <= 0 || static_cast<uintmax_t>(window) > std::numeric_limits<WindowHandle>::max())
    return nullptr;
  const auto handle = static_cast<WindowHandle>(window);
  // Stored before the target is returned, so the InvalidateVisRect call in VisSurface::Create
  // already reaches this window.
  lastWindow_.store(handle);
  return std::make_unique<VisBlitTargetWindow>(handle);
}
