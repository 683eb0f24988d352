/*
 * Counts live WaitCursor objects, calling the begin hook when the count leaves 0 and the end hook
 * when it returns there.
 */
#include "platform/WaitCursor.h"

namespace {
CursorHook gBegin = nullptr;
CursorHook gEnd = nullptr;
int gDepth = 0;  // wait cursors alive now
}  // namespace

void InstallWaitCursorHooks(CursorHook begin, CursorHook end) {
  gBegin = begin;
  gEnd = end;
}

WaitCursor::WaitCursor() {
  if (gDepth++ == 0 && gBegin) gBegin();
}

WaitCursor::~WaitCursor() {
  if (--gDepth == 0 && gEnd) gEnd();
}

int WaitCursor::depth() {
  return gDepth;
}
