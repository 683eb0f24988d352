// Helpers of the window-system tests (and the shell's, whose windows are
// made of the same controls): a headless top-level window to host
// controls, and short-hands for injected input.
// Thread contract: the test's own (user-interface) thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/window/HiddenWindow.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSystem.h"
#include "tests/support/PictureCheck.h"

// A plain top-level window that records the notifications its children send.
class HostWindow : public Window {
 public:
  struct Note {
    MessageId message;
    int id;
    int code;
    int pos;
    bool operator==(const Note&) const = default;
  };
  std::vector<Note> notes;
  HitTest hit = HitTest::Client;
  uint32_t background = 0x00203040u;
  std::function<void(DrawItemInfo&)> drawItem;

  bool Open(int w = 200, int h = 150, Point at = {100, 100}) {
    return CreateTopLevel("host", Rect{at.x, at.y, at.x + w, at.y + h}, kStyleVisible);
  }

 protected:
  bool OnEraseBkgnd(Canvas& canvas) override {
    canvas.FillRect(ClientRect(), background);
    return true;
  }
  HitTest OnNcHitTest(Point) override { return hit; }
  bool OnCommand(int id, int code, Window*) override {
    notes.push_back(Note{kMsgCommand, id, code, 0});
    return true;
  }
  void OnHScroll(int code, int pos, Window* bar) override {
    notes.push_back(Note{kMsgHScroll, bar ? bar->id() : -1, code, pos});
  }
  void OnVScroll(int code, int pos, Window* bar) override {
    notes.push_back(Note{kMsgVScroll, bar ? bar->id() : -1, code, pos});
  }

 public:
  void OnDrawItem(DrawItemInfo& info) override {
    if (drawItem) drawItem(info);
    Window::OnDrawItem(info);
  }
};

inline WindowSystem& Input() {
  return WindowSystem::Get();
}

inline void Press(Window& w, Point client) {
  const Point s = w.ClientToScreen(client);
  Input().InjectMouseMove(s);
  Input().InjectMouseButton(s, true);
}
inline void MoveTo(Window& w, Point client) {
  Input().InjectMouseMove(w.ClientToScreen(client));
}
inline void Release(Window& w, Point client) {
  Input().InjectMouseButton(w.ClientToScreen(client), false);
}

inline void PressKey(::Key key, bool shift = false) {
  KeyEvent k;
  k.key = key;
  k.shift = shift;
  Input().InjectKey(k, true);
  Input().InjectKey(k, false);
}
inline void TypeChar(char ch, bool alt = false) {
  KeyEvent k;
  k.key = ::Key::Character;
  k.ch = ch;
  k.alt = alt;
  Input().InjectKey(k, true);
  Input().InjectKey(k, false);
}
// Types text as a keyboard does: each letter or digit's key (the layer's
// Character key), then the text it typed; other characters only as text.
inline void TypeText(const std::string& text) {
  for (char ch : text) {
    KeyEvent k;
    const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
    if (letter) {
      k.key = ::Key::Character;
      k.ch = ch;
      Input().InjectKey(k, true);
    }
    Input().InjectText(std::string(1, ch));
    if (letter) Input().InjectKey(k, false);
  }
}

// Runs `body` from a timer once a loop (a modal run) has started.
class Script {
 public:
  explicit Script(std::function<void()> body)
      : body_(std::move(body)), sink_([this](const Message& m) -> LResult {
          if (m.id == kMsgTimer) {
            KillTimer(sink_.handle(), 1);
            body_();
          }
          return 0;
        }) {
    SetTimer(sink_.handle(), 1, 1);
  }

 private:
  std::function<void()> body_;
  HiddenWindow sink_;
};

// One pixel of the window's picture; on a mismatch the picture is saved.
inline ::testing::AssertionResult PixelIs(Window& w, int x, int y, uint32_t want,
                                          const std::string& name) {
  const Surface& s = w.Snapshot();
  const uint32_t got = s.PixelFromTop(x, y);
  if (got == want) return ::testing::AssertionSuccess();
  const std::string file = SavePicture(s, name);
  return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is 0x" << std::hex << got
                                       << ", want 0x" << want << " (picture: " << file << ")";
}
