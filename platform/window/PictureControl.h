// PictureControl: a static control showing a picture at its own size from the
// control's top-left corner, optionally inside a sunken edge. It can hold the
// focus (a dialog may park the focus on it) but passes mouse input through.
// Thread contract: user-interface thread only.
#pragma once

#include "platform/Surface.h"
#include "platform/window/Window.h"

class PictureControl : public Window {
 public:
  static constexpr int kEdge = 2;

  explicit PictureControl(bool sunken = false) : sunken_(sunken) {}
  void SetPicture(Surface picture) {
    picture_ = std::move(picture);
    Invalidate();
  }
  const Surface& picture() const { return picture_; }
  bool TakesMouse() const override { return false; }

 protected:
  void OnPaint(Canvas& canvas) override;

 private:
  bool sunken_;
  Surface picture_;
};
