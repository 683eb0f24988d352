// Input and geometry types of the window system: points, keys, mouse flags,
// hit-test answers. Thread contract: plain values.
#pragma once

#include <cstdint>

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

enum class Key {
  None,
  Character,  // a printable key: see KeyEvent::ch
  Tab,
  Enter,
  Escape,
  Space,
  Left,
  Right,
  Up,
  Down,
  PageUp,
  PageDown,
  Home,
  End,
  Backspace,
  Delete,
};

struct KeyEvent {
  Key key = Key::None;
  char ch = 0;  // lower-case letter or digit for Key::Character
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Mouse flags that travel with mouse events.
inline constexpr unsigned kMouseLeftDown = 1u << 0;

// Where a point of a window lies for moving it: "caption" points drag it.
enum class HitTest {
  Nowhere,
  Client,
  Caption,
};

// Dialog units to pixels with the 8-point dialog font's base units (6 x 13).
constexpr int DialogUnitsToPixelsX(int du) {
  return du * 6 / 4;
}
constexpr int DialogUnitsToPixelsY(int du) {
  return du * 13 / 8;
}
