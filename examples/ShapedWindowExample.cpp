// A shaped window from a BMP, with a push button, a trackbar and a button that
// opens a modal dialog. It reports what reaches it on standard output, one
// line per event, so a script can drive it with real clicks.
//
//   shaped_example --write-bmp picture.bmp    writes the demo picture
//   shaped_example picture.bmp [x y [normal]] opens it at x, y (always on top
//                                             unless "normal"; "t" toggles it)
//
// Pure green (0x00FF00) pixels are holes. Every other point outside the
// controls drags the window.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/BmpFile.h"
#include "platform/window/Button.h"
#include "platform/window/Dialog.h"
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
constexpr uint32_t kExitTimer = 1;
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

class ExampleDialog : public Dialog {
 public:
  ExampleDialog() : Dialog(DialogTemplate{120, 50, true, "Example dialog", kStyleCaption}) {}

 protected:
  bool OnInitDialog() override {
    label_.CreateChild(this, -1, UnitsToPixels(6, 6, 108, 10), "Press Enter or click OK",
                       kStyleVisible);
    ok_.CreateChild(this, kIdOk, UnitsToPixels(35, 26, 50, 14), "OK",
                    kStyleVisible | kStyleTabStop);
    return true;
  }

 private:
  StaticText label_;
  Button ok_;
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
  }
  // "s" swaps in another picture, larger and with the hole elsewhere, the way
  // a new skin is applied: hide, new outline, new size, show.
  bool OnDialogKey(const KeyEvent& key) override {
    if (key.key == Key::Character && key.ch == 't') {
      SetTopmost(!topmost());
      Report("topmost " + std::to_string(topmost() ? 1 : 0));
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
  void OnDestroy() override {
    Report("position " + std::to_string(rect().left) + " " + std::to_string(rect().top));
  }

 private:
  Surface picture_;
  Point at_;
  bool onTop_;
  Button play_, dialog_;
  Trackbar slider_;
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
