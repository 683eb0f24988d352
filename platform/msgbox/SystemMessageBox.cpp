#include "platform/msgbox/SystemMessageBox.h"

#include <SDL.h>
#include <dlfcn.h>

namespace {

// SDL 2's library name, as its run-time package installs it.
constexpr char kSdlLibrary[] = "libSDL2-2.0.so.0";

SDL_MessageBoxColor Colour(uint32_t rgb) {
  return SDL_MessageBoxColor{static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                             static_cast<Uint8>(rgb)};
}

}  // namespace

bool SystemMessageBox::Show(const char* title, const char* text, const char* button,
                            const SystemMessageBoxColours& colours) {
  // Loaded for good: the program ends soon after the box, and SDL may keep
  // what it opened for it until then.
  void* sdl = ::dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!sdl) return false;
  const auto show =
      reinterpret_cast<decltype(&SDL_ShowMessageBox)>(::dlsym(sdl, "SDL_ShowMessageBox"));
  if (!show) return false;
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0,
       button},
  };
  SDL_MessageBoxColorScheme scheme;
  scheme.colors[SDL_MESSAGEBOX_COLOR_BACKGROUND] = Colour(colours.background);
  scheme.colors[SDL_MESSAGEBOX_COLOR_TEXT] = Colour(colours.text);
  scheme.colors[SDL_MESSAGEBOX_COLOR_BUTTON_BORDER] = Colour(colours.buttonBorder);
  scheme.colors[SDL_MESSAGEBOX_COLOR_BUTTON_BACKGROUND] = Colour(colours.buttonFace);
  scheme.colors[SDL_MESSAGEBOX_COLOR_BUTTON_SELECTED] = Colour(colours.buttonHover);
  const SDL_MessageBoxData box = {
      SDL_MESSAGEBOX_INFORMATION, nullptr, title, text, SDL_arraysize(buttons), buttons, &scheme,
  };
  int pressed = -1;  // the close box leaves -1: the same end as the button
  return show(&box, &pressed) == 0;
}
