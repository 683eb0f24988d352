// OpenFileDialog: choosing files to open. On a real display with the
// desktop's chooser installed (zenity, else kdialog) it hands over to it,
// attached to the owner's window so it stacks above it, with every window of
// ours disabled and the message loop running while the chooser is open.
// TUNEBOX_FILE_DIALOG=own always keeps our own dialog; =zenity or =kdialog
// names the chooser (used even headless). Otherwise it runs its own dialog:
// the folder's sub-folders and the files matching the filter, several
// selectable, Up and Home buttons, and a name field (where the focus starts,
// so typing a path never fires a button's letter) that takes a name,
// several "quoted" names, a path (absolute, relative, "~", ".."), a folder to
// go to, or a pattern ("*.txt") to list by.
//
//   OpenFileDialog dlg({.filter = "Music Files {*.kvm}|*.kvm||", .initialFolder = musicDir,
//                       .defaultExtension = "kvm", .multiSelect = true, .fileMustExist = true});
//   if (dlg.DoModal() == kIdOk) for (const std::string& path : dlg.paths()) ...
//
// Thread contract: user-interface thread only.
#pragma once

#include <string>
#include <vector>

class Window;

struct OpenFileOptions {
  // Pairs "description|pattern;pattern|", ended by an empty pair.
  std::string filter;
  std::string initialFolder;
  // Without a dot; added to a chosen name that has none when only the
  // extended name exists.
  std::string defaultExtension;
  bool multiSelect = false;
  bool fileMustExist = true;
  std::string title = "Open";
};

class OpenFileDialog {
 public:
  explicit OpenFileDialog(OpenFileOptions options) : options_(std::move(options)) {}

  // kIdOk with at least one path, else kIdCancel. Without an owner the
  // active window owns it (as a dialog's).
  int DoModal(Window* owner = nullptr);
  // The chosen files, full paths, in the dialog's order.
  const std::vector<std::string>& paths() const { return paths_; }
  const OpenFileOptions& options() const { return options_; }

  // The filter's first description and its patterns.
  static std::pair<std::string, std::vector<std::string>> ParseFilter(const std::string& filter);
  // What the dialog says of a name that is no file (and so may others that
  // are handed a path to open).
  static std::string FileNotFoundText(const std::string& path);
  // Which desktop chooser would be used here; empty for our own dialog.
  static std::string DesktopChooser();

 private:
  int RunDesktopChooser(const std::string& chooser, Window* owner);
  int RunOwnDialog(Window* owner);
  bool Accept(std::vector<std::string> chosen);

  OpenFileOptions options_;
  std::vector<std::string> paths_;
};
