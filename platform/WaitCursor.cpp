#include "platform/WaitCursor.h"

namespace {
CursorHook gBegin = nullptr;
CursorHook gEnd = nullptr;
}  // namespace

void InstallWaitCursorHooks(CursorHook begin, CursorHook end) {
  gBegin = begin;
  gEnd = end;
}

WaitCursor::WaitCursor() {
  if (gBegin) gBegin();
}

WaitCursor::~WaitCursor() {
  if (gEnd) gEnd();
}
