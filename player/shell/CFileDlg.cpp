/*
 * Fills in the open-dialog options when constructed, then runs the platform dialog with them and
 * keeps the chosen paths.
 */
#include "player/shell/CFileDlg.h"

#include "platform/window/WindowMessages.h"
#include "player/shell/CDtPlayerApp.h"

CFileDlg::CFileDlg() {
  options.filter = kFilter;
  options.defaultExtension = kDefaultExtension;
  options.initialFolder = theApp.musicDir;
  options.multiSelect = true;
  options.fileMustExist = true;
}

int CFileDlg::DoModal(Window* owner) {
  OpenFileDialog dialog(options);
  const int result = dialog.DoModal(owner);
  // Any result but OK empties the list, so an earlier choice does not linger.
  paths_ = result == kIdOk ? dialog.paths() : std::vector<std::string>{};
  return result;
}
