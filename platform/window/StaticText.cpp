/*
 * Breaks text into lines that fit a width and paints them downwards from the top, or draws just an
 * etched frame. Wrapping is measured with the dialog font on each paint, so a new width needs no
 * stored state.
 */
#include "platform/window/StaticText.h"

#include "platform/window/Font.h"

std::vector<std::string> StaticText::WrapLines(std::string_view text, int width) {
  std::vector<std::string> lines;
  Font* font = Font::Dialog();
  // Without a font nothing can be measured, so only '\n' breaks lines.
  auto fits = [&](const std::string& line) { return !font || font->TextWidth(line) <= width; };
  size_t start = 0;
  // The <= gives empty text one empty line, and keeps the empty line after a final '\n'.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view paragraph = text.substr(start, nl - start);
    std::string line;
    size_t i = 0;
    while (i < paragraph.size()) {
      const size_t space = paragraph.find(' ', i);
      const size_t end = space == std::string_view::npos ? paragraph.size() : space;
      const std::string word(paragraph.substr(i, end - i));
      std::string candidate = line.empty() ? word : line + " " + word;
      // A word wider than the control is not split: it stands alone on its line and overruns the
      // width.
      if (!line.empty() && !fits(candidate)) {
        lines.push_back(line);
        line = word;
      } else {
        line = std::move(candidate);
      }
      i = end;
      while (i < paragraph.size() && paragraph[i] == ' ') ++i;  // runs of blanks break once
    }
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

void StaticText::OnPaint(Canvas& canvas) {
  const Rect r = ClientRect();
  const uint32_t face = Canvas::FaceColour();
  if (kind_ == Kind::EtchedFrame) {
    canvas.DrawEtchedFrame(r, face);
    return;
  }
  canvas.FillRect(r, face);
  Font* font = Font::Dialog();
  const int lineHeight = font ? font->lineHeight() : r.Height();
  const uint32_t ink = enabled() ? Canvas::TextColour() : Canvas::Darker(face);
  const TextAlign align = kind_ == Kind::Centre ? TextAlign::Centre : TextAlign::Left;
  int top = 0;
  for (const std::string& line : WrapLines(text(), r.Width())) {
    // A line that starts inside the control is still drawn when its bottom is cut off.
    if (top >= r.bottom) break;
    canvas.DrawText(line, Rect{0, top, r.right, top + lineHeight}, align, ink);
    top += lineHeight;
  }
}
