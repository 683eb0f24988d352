/*
 * Turns mouse, wheel and key input into a position kept within a range, and reports it to the
 * parent as scroll messages. The input handlers go through SetPos and Notify, while mode_ carries
 * a press from button down to its release or to the loss of the capture. Painting and hit testing
 * share the free functions at the top, so both agree on where a position lies along the channel. A
 * position set from code sends the parent nothing.
 */
#include "platform/window/Trackbar.h"

#include <algorithm>

namespace {

using Look = Trackbar::Look;

// Half a thumb plus the margin stays free, so a thumb centred here lies inside the control: 11 / 2
// + 2 = 7, with the thumb covering 2 to 12.
int ChannelStartOf() {
  return Trackbar::kThumbLength / 2 + Trackbar::kMargin;
}

int ChannelEndOf(const Look& look) {
  const int length =
      look.orientation == Trackbar::Orientation::Horizontal ? look.width : look.height;
  // At length 100 this is 100 - 5 - 2 - 1 = 92. A control too short for a channel yields the
  // start, so the end never precedes it.
  return std::max(ChannelStartOf(), length - Trackbar::kThumbLength / 2 - Trackbar::kMargin - 1);
}

int CoordinateOf(const Look& look, int pos) {
  const int span = look.max - look.min;
  // An empty range would divide by zero below.
  if (span <= 0) return ChannelStartOf();
  // Position times pixels can exceed an int, hence the 64-bit product. For 0 to 100 over 7 to 92,
  // position 20 gives 7 + 20 * 85 / 100 = 24.
  return ChannelStartOf() + static_cast<int>(static_cast<long long>(pos - look.min) *
                                             (ChannelEndOf(look) - ChannelStartOf()) / span);
}

Rect ThumbRectOf(const Look& look) {
  const int c = CoordinateOf(look, look.pos);
  const int half = Trackbar::kThumbLength / 2;
  const int margin = Trackbar::kMargin;
  if (look.orientation == Trackbar::Orientation::Horizontal)
    return Rect{c - half, margin, c + half + 1, std::max(margin + 1, look.height - margin)};
  return Rect{margin, c - half, std::max(margin + 1, look.width - margin), c + half + 1};
}

}  // namespace

void Trackbar::SetRange(int min, int max, bool redraw) {
  if (max < min) std::swap(min, max);
  min_ = min;
  max_ = max;
  pos_ = std::clamp(pos_, min_, max_);
  Redraw(redraw, true);
}

void Trackbar::SetPos(int pos, bool redraw) {
  // The position shows only in where the thumb is: a song's position arrives
  // ten times a second and mostly leaves the thumb on the same pixels.
  const Rect before = ThumbRect();
  pos_ = std::clamp(pos, min_, max_);
  Redraw(redraw, ThumbRect() != before);
}

void Trackbar::Redraw(bool now, bool changed) {
  if (!now) {
    unpainted_ = unpainted_ || changed;
    return;
  }
  // A change made earlier without a redraw is still owed, so a call that moves nothing repaints
  // too while unpainted_ is set.
  if (!changed && !unpainted_) return;
  unpainted_ = false;
  InvalidateOwnArea();
}

void Trackbar::SetTic(int pos) {
  // Marks are checked against the range of this moment, so the range has to be set before them.
  if (pos <= min_ || pos >= max_) return;  // the ends always carry a tick
  if (std::find(tics_.begin(), tics_.end(), pos) == tics_.end()) tics_.push_back(pos);
  Invalidate();
}

Trackbar::Look Trackbar::ThumbLook() const {
  Look look;
  look.orientation = orientation_;
  look.min = min_;
  look.max = max_;
  look.pos = pos_;
  look.width = width();
  look.height = height();
  return look;
}

Trackbar::Look Trackbar::CurrentLook() const {
  Look look = ThumbLook();
  look.ticks = ticks_;
  look.tics = tics_;
  look.enabled = enabled();
  look.focused = HasFocus();
  return look;
}

int Trackbar::ChannelStart() const {
  return ChannelStartOf();
}
int Trackbar::ChannelEnd() const {
  return ChannelEndOf(CurrentLook());
}

int Trackbar::Coordinate(int pos) const {
  return CoordinateOf(CurrentLook(), pos);
}

int Trackbar::PositionAt(int c) const {
  const int length = ChannelEnd() - ChannelStart();
  if (length <= 0) return min_;
  const long long span = max_ - min_;
  // A pointer past either end counts as that end. Half the length is added to round to the
  // nearest: coordinate 24 gives (17 * 100 + 42) / 85 = 20.
  const long long offset = std::clamp(c - ChannelStart(), 0, length);
  return min_ + static_cast<int>((offset * span + length / 2) / length);
}

Rect Trackbar::ThumbRect() const {
  return ThumbRectOf(ThumbLook());
}

void Trackbar::Notify(int code, int pos) {
  if (Window* p = parent()) {
    // Only 16 bits travel, and Window::WindowProc reads them as signed: -5 goes out as 65531 and
    // arrives as -5. The other codes carry 0, so the parent asks the bar for its position.
    const uint16_t high = (code == kScrollThumbTrack || code == kScrollThumbPosition)
                              ? static_cast<uint16_t>(pos)
                              : 0;
    p->Send(orientation_ == Orientation::Horizontal ? kMsgHScroll : kMsgVScroll,
            MakeWParam(static_cast<uint16_t>(code), high), handle());
  }
}

void Trackbar::MoveBy(int delta, int code) {
  SetPos(pos_ + delta);
  Notify(code, pos_);
}

void Trackbar::OnLButtonDown(Point p, unsigned keys) {
  (void)keys;
  if (!enabled()) return;
  if (tabStop()) SetFocus();
  SetCapture();
  const Rect thumb = ThumbRect();
  if (thumb.Contains(p.x, p.y)) {
    mode_ = Mode::Thumb;
    // The distance from the thumb's centre is kept, so the thumb does not jump on the first move:
    // a press at 27 with the centre at 24 stores 3.
    grabOffset_ = Along(p) - Coordinate(pos_);
    return;
  }
  mode_ = Mode::Channel;
  pointer_ = Along(p);
  // The direction is fixed at the press, so paging stops once the thumb passes the pointer instead
  // of swinging back. With range 0 to 100, page 20 and the pointer at 49, the thumb goes from 7 to
  // 24, 41 and 58, and rests there at position 60.
  pageDirection_ = pointer_ < Coordinate(pos_) ? -1 : 1;
  PageToward(pointer_);
  repeating_ = false;
  SetTimer(kRepeatTimer, kRepeatDelayMs);
}

void Trackbar::PageToward(int along) {
  // Pages only while the thumb has not reached the pointer.
  const int thumb = Coordinate(pos_);
  if (pageDirection_ < 0 && along < thumb)
    MoveBy(-pageSize(), kScrollPageUp);
  else if (pageDirection_ > 0 && along > thumb)
    MoveBy(pageSize(), kScrollPageDown);
}

void Trackbar::OnTimer(uint32_t id) {
  if (id != kRepeatTimer) return;
  if (mode_ != Mode::Channel) {
    KillTimer(kRepeatTimer);
    return;
  }
  // The first tick ends the long pause; repeating_ keeps later ticks from setting the timer again.
  if (!repeating_) {
    repeating_ = true;
    SetTimer(kRepeatTimer, kRepeatPeriodMs);
  }
  PageToward(pointer_);
}

void Trackbar::OnMouseMove(Point p, unsigned keys) {
  (void)keys;
  if (mode_ == Mode::Channel) pointer_ = Along(p);
  if (mode_ != Mode::Thumb) return;
  const int next = PositionAt(Along(p) - grabOffset_);
  if (next == pos_) return;
  SetPos(next);
  Notify(kScrollThumbTrack, pos_);
}

void Trackbar::OnLButtonUp(Point p, unsigned keys) {
  (void)p, (void)keys;
  const Mode was = mode_;
  // The mode is cleared before the capture is released, so an OnCaptureChanged set off by that
  // release returns at once and the parent gets end scroll a single time.
  mode_ = Mode::Idle;
  KillTimer(kRepeatTimer);
  if (GetCapture() == this) ReleaseCapture();
  if (was == Mode::Thumb) Notify(kScrollThumbPosition, pos_);
  if (was != Mode::Idle) Notify(kScrollEnd, 0);
}

// Losing the capture ends a drag as a release would, so the parent still gets its end scroll.
void Trackbar::OnCaptureChanged() {
  if (mode_ == Mode::Idle) return;
  const Mode was = mode_;
  mode_ = Mode::Idle;
  KillTimer(kRepeatTimer);
  if (was == Mode::Thumb) Notify(kScrollThumbPosition, pos_);
  Notify(kScrollEnd, 0);
}

// OnKeyUp goes by this list to send end scroll, so it has to name the same keys that OnKeyDown
// acts on.
bool Trackbar::WantsKey(const KeyEvent& key) const {
  switch (key.key) {
    case Key::Left:
    case Key::Right:
    case Key::Up:
    case Key::Down:
    case Key::PageUp:
    case Key::PageDown:
    case Key::Home:
    case Key::End:
      return true;
    default:
      return false;
  }
}

bool Trackbar::OnKeyDown(const KeyEvent& key) {
  if (!enabled()) return false;
  switch (key.key) {
    case Key::Left:
    case Key::Up:
      MoveBy(-line_, kScrollLineUp);
      return true;
    case Key::Right:
    case Key::Down:
      MoveBy(line_, kScrollLineDown);
      return true;
    case Key::PageUp:
      MoveBy(-pageSize(), kScrollPageUp);
      return true;
    case Key::PageDown:
      MoveBy(pageSize(), kScrollPageDown);
      return true;
    case Key::Home:
      SetPos(min_);
      Notify(kScrollTop, pos_);
      return true;
    case Key::End:
      SetPos(max_);
      Notify(kScrollBottom, pos_);
      return true;
    default:
      return false;
  }
}

bool Trackbar::OnKeyUp(const KeyEvent& key) {
  if (!WantsKey(key) || !enabled()) return false;
  Notify(kScrollEnd, 0);
  return true;
}

// Up moves the thumb up on a vertical bar (toward its minimum, which the
// player's volume and the equalizer's bands show as more) and right on a
// horizontal one, with the codes of the arrow keys for those ways.
bool Trackbar::OnMouseWheel(int up, int right) {
  if (!enabled()) return true;
  const int notches = orientation_ == Orientation::Vertical ? -up : up + right;
  if (notches == 0) return true;
  const int delta = notches * line_;
  // During a press the wheel is swallowed, since the next drag move would set the thumb from the
  // pointer again.
  if (mode_ == Mode::Idle) {
    MoveBy(delta, delta < 0 ? kScrollLineUp : kScrollLineDown);
    Notify(kScrollEnd, 0);
  }
  return true;
}

void Trackbar::OnPaint(Canvas& canvas) {
  Paint(canvas, CurrentLook());
}

void Trackbar::Paint(Canvas& canvas, const Look& look) {
  const Rect r{0, 0, look.width, look.height};
  const uint32_t face = Canvas::FaceColour();
  const uint32_t dark = Canvas::Darker(face), light = Canvas::Lighter(face);
  canvas.FillRect(r, face);
  const bool horizontal = look.orientation == Orientation::Horizontal;
  const int a = ChannelStartOf(), b = ChannelEndOf(look) + 1;
  const int mid = (horizontal ? r.Height() : r.Width()) / 2;
  const Rect channel = horizontal ? Rect{a, mid - 2, b, mid + 2} : Rect{mid - 2, a, mid + 2, b};
  // Disabled, nothing looks as if it could be dragged: a sunken channel of
  // the face's colour, a flat thumb and marks in grey.
  const uint32_t ink = look.enabled ? Canvas::TextColour() : dark;
  canvas.FillRect(channel, look.enabled ? 0x00FFFFFFu : face);
  canvas.Draw3dRect(channel, dark, light);
  Rect thumb = ThumbRectOf(look);
  if (look.ticks != Ticks::None) {
    // Leave room for the tick marks beside the thumb.
    if (horizontal) {
      // At height 24 the thumb shrinks from 2..22 to 6..18, leaving room for the marks. On a thin
      // bar the limits at mid keep it as thick as the channel: height 10 gives 3..7.
      thumb.top = std::min(mid - 2, thumb.top + 4);
      thumb.bottom = std::max(mid + 2, thumb.bottom - 4);
    } else {
      thumb.left = std::min(mid - 2, thumb.left + 4);
      thumb.right = std::max(mid + 2, thumb.right - 4);
    }
  }
  if (look.ticks != Ticks::None) {
    // SetTic refuses the two ends, so they are added to a copy for each painting.
    std::vector<int> at = look.tics;
    at.push_back(look.min);
    at.push_back(look.max);
    for (int t : at) {
      const int c = CoordinateOf(look, t);
      if (horizontal) {
        canvas.VLine(c, thumb.bottom + 1, thumb.bottom + 4, ink);
        if (look.ticks == Ticks::Both) canvas.VLine(c, thumb.top - 4, thumb.top - 1, ink);
      } else {
        canvas.HLine(thumb.right + 1, thumb.right + 4, c, ink);
        if (look.ticks == Ticks::Both) canvas.HLine(thumb.left - 4, thumb.left - 1, c, ink);
      }
    }
  }
  canvas.FillRect(thumb, face);
  if (look.enabled)
    canvas.Draw3dRect(thumb, light, ink);
  else
    canvas.FrameRect(thumb, dark);
  if (look.focused) canvas.FrameRect(r, dark);
}
