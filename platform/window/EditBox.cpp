/*
 * Edits one line of UTF-8 text held by the window base class, with the caret kept here as a byte
 * offset. Editing keys arrive in OnKeyDown; printable ones are merely claimed there, and their
 * text comes in through OnChar. Each edit works on a copy, moves the caret to match and hands the
 * copy back through SetText. Painting derives the scroll from the caret, so no scroll position is
 * stored.
 */
#include "platform/window/EditBox.h"

#include <algorithm>
#include <string>

#include "platform/window/Font.h"

namespace {

constexpr int kInset = 3;
constexpr uint32_t kFieldColour = 0x00FFFFFFu;

bool Continuation(char c) {
  // Bytes after the first of a UTF-8 character have the form 10xxxxxx.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Steps back one byte, then past continuation bytes: in "é" (C3 A9) offset 2 goes to 1, then to 0.
size_t PreviousBoundary(const std::string& s, size_t at) {
  if (at == 0) return 0;
  --at;
  while (at > 0 && Continuation(s[at])) --at;
  return at;
}

size_t NextBoundary(const std::string& s, size_t at) {
  if (at >= s.size()) return s.size();
  ++at;
  while (at < s.size() && Continuation(s[at])) ++at;
  return at;
}

// Canvas text marks mnemonics with '&'; a field shows its text as it is.
std::string Literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    if (c == '&') out.push_back('&');
  }
  return out;
}

}  // namespace

void EditBox::SetEditText(std::string_view text) {
  SetText(text);
  caret_ = this->text().size();
}

bool EditBox::WantsKey(const KeyEvent& key) const {
  switch (key.key) {
    case Key::Character:
      // Letters with Ctrl or Alt are declined, which leaves Alt mnemonics to others.
      return !key.ctrl && !key.alt;
    case Key::Space:
    case Key::Left:
    case Key::Right:
    case Key::Home:
    case Key::End:
    case Key::Backspace:
    case Key::Delete:
      return true;
    default:
      return false;
  }
}

bool EditBox::OnKeyDown(const KeyEvent& key) {
  if (!WantsKey(key)) return false;
  std::string t = text();
  switch (key.key) {
    case Key::Left:
      caret_ = PreviousBoundary(t, caret_);
      break;
    case Key::Right:
      caret_ = NextBoundary(t, caret_);
      break;
    case Key::Home:
      caret_ = 0;
      break;
    case Key::End:
      caret_ = t.size();
      break;
    case Key::Backspace: {
      // At the start of the text both offsets are 0, so nothing is erased.
      const size_t from = PreviousBoundary(t, caret_);
      t.erase(from, caret_ - from);
      caret_ = from;
      SetText(t);
      break;
    }
    case Key::Delete:
      // At the end the next boundary is the size itself and the erased length is 0.
      t.erase(caret_, NextBoundary(t, caret_) - caret_);
      SetText(t);
      break;
    default:
      return true;  // a printable key: its text follows as OnChar
  }
  Invalidate();
  return true;
}

void EditBox::OnChar(std::string_view typed) {
  std::string t = text();
  std::string clean;
  // Control characters are dropped; the cast keeps bytes from 0x80 up, which a signed char would
  // make negative, so UTF-8 sequences pass whole.
  for (char c : typed)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean.push_back(c);
  t.insert(caret_, clean);
  caret_ += clean.size();
  SetText(t);
}

void EditBox::OnLButtonDown(Point p, unsigned keys) {
  (void)p, (void)keys;
  if (enabled()) SetFocus();
}

void EditBox::OnPaint(Canvas& canvas) {
  const Rect r = ClientRect();
  canvas.FillRect(r, enabled() ? kFieldColour : Canvas::FaceColour());
  canvas.Draw3dRect(r, Canvas::Darker(Canvas::FaceColour()), Canvas::Lighter(Canvas::FaceColour()));
  Font* font = Font::Dialog();
  const std::string& t = text();
  const int room = std::max(1, r.Width() - 2 * kInset);
  const int caretX = font ? font->TextWidth(t.substr(0, caret_)) : 0;
  // Long text scrolls so the caret stays in view.
  const int shift = std::max(0, caretX - room + 1);
  const Rect line{kInset - shift, 0, r.right - kInset, r.bottom};
  // Narrowed after the field and its edge are drawn, so that scrolled text cannot run over the
  // edge.
  canvas.IntersectClip(Region(Rect{kInset, 1, r.right - kInset, r.bottom - 1}));
  canvas.DrawText(Literal(t), line, TextAlign::Left, Canvas::TextColour());
  if (HasFocus()) {
    const int x = kInset - shift + caretX;
    const int h = font ? font->lineHeight() : r.Height() - 4;
    const int top = std::max(1, (r.Height() - h) / 2);
    canvas.VLine(x, top, std::min(r.bottom - 1, top + h), Canvas::TextColour());
  }
}
