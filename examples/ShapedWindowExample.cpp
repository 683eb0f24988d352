// A shaped window from a BMP, with the windows a skinned player has: a push
// button, a trackbar, a skinned button at the window's edge that lights while
// the pointer is over it, a button that opens a modal dialog (which opens a
// warning of its own), a modeless dialog with a slider ("e"), nested wait
// cursors ("w"), a new skin ("s"), the open-file dialog ("o") and where the
// layer has the window ("p"). It reports
// what reaches it on standard output, one line per event, so a script can
// drive it with real clicks.
//
//   shaped_example --write-bmp picture.bmp    writes the demo picture
//   shaped_example picture.bmp [x y [normal]] opens it at x, y (always on top
//                                             unless "normal"; "t" toggles it)
//
// Pure green (0x00FF00) pixels are holes. Every other point outside the
// controls drags the window. The open-file dialog starts in
// $TUNEBOX_EXAMPLE_FOLDER (else the current folder).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/BmpFile.h"
#include "platform/WaitCursor.h"
#include "platform/window/BitmapButton.h"
#include "platform/window/Button.h"
#include "platform/window/Dialog.h"
#include "platform/window/MessageBox.h"
#include "platform/window/OpenFileDialog.h"
#include "platform/window/StaticText.h"
#include "platform/window/Trackbar.h"
#include "platform/window/WindowSystem.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 160;
constexpr uint32_t kKeyColour = 0x0000FF00u;
constexpr int kPlayId = 100;
constexpr int kDialogId = 101;
constexpr int kSliderId = 102;
constexpr int kEdgeId = 103;
constexpr int kWarnId = 104;
constexpr int kEqSliderId = 105;
constexpr uint32_t kExitTimer = 1;
constexpr uint32_t kInnerWaitTimer = 2;
constexpr uint32_t kInnerWaitMs = 100;
constexpr uint32_t kEdgeNormal = 0x002060A0u;
constexpr uint32_t kEdgeLit = 0x00F0D020u;
constexpr uint32_t kExitAfterMs = 120000;  // never outlive a stuck test

void Report(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Holes: a 40 x 40 square at `hole` and the four 12 x 12 corners.
Surface DemoPicture(int width = kWidth, int height = kHeight, Point hole = {20, 20}) {
  Surface s = Surface::Create(width, height, RowOrder::TopDown, 0x00304080u).take();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t& p = s.RowFromTop(y)[x];
      const bool square = x >= hole.x && x < hole.x + 40 && y >= hole.y && y < hole.y + 40;
      const bool corner = (x < 12 || x >= width - 12) && (y < 12 || y >= height - 12);
      if (square || corner)
        p = kKeyColour;
      else if (y < 12)
        p = 0x00C03030u;  // a red band along the top
    }
  return s;
}

Region RegionOf(const Surface& s) {
  std::vector<Rect> rects;
  for (int y = 0; y < s.height(); ++y) {
    int x = 0;
    while (x < s.width()) {
      while (x < s.width() && (s.RowFromTop(y)[x] & 0x00FFFFFFu) == kKeyColour) ++x;
      const int start = x;
      while (x < s.width() && (s.RowFromTop(y)[x] & 0x00FFFFFFu) != kKeyColour) ++x;
      if (x > start) rects.push_back(Rect{start, y, x, y + 1});
    }
  }
  return Region::FromRects(rects);
}

// The options dialog: OK, and Warn, which opens a warning over it.
class ExampleDialog : public Dialog {
 public:
  ExampleDialog() : Dialog(DialogTemplate{200, 90, true, "Example dialog", kStyleCaption}) {}

 protected:
  bool OnInitDialog() override {
    label_.CreateChild(this, -1, UnitsToPixels(6, 6, 188, 10), "Click OK, or Warn for a warning",
                       kStyleVisible);
    ok_.CreateChild(this, kIdOk, UnitsToPixels(6, 70, 40, 14), "OK", kStyleVisible | kStyleTabStop);
    warn_.CreateChild(this, kWarnId, UnitsToPixels(150, 70, 44, 14), "&Warn",
                      kStyleVisible | kStyleTabStop);
    return true;
  }
  bool OnCommand(int id, int code, Window* control) override {
    if (id == kWarnId) {
      Report("warning " + std::to_string(MessageBox(nullptr, "A warning over the dialog",
                                                    "Example warning", kMbOk)));
      return true;
    }
    return Dialog::OnCommand(id, code, control);
  }

 private:
  StaticText label_;
  Button ok_, warn_;
};

// The modeless dialog, like the player's equalizer: a slider, Esc closes it.
class EqDialog : public Dialog {
 public:
  EqDialog() : Dialog(DialogTemplate{160, 90, false, "Example equalizer", kStyleCaption}) {}

 protected:
  bool OnInitDialog() override {
    slider_.CreateChild(this, kEqSliderId, Rect{10, 40, 150, 64}, "",
                        kStyleVisible | kStyleTabStop);
    slider_.SetRange(0, 100);
    slider_.SetPos(0);
    return true;
  }
  void OnHScroll(int code, int pos, Window* bar) override {
    (void)pos, (void)bar;
    Report("eq hscroll " + std::to_string(code) + " " + std::to_string(slider_.pos()));
  }
  void OnCancel() override {
    Report("eq closed");
    Dialog::OnCancel();
  }

 private:
  Trackbar slider_;
};

// A skinned button as the player draws them: lit while the pointer is over
// it, which it learns from the capture and the window under the pointer.
class EdgeButton : public BitmapButton {
 public:
  void OnMouseMove(Point p, unsigned keys) override {
    Button::OnMouseMove(p, keys);
    if ((keys & kMouseLeftDown) && !lit_) return;
    if (GetCapture() != this && GetActiveWindow()) {
      SetCapture();
      Light(true);
      return;
    }
    Window* under = WindowFromPoint(ClientToScreen(p));
    if (!under || under == this) return;  // (the layer answers the desktop, not null)
    Light(false);
    if (!(keys & kMouseLeftDown)) ReleaseCapture();
  }
  void DrawItem(DrawItemInfo& info) override {
    info.canvas.FillRect(info.rect, lit_ ? kEdgeLit : kEdgeNormal);
  }

 private:
  void Light(bool on) {
    if (lit_ == on) return;
    lit_ = on;
    Invalidate();
    Report(std::string("hover ") + (on ? "1" : "0"));
  }
  bool lit_ = false;
};

class ExampleWindow : public Dialog {
 public:
  ExampleWindow(Surface picture, Point at, bool onTop)
      : Dialog(DialogTemplate{picture.width(), picture.height(), false,
                              onTop ? "Tunebox example" : "Tunebox example (normal)", 0}),
        picture_(std::move(picture)),
        at_(at),
        onTop_(onTop) {}

 protected:
  bool OnCreate() override {
    SetRegion(RegionOf(picture_));
    return true;
  }
  bool OnInitDialog() override {
    SetPosition(at_.x, at_.y);
    play_.CreateChild(this, kPlayId, Rect{80, 30, 150, 54}, "&Play", kStyleVisible | kStyleTabStop);
    dialog_.CreateChild(this, kDialogId, Rect{160, 30, 230, 54}, "&Dialog",
                        kStyleVisible | kStyleTabStop);
    slider_.CreateChild(this, kSliderId, Rect{80, 80, 230, 104}, "", kStyleVisible | kStyleTabStop);
    slider_.SetRange(0, 400);
    slider_.SetPos(200);
    edge_.CreateChild(this, kEdgeId, Rect{220, 110, 240, 135}, "", kStyleVisible);
    SetTopmost(onTop_);
    SetTimer(kExitTimer, kExitAfterMs);
    Report("ready " + std::to_string(WindowSystem::Get().capabilities().shapes ? 1 : 0));
    return true;
  }
  bool OnEraseBkgnd(Canvas& canvas) override {
    canvas.Blit(picture_, 0, 0);  // one block copy
    return true;
  }
  HitTest OnNcHitTest(Point screen) override {
    const Point p = ScreenToClient(screen);
    Report("hittest " + std::to_string(p.x) + " " + std::to_string(p.y));
    return HitTest::Caption;
  }
  bool OnCommand(int id, int code, Window* control) override {
    Report("command " + std::to_string(id));
    if (id == kDialogId) {
      ExampleDialog d;
      Report("dialog " + std::to_string(d.DoModal(this)));
      return true;
    }
    return Dialog::OnCommand(id, code, control);
  }
  void OnHScroll(int code, int pos, Window* bar) override {
    (void)bar;
    Report("hscroll " + std::to_string(code) + " " + std::to_string(pos) + " " +
           std::to_string(slider_.pos()));
  }
  void OnTimer(uint32_t id) override {
    if (id == kExitTimer) EndDialog(0);
    if (id == kInnerWaitTimer) {
      KillTimer(kInnerWaitTimer);
      innerWait_.reset();
      Report("wait inner ended");
    }
  }
  // The player's way: a long load shows the busy cursor, and a load inside
  // it (a skin inside a mix) shows it again.
  void ToggleWait() {
    if (outerWait_) {
      outerWait_.reset();
      Report("wait ended");
      return;
    }
    outerWait_ = std::make_unique<WaitCursor>();
    innerWait_ = std::make_unique<WaitCursor>();
    SetTimer(kInnerWaitTimer, kInnerWaitMs);
  }
  void OpenFiles() {
    const char* folder = std::getenv("TUNEBOX_EXAMPLE_FOLDER");
    OpenFileDialog dlg({.filter = "Music Files {*.kvm}|*.kvm||",
                        .initialFolder = folder ? folder : "",
                        .defaultExtension = "kvm",
                        .multiSelect = true,
                        .fileMustExist = true});
    if (dlg.DoModal(this) != kIdOk) {
      Report("open cancel");
      return;
    }
    std::string line = "open";
    for (const std::string& p : dlg.paths()) line += " " + p;
    Report(line);
  }
  void OpenEqualizer() {
    eq_ = std::make_unique<EqDialog>();
    eq_->CreateModeless(this);
    eq_->SetPosition(rect().left + 150, rect().top - 60);
    Report("eq open");
  }

  // "s" swaps in another picture, larger and with the hole elsewhere, the way
  // a new skin is applied: hide, new outline, new size, show.
  bool OnDialogKey(const KeyEvent& key) override {
    if (key.key == Key::Character && key.ch == 't') {
      SetTopmost(!topmost());
      Report("topmost " + std::to_string(topmost() ? 1 : 0));
      return true;
    }
    if (key.key == Key::Character && key.ch == 'p') {  // where the layer has the window
      Report("at " + std::to_string(rect().left) + " " + std::to_string(rect().top));
      return true;
    }
    if (key.key == Key::Character && key.ch == 'e') {
      OpenEqualizer();
      return true;
    }
    if (key.key == Key::Character && key.ch == 'w') {
      ToggleWait();
      return true;
    }
    if (key.key == Key::Character && key.ch == 'o') {
      OpenFiles();
      return true;
    }
    if (key.key == Key::Character && key.ch == 's') {
      Show(false);
      picture_ = DemoPicture(kWidth + 40, kHeight + 20, Point{180, 100});
      SetRegion(RegionOf(picture_));
      SetSize(picture_.width(), picture_.height());
      Show(true);
      Report("reskinned " + std::to_string(width()) + " " + std::to_string(height()));
      return true;
    }
    return Dialog::OnDialogKey(key);
  }
  // What a script waits for before it types: SDL learns of the focus a
  // while after the window manager gives it.
  void OnActivate(bool active) override { Report(active ? "active 1" : "active 0"); }
  void OnDestroy() override {
    Report("position " + std::to_string(rect().left) + " " + std::to_string(rect().top));
  }

 private:
  Surface picture_;
  Point at_;
  bool onTop_;
  Button play_, dialog_;
  Trackbar slider_;
  EdgeButton edge_;
  std::unique_ptr<EqDialog> eq_;
  std::unique_ptr<WaitCursor> outerWait_, innerWait_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-bmp") {
    const std::vector<uint8_t> bytes = WriteBmp24(DemoPicture());
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
  }
  if (argc != 2 && argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s picture.bmp [x y [normal]] | --write-bmp picture.bmp\n",
                 argv[0]);
    return 2;
  }
  auto picture = ReadBmpFile(argv[1]);
  if (!picture) {
    std::fprintf(stderr, "%s\n", picture.error().c_str());
    return 1;
  }
  const Point at = argc >= 4 ? Point{std::atoi(argv[2]), std::atoi(argv[3])} : Point{100, 100};
  const bool onTop = !(argc == 5 && std::string(argv[4]) == "normal");
  ExampleWindow window(picture.take().WithRowOrder(RowOrder::TopDown), at, onTop);
  const int result = window.DoModal();
  Report("end " + std::to_string(result));
  return 0;
}
