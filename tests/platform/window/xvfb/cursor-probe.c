/* cursor-probe: prints the cursor the X server shows now, as its size, hot
 * spot and a checksum of its pixels, so a real-window test can tell the busy
 * cursor from the arrow (screenshots do not hold the cursor).
 * Build: cc cursor-probe.c -o cursor-probe -lX11 -lXfixes */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cursor-probe: no display\n");
    return 1;
  }
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (!image) {
    fprintf(stderr, "cursor-probe: no cursor image\n");
    return 1;
  }
  unsigned long sum = 0;
  for (int i = 0; i < image->width * image->height; ++i)
    sum = sum * 31 + (image->pixels[i] & 0xFFFFFFFFul);
  printf("%dx%d+%d+%d %lx\n", image->width, image->height, image->xhot, image->yhot, sum);
  XFree(image);
  XCloseDisplay(display);
  return 0;
}
