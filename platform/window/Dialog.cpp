/*
 * Builds a hidden window from the template, lets OnInitDialog fill it, then shows it and either
 * runs a nested loop or returns at once. Both ways go through Build with modal_ already set,
 * because OnInitDialog may call EndDialog, which uses that flag to choose between stopping the
 * loop and destroying the window. ended_ records such an early end, so DoModal skips its loop.
 */
#include "platform/window/Dialog.h"

#include "platform/window/WindowSystem.h"

bool Dialog::Build(Window* owner) {
  const int w = template_.dialogUnits ? DialogUnitsToPixelsX(template_.width) : template_.width;
  const int h = template_.dialogUnits ? DialogUnitsToPixelsY(template_.height) : template_.height;
  ended_ = false;
  // Visibility is masked out so that OnInitDialog can still resize or move the window before Show.
  if (!CreateTopLevel(template_.text, Rect{0, 0, w, h}, template_.style & ~kStyleVisible, owner))
    return false;
  CenterOver(owner);
  const bool focusFirst = OnInitDialog();
  if (focusFirst && !ended_ && created()) {
    const std::vector<Window*> stops = TabStops();
    if (!stops.empty()) stops.front()->SetFocus();
  }
  return created();
}

int Dialog::DoModal(Window* owner) {
  WindowSystem& system = WindowSystem::Get();
  if (!owner) owner = system.DefaultOwner();
  // The default owner may turn out to be this very dialog, which cannot own itself.
  if (owner == this) owner = nullptr;
  if (!owner && !system.mainWindow()) system.SetMainWindow(this);
  modal_ = true;
  result_ = -1;
  // The focus goes back where it was when the dialog ends (if that window lives).
  Window* previousFocus = Window::GetFocus();
  // The handle is kept beside the pointer because the window may be destroyed during the loop;
  // IsWindow tests the handle before the pointer is used again.
  const WindowHandle previousHandle = previousFocus ? previousFocus->handle() : kNoWindow;
  if (!Build(owner)) {
    modal_ = false;
    return result_;
  }
  if (!ended_) {
    // A dialog coming up cancels whatever mouse mode was under way.
    Window::ReleaseCapture();
    system.BeginModal(this);
    Show(true);
    BringToFront();
    loop_.Run();
    system.EndModal();
  }
  modal_ = false;
  Destroy();
  if (owner && owner->created()) system.SetActiveWindow(owner);
  if (previousFocus && IsWindow(previousHandle)) previousFocus->SetFocus();
  return result_;
}

bool Dialog::CreateModeless(Window* owner) {
  WindowSystem& system = WindowSystem::Get();
  if (!owner && system.mainWindow() != this) owner = system.mainWindow();
  modal_ = false;
  if (!Build(owner)) return false;
  if (ended_) return false;
  Show(true);
  return true;
}

void Dialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (modal_)
    loop_.Quit(result);
  else
    Destroy();
}

bool Dialog::OnCommand(int id, int code, Window* control) {
  (void)code, (void)control;
  if (id == kIdOk) {
    OnOK();
    return true;
  }
  if (id == kIdCancel) {
    OnCancel();
    return true;
  }
  return false;
}

void Dialog::OnClose() {
  // Closing takes the same route as a Cancel button, so an OnCommand or OnCancel override sees
  // both.
  Send(kMsgCommand, MakeWParam(kIdCancel, kNotifyClicked), 0);
}
