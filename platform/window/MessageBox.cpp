/*
 * Shows text lines, an optional error icon and an OK button in a modal dialog sized to fit them.
 * The constructor splits the text and passes a size of zero, since the real size depends on the
 * font and is worked out in OnInitDialog. That step also creates the labels and the button, which
 * are child windows; OnPaint adds just the icon. The result comes back through the dialog's usual
 * command handling.
 */
#include "platform/window/MessageBox.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/window/Button.h"
#include "platform/window/Dialog.h"
#include "platform/window/Font.h"
#include "platform/window/StaticText.h"

namespace {

constexpr int kMargin = 12;
constexpr int kIconSide = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kMinTextWidth = 120;
constexpr uint32_t kErrorRed = 0x00D02020u;

// Empty lines are kept: "a\n\nb" gives "a", "" and "b", and empty text gives one empty line, so
// the box has at least one label.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    lines.emplace_back(
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

class MessageBoxDialog : public Dialog {
 public:
  MessageBoxDialog(std::string_view text, std::string_view title, unsigned flags)
      : Dialog(DialogTemplate{
            0, 0, false, std::string(title),
            kStyleCaption | kStyleToolWindow | ((flags & kMbTopmost) ? kStyleTopmost : 0u)}),
        lines_(SplitLines(text)),
        flags_(flags) {}

 protected:
  bool OnInitDialog() override {
    Font* font = Font::Dialog();
    const int lineHeight = font ? font->lineHeight() : 13;
    int textWidth = kMinTextWidth;
    for (const std::string& l : lines_)
      textWidth = std::max(textWidth, font ? font->TextWidth(l) : 0);
    const bool icon = (flags_ & kMbIconError) != 0;
    const int textLeft = kMargin + (icon ? kIconSide + kMargin : 0);
    const int textHeight = static_cast<int>(lines_.size()) * lineHeight;
    const int body = std::max(textHeight, icon ? kIconSide : 0);
    const int w = textLeft + textWidth + kMargin;
    // One 13-pixel line without an icon gives 12 + 13 + 12 + 23 + 12 = 72; with the icon the body
    // grows to 32 and the height to 91.
    const int h = kMargin + body + kMargin + kButtonHeight + kMargin;
    SetSize(w, h);
    // The dialog was centred while its size was still zero, so it is centred again with the real
    // one.
    CenterOver(owner());
    // Centres the text block against the icon: one 13-pixel line starts at 12 + (32 - 13) / 2 =
    // 21.
    const int textTop = kMargin + (body - textHeight) / 2;
    labels_.resize(lines_.size());
    for (size_t i = 0; i < lines_.size(); ++i) {
      labels_[i] = std::make_unique<StaticText>(StaticText::Kind::Left);
      const int top = textTop + static_cast<int>(i) * lineHeight;
      labels_[i]->CreateChild(this, -1, Rect{textLeft, top, textLeft + textWidth, top + lineHeight},
                              lines_[i], kStyleVisible);
    }
    const int bx = (w - kButtonWidth) / 2, by = h - kMargin - kButtonHeight;
    ok_.CreateChild(this, kIdOk, Rect{bx, by, bx + kButtonWidth, by + kButtonHeight}, "OK",
                    kStyleVisible | kStyleTabStop);
    if (flags_ & (kMbSetForeground | kMbTopmost)) BringToFront();
    // Gives the focus to the first tab stop, here the OK button, as the labels are created without
    // that style.
    return true;
  }

  void OnPaint(Canvas& canvas) override {
    if (!(flags_ & kMbIconError)) return;
    // A red disc with a white cross.
    const int r = kIconSide / 2, cx = kMargin + r, cy = kMargin + r;
    for (int y = -r; y < r; ++y)
      for (int x = -r; x < r; ++x)
        if (x * x + y * y < r * r)
          canvas.FillRect(Rect{cx + x, cy + y, cx + x + 1, cy + y + 1}, kErrorRed);
    // Sets 3 x 3 squares along both diagonals from -8 to 8, which gives strokes that stay within
    // the disc of radius 16.
    for (int i = -r / 2; i <= r / 2; ++i) {
      canvas.FillRect(Rect{cx + i - 1, cy + i - 1, cx + i + 2, cy + i + 2}, 0x00FFFFFFu);
      canvas.FillRect(Rect{cx + i - 1, cy - i - 1, cx + i + 2, cy - i + 2}, 0x00FFFFFFu);
    }
  }

 private:
  std::vector<std::string> lines_;
  unsigned flags_;
  std::vector<std::unique_ptr<StaticText>> labels_;
  Button ok_;
};

}  // namespace

int MessageBox(Window* owner, std::string_view text, std::string_view title, unsigned flags) {
  // The dialog lives on the stack, which works because DoModal returns after the nested loop has
  // ended.
  MessageBoxDialog box(text, title, flags);
  return box.DoModal(owner);
}
