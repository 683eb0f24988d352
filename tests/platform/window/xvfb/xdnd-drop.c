/* xdnd-drop: drops files on an X window the way a file manager does, through
 * the X drag-and-drop protocol (XDND 5): enter, position at the pointer, drop,
 * then hands the file list over as "text/uri-list" when the target asks for
 * it. xdotool cannot be a drag source, so the real-window tests use this.
 * Exits 0 when the target says it took the drop, 1 when it refused, 2 when it
 * did not answer within the bound, 3 on bad use.
 * Usage: xdnd-drop WINDOW-ID FILE...
 * Build: cc xdnd-drop.c -o xdnd-drop -lX11 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

enum { kVersion = 5, kBoundSeconds = 20 };

static Display* display;
static Window source, target;
static Atom aEnter, aPosition, aStatus, aDrop, aFinished, aSelection, aCopy, aUriList;

static void Send(Atom type, long l1, long l2, long l3, long l4) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.display = display;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)source;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &e);
  XFlush(display);
}

/* "file://" and the path with every byte outside a safe set escaped. */
static void AppendUri(char* out, size_t size, const char* path) {
  static const char hex[] = "0123456789ABCDEF";
  size_t n = strlen(out);
  n += (size_t)snprintf(out + n, size - n, "file://");
  for (const unsigned char* p = (const unsigned char*)path; *p && n + 4 < size; ++p) {
    if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
        strchr("/-_.~", *p)) {
      out[n++] = (char)*p;
    } else {
      out[n++] = '%';
      out[n++] = hex[*p >> 4];
      out[n++] = hex[*p & 15];
    }
  }
  if (n + 3 < size) out[n++] = '\r', out[n++] = '\n';
  out[n] = '\0';
}

static void AnswerSelection(const XSelectionRequestEvent* r, const char* uris) {
  XEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = r->requestor;
  reply.xselection.selection = r->selection;
  reply.xselection.target = r->target;
  reply.xselection.time = r->time;
  reply.xselection.property = None;
  if (r->target == aUriList && r->property != None) {
    XChangeProperty(display, r->requestor, r->property, aUriList, 8, PropModeReplace,
                    (const unsigned char*)uris, (int)strlen(uris));
    reply.xselection.property = r->property;
  }
  XSendEvent(display, r->requestor, False, NoEventMask, &reply);
  XFlush(display);
}

/* Waits for the next event, up to the bound; 0 when none came. */
static int NextEvent(XEvent* e, time_t deadline) {
  while (!XPending(display)) {
    const time_t now = time(NULL);
    if (now >= deadline) return 0;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(display), &fds);
    struct timeval tv = {deadline - now, 0};
    select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &tv);
  }
  XNextEvent(display, e);
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: xdnd-drop WINDOW-ID FILE...\n");
    return 3;
  }
  display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "xdnd-drop: no display\n");
    return 3;
  }
  target = (Window)strtoul(argv[1], NULL, 0);
  static char uris[65536];
  for (int i = 2; i < argc; ++i) AppendUri(uris, sizeof uris, argv[i]);
  aEnter = XInternAtom(display, "XdndEnter", False);
  aPosition = XInternAtom(display, "XdndPosition", False);
  aStatus = XInternAtom(display, "XdndStatus", False);
  aDrop = XInternAtom(display, "XdndDrop", False);
  aFinished = XInternAtom(display, "XdndFinished", False);
  aSelection = XInternAtom(display, "XdndSelection", False);
  aCopy = XInternAtom(display, "XdndActionCopy", False);
  aUriList = XInternAtom(display, "text/uri-list", False);
  const Window root = DefaultRootWindow(display);
  source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, aSelection, source, CurrentTime);

  Window rootBack, child;
  int x = 0, y = 0, wx, wy;
  unsigned mask;
  XQueryPointer(display, root, &rootBack, &child, &x, &y, &wx, &wy, &mask);
  /* Up to three types go in the enter message itself (bit 0 of l[1] clear). */
  Send(aEnter, (long)kVersion << 24, (long)aUriList, None, None);
  Send(aPosition, 0, ((long)x << 16) | (y & 0xFFFF), CurrentTime, (long)aCopy);

  const time_t deadline = time(NULL) + kBoundSeconds;
  int dropped = 0;
  XEvent e;
  while (NextEvent(&e, deadline)) {
    if (e.type == ClientMessage && e.xclient.message_type == aStatus && !dropped) {
      if (!(e.xclient.data.l[1] & 1)) {
        fprintf(stderr, "xdnd-drop: the window does not accept the files\n");
        return 1;
      }
      Send(aDrop, 0, CurrentTime, 0, 0);
      dropped = 1;
    } else if (e.type == SelectionRequest) {
      AnswerSelection(&e.xselectionrequest, uris);
    } else if (e.type == ClientMessage && e.xclient.message_type == aFinished) {
      /* XDND 5: bit 0 of l[1] says the drop was taken. */
      return (e.xclient.data.l[1] & 1) ? 0 : 1;
    }
  }
  fprintf(stderr, "xdnd-drop: no answer from window 0x%lx\n", (unsigned long)target);
  return 2;
}
