// Trackbar: a horizontal or vertical slider. Mouse and keys move it and send
// kMsgHScroll / kMsgVScroll to the parent with the scroll codes of
// WindowMessages.h (wParam low word the code, high word the position for the
// thumb codes; lParam the trackbar's handle). The minimum is at the left or top.
// Keys when focused: Left/Up line up, Right/Down line down, Page Up/Down by a
// page, Home top, End bottom; releasing the key sends end scroll. A press on the
// channel pages toward the pointer; dragging the thumb sends thumb track, the
// release thumb position then end scroll. The wheel moves the thumb a line a
// notch, up or right (the way a user turns it for more), then sends end scroll.
// Thread contract: user-interface thread only.
#pragma once

#include <vector>

#include "platform/window/Window.h"

class Trackbar : public Window {
 public:
  enum class Orientation { Horizontal, Vertical };
  enum class Ticks { None, BottomRight, Both };

  static constexpr int kThumbLength = 11;
  static constexpr int kMargin = 2;
  // Holding the button on the channel pages again after a pause, then steadily.
  static constexpr uint32_t kRepeatTimer = 0x7001;
  static constexpr uint32_t kRepeatDelayMs = 300;
  static constexpr uint32_t kRepeatPeriodMs = 100;

  explicit Trackbar(Orientation orientation = Orientation::Horizontal, Ticks ticks = Ticks::None)
      : orientation_(orientation), ticks_(ticks) {}

  Orientation orientation() const { return orientation_; }
  void SetRange(int min, int max, bool redraw = true);
  int rangeMin() const { return min_; }
  int rangeMax() const { return max_; }
  void SetPos(int pos, bool redraw = true);
  int pos() const { return pos_; }
  void SetLineSize(int n) { line_ = n; }
  void SetPageSize(int n) { page_ = n; }
  int pageSize() const { return page_ > 0 ? page_ : std::max(1, (max_ - min_) / 5); }
  void SetTic(int pos);
  void ClearTics() {
    tics_.clear();
    Invalidate();
  }
  const std::vector<int>& tics() const { return tics_; }
  void SetTicks(Ticks ticks) {
    ticks_ = ticks;
    Invalidate();
  }

  // What a trackbar shows: everything its painting depends on, so one can be
  // painted where there is no window (a frame rendered without a display).
  struct Look {
    Orientation orientation = Orientation::Horizontal;
    Ticks ticks = Ticks::None;
    int min = 0;
    int max = 100;
    int pos = 0;
    std::vector<int> tics;
    bool enabled = true;
    bool focused = false;
    int width = 0;  // the client area
    int height = 0;
  };
  Look CurrentLook() const;
  // Paints a trackbar that looks so, its client origin at the canvas's origin.
  static void Paint(Canvas& canvas, const Look& look);

  // Where the thumb lies, in client pixels (tests press on it).
  Rect ThumbRect() const;
  // The client coordinate along the channel for a position.
  int Coordinate(int pos) const;

  void OnLButtonDown(Point p, unsigned keys) override;
  void OnMouseMove(Point p, unsigned keys) override;
  void OnLButtonUp(Point p, unsigned keys) override;
  void OnCaptureChanged() override;
  bool WantsKey(const KeyEvent& key) const override;
  bool OnKeyDown(const KeyEvent& key) override;
  bool OnKeyUp(const KeyEvent& key) override;
  bool OnMouseWheel(int up, int right) override;

 protected:
  void OnPaint(Canvas& canvas) override;
  void OnTimer(uint32_t id) override;

 private:
  void PageToward(int along);
  int ChannelStart() const;
  int ChannelEnd() const;
  int PositionAt(int coordinate) const;
  int Along(Point p) const { return orientation_ == Orientation::Horizontal ? p.x : p.y; }
  void Notify(int code, int pos);
  void MoveBy(int delta, int code);
  // All the thumb depends on, without the marks (so no copy of the tics).
  Look ThumbLook() const;
  // Repaints the bar if `now` and it changed since it was last repainted;
  // otherwise remembers the change for the next time.
  void Redraw(bool now, bool changed);

  Orientation orientation_;
  Ticks ticks_;
  int min_ = 0;
  int max_ = 100;
  int pos_ = 0;
  int line_ = 1;
  int page_ = 0;
  std::vector<int> tics_;
  enum class Mode { Idle, Thumb, Channel } mode_ = Mode::Idle;
  int grabOffset_ = 0;
  int pointer_ = 0;  // where the pointer is along the channel while paging
  int pageDirection_ = 0;
  bool repeating_ = false;
  bool unpainted_ = false;  // a change made without a redraw
};
