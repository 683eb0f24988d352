// CFileDlg: the open-mix file dialog: mix files only, several names at once,
// each an existing file, starting in the application's musicDir. The chosen
// paths come back in the dialog's order.
// Thread contract: user-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/window/OpenFileDialog.h"

class Window;

class CFileDlg {
 public:
  static constexpr char kFilter[] = "Music Files {*.kvm}|*.kvm||";
  static constexpr char kDefaultExtension[] = "kvm";

  CFileDlg();

  // kIdOk with at least one path, else kIdCancel.
  int DoModal(Window* owner = nullptr);
  // Full paths of the chosen files, in the dialog's order.
  const std::vector<std::string>& paths() const { return paths_; }

  // What the dialog will run with; the caller may change it before DoModal.
  OpenFileOptions options;

 private:
  std::vector<std::string> paths_;
};
