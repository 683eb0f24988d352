#include "tools/mixpack/MixPlayback.h"

#include <sys/stat.h>

#include "platform/window/Canvas.h"
#include "platform/window/Trackbar.h"
#include "player/engine/AudioEngine.h"
#include "player/engine/OutputGain.h"
#include "player/vis/HandlerException.h"
#include "player/vis/VisBlitTargetSurface.h"
#include "tools/mixpack/SkinSource.h"

namespace {

// The feedback environment's window handle; this host has one window only.
constexpr intptr_t kVisWindow = 1;
constexpr mode_t kFolderMode = 0755;
// The main window's sliders: the position over the song, the volume level
// (its top, the minimum, is full volume).
constexpr int kPosRange = AudioEngine::kPositionRange;
constexpr int kVolRange = OutputGain::kMax;

std::vector<uint8_t> EntryBytes(PackFile* pack, int index, std::string* why) {
  uint32_t size = 0;
  EntryBuffer entry(static_cast<uint8_t*>(PackReadEntry(pack, index, &size, why)));
  if (!entry) return {};
  return std::vector<uint8_t>(entry.get(), entry.get() + size);
}

}  // namespace

MixPlayback::MixPlayback(ScratchFolder scratch, uint32_t background)
    : VisHostSkin(skin_), scratch_(std::move(scratch)), background_(background & 0xFFFFFFu) {}

MixPlayback::~MixPlayback() = default;

Result<std::unique_ptr<MixPlayback>> MixPlayback::Open(const std::string& mixPath,
                                                       uint32_t background) {
  Result<ScratchFolder> scratch = ScratchFolder::Create("mixpack-render");
  if (!scratch) return Fail(scratch.error());
  std::unique_ptr<MixPlayback> playback(new MixPlayback(scratch.take(), background));
  Status loaded = playback->Load(mixPath);
  if (!loaded) return Fail(loaded.error());
  return playback;
}

Status MixPlayback::Load(const std::string& mixPath) {
  skin_.skinsDir = scratch_.path() + "/Skins";
  if (mkdir(skin_.skinsDir.c_str(), kFolderMode) != 0)
    return Fail("cannot make the scratch skins folder " + skin_.skinsDir);
  if (!mix_.OpenMix(mixPath)) return Fail(mix_.lastError());
  if (Status installed = InstallSkin(); !installed) return Fail(mixPath + ": " + installed.error());
  // The main window selects the canned visualization once the mix is loaded;
  // a new handler starts from its initial state.
  try {
    canned_ = std::make_unique<CannedHandler>(*this, kVisWindow, skin_.visWidth, skin_.visHeight);
  } catch (const HandlerException&) {
    return Fail(mixPath + ": the skin's visualization area cannot be drawn");
  }
  target_ = std::make_unique<CannedAnimationTarget>(*canned_);
  mix_.LoadCues(*target_);
  mix_.LoadStamps();
  Status song = TakeSong();
  mix_.CloseMix();
  if (!song) return Fail(mixPath + ": " + song.error());
  return Ok();
}

Status MixPlayback::InstallSkin() {
  if (mix_.InstallSkin() && face_) return Ok();
  // The player would fall back to another skin; an author wants to know why
  // the mix's own is refused.
  std::string why;
  const std::vector<uint8_t> package = EntryBytes(mix_.pack.get(), CKvmData::kSkinEntry, &why);
  if (package.empty()) return Fail("the mix holds no skin (entry 1): " + why);
  if (const Status loads = SkinSource::PlayerLoads(package); !loads)
    return Fail("the player refuses the mix's skin (entry 1): " + loads.error());
  if (!face_) return Fail("the mix's skin: " + face_.error());
  return Fail("the mix's skin cannot be installed: " + mix_.lastError());
}

Status MixPlayback::TakeSong() {
  std::string why;
  std::vector<uint8_t> bytes = EntryBytes(mix_.pack.get(), CKvmData::kSongEntry, &why);
  if (bytes.empty()) return Fail("the mix holds no song (entry 0): " + why);
  Result<MixSong> song = MixSong::Measure(std::move(bytes));
  if (!song) return Fail("the song (entry 0): " + song.error());
  song_ = std::make_unique<MixSong>(song.take());
  // Enough ticks to cover the song: the last frame shows while its end plays.
  const int64_t perTick = int64_t{song_->rate()} * kTickMilliseconds;
  tickTotal_ = (song_->frames() * 1000 + perTick - 1) / perTick;
  return Ok();
}

void MixPlayback::ApplySkin() {
  face_ = PlayerFace::TakeWorkingFiles(skin_);
  if (!face_) return;
  facePicture_ = face_->Paint(PlayerFace::MixPlaying(), background_);
  frame_ = facePicture_.WithRowOrder(RowOrder::TopDown);
}

void MixPlayback::ShowLoading(const std::string&, int) {}

bool MixPlayback::Tick() {
  if (songEnded()) return false;
  mix_.Tick(*target_);
  // The window repaints the sliders over the visualization with every frame.
  PaintSliders();
  ++ticksRun_;
  return true;
}

void MixPlayback::PaintSliders() {
  // What the engine reports while this frame shows: the part of the song heard.
  const int64_t heard =
      std::min(song_->frames(), ticksRun_ * song_->rate() * kTickMilliseconds / 1000);
  Trackbar::Look position;
  position.orientation = Trackbar::Orientation::Horizontal;
  position.max = kPosRange;
  position.pos = static_cast<int>(heard * kPosRange / song_->frames());
  position.enabled = false;  // a mix plays through; it cannot be moved
  Trackbar::Look volume;
  volume.orientation = Trackbar::Orientation::Vertical;
  volume.max = kVolRange;
  volume.pos = kVolRange - OutputGain::kMax;  // the engine starts at full level
  const std::pair<const Rect*, Trackbar::Look*> sliders[] = {{&skin_.posSliderRect, &position},
                                                             {&skin_.volSliderRect, &volume}};
  for (const auto& [rect, look] : sliders) {
    look->width = rect->Width();
    look->height = rect->Height();
    Region clip(*rect);
    clip.Intersect(face_->outline());
    Canvas canvas(frame_, Point{rect->left, rect->top}, clip);
    Trackbar::Paint(canvas, *look);
  }
}

std::vector<Rect> MixPlayback::changing() const {
  // The volume slider is painted the same every tick: where it covers the
  // visualization, the visualization's own area is in the list already.
  return {window_ ? window_->area().Bounds() : Rect{}, skin_.posSliderRect};
}

void MixPlayback::InvalidateVisRect() {
  // The skin under the area shows again until the next frame covers it.
  const Rect vis = skin_.visRect.load();
  const int x0 = std::max(vis.left, 0), x1 = std::min(vis.right, frame_.width());
  for (int y = std::max(vis.top, 0); y < std::min(vis.bottom, frame_.height()); ++y) {
    if (x1 > x0)
      std::copy(facePicture_.RowFromTop(y) + x0, facePicture_.RowFromTop(y) + x1,
                frame_.RowFromTop(y) + x0);
  }
}

std::unique_ptr<VisBlitTarget> MixPlayback::OpenWindow(intptr_t window) {
  if (window != kVisWindow || !face_) return nullptr;
  auto target =
      std::make_unique<VisBlitTargetSurface>(frame_, skin_.visRect.load(), face_->outline());
  window_ = target.get();
  return target;
}
