/*
 * Lets the user pick files through an installed desktop program or, failing that, through a dialog
 * built from this program's own controls. DoModal picks the route: a spawned chooser whose output
 * is collected over a pipe, or OwnFileDialog, which is also the fallback when the chooser cannot
 * start. Inside the own dialog, the list sends commands to its parent, which changes folder or
 * fills the name field, and OnOK turns that field or the list's state into paths. Both routes end
 * in Accept, which applies the default extension and the existence rule and stores the result in
 * paths_.
 */
#include "platform/window/OpenFileDialog.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/FileOps.h"
#include "platform/Process.h"
#include "platform/window/Button.h"
#include "platform/window/Dialog.h"
#include "platform/window/EditBox.h"
#include "platform/window/Font.h"
#include "platform/window/HiddenWindow.h"
#include "platform/window/MessageBox.h"
#include "platform/window/NativeWindow.h"
#include "platform/window/StaticText.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSystem.h"

extern char** environ;

namespace {

constexpr uint32_t kChooserPollTimer = 1;
// Bounds how late the chooser's exit is noticed: the poll runs about 20 times a second.
constexpr uint32_t kChooserPollMs = 50;
// A chooser's answer larger than this is not a list of paths.
constexpr size_t kMaxChooserOutput = 1024 * 1024;
constexpr int kListId = 1120;
// Shared by the Up button and the list's Backspace key, so both arrive at the same branch of
// OnCommand.
constexpr int kUpId = 1121;
constexpr int kHomeId = 1122;
constexpr int kNameId = 1123;
// Notification codes of the list to the dialog (lParam: the row).
constexpr uint16_t kListEnterFolder = 1;
constexpr uint16_t kListSelectionChanged = 2;
// Painting, hit testing and Rows() all divide by this height, so a click lands on the row drawn
// under it.
constexpr int kRowHeight = 16;
constexpr uint32_t kSelectedColour = 0x00000080u;

// Adds a slash only where one is needed: "/" and "a" give "/a", "/m" and "a" give "/m/a". An empty
// folder leaves the name relative.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// "a/./b/../c/" -> "a/c"; the root stays "/".
std::string Normalised(const std::string& path) {
  // Works on the text alone: the disk is not consulted and symbolic links are not resolved, so
  // ".." removes the preceding name as written. lexically_normal keeps a trailing slash, which the
  // loop strips while sparing a lone "/".
  std::string n = std::filesystem::path(path).lexically_normal().string();
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  return n.empty() ? std::string(".") : n;
}

// "/music/old" becomes "/music/old/.." and then "/music". At the root the result is "/" again, so
// going up there stays put.
std::string ParentOf(const std::string& folder) {
  return Normalised(JoinPath(folder, ".."));
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // An unset and an empty HOME are treated alike, so the result is never an empty string.
  return home && *home ? std::string(home) : std::string("/");
}

// What a typed name means from `folder`: "~" is the home folder, a leading
// "/" the root, anything else is below the folder.
std::string Resolve(const std::string& folder, const std::string& typed) {
  // The order of the tests matters, since the last line takes whatever is left as relative. From
  // "/a/b", "../x" gives "/a/x", and "~bob" is an ordinary name below the folder because only "~"
  // and "~/" are special.
  if (typed == "~") return HomeFolder();
  if (typed.rfind("~/", 0) == 0) return Normalised(JoinPath(HomeFolder(), typed.substr(2)));
  if (!typed.empty() && typed[0] == '/') return Normalised(typed);
  return Normalised(JoinPath(folder, typed));
}

// The names in the name field: "a.kvm" "b.kvm" (quoted, several) or one
// name as typed (which may hold blanks).
std::vector<std::string> SplitNames(const std::string& field) {
  std::vector<std::string> names;
  // Without a quote the whole field is one name: outer blanks go and inner ones stay, so "  my
  // song.kvm " gives "my song.kvm". A field of blanks gives no names, which OnOK reads as an empty
  // field.
  if (field.find('"') == std::string::npos) {
    const size_t first = field.find_first_not_of(' ');
    if (first == std::string::npos) return names;
    names.push_back(field.substr(first, field.find_last_not_of(' ') - first + 1));
    return names;
  }
  size_t at = 0;
  // Each round takes the text between one pair of quotes and resumes after the closing one, so
  // whatever stands between pairs is ignored. A last quote left open takes the rest of the field
  // as its name, and empty pairs are dropped.
  while ((at = field.find('"', at)) != std::string::npos) {
    const size_t close = field.find('"', at + 1);
    const std::string name =
        field.substr(at + 1, close == std::string::npos ? close : close - at - 1);
    if (!name.empty()) names.push_back(name);
    if (close == std::string::npos) break;
    at = close + 1;
  }
  return names;
}

bool IsPattern(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

// The folder's entries for the dialog: sub-folders first, then matching files.
std::vector<FolderEntry> ListFor(const std::string& folder,
                                 const std::vector<std::string>& patterns) {
  std::vector<FolderEntry> entries;
  // Everything is fetched once and filtered here, because sub-folders must show whatever the
  // patterns are. Folders whose names begin with a dot are left out.
  const std::vector<FolderEntry> all = FileOps::ListFolder(folder, "*");
  for (const FolderEntry& e : all)
    if (e.isFolder && e.name[0] != '.') entries.push_back(e);
  for (const FolderEntry& e : all) {
    if (e.isFolder) continue;
    for (const std::string& p : patterns)
      if (FileOps::Matches(e.name, p)) {
        entries.push_back(e);
        // A file that fits several patterns, such as "a.kvm" under "*.kvm;a.*", is listed once.
        break;
      }
  }
  return entries;
}

// The list of the own dialog: click a folder to enter it, a file to
// (de)select it; Backspace goes up a folder.
class FileList : public Window {
 public:
  std::vector<FolderEntry> entries;
  // Runs parallel to entries, one flag per row. SetEntries replaces both together; changing the
  // length of one alone would break the indexing in OnPaint and in the dialog.
  std::vector<bool> selected;
  // The row the keys act on, which is separate from the selection. It is 0 even for an empty list,
  // so users of it compare it with the size first.
  int cursor = 0;
  int top = 0;
  bool multi = false;

  void SetEntries(std::vector<FolderEntry> e) {
    entries = std::move(e);
    selected.assign(entries.size(), false);
    cursor = 0;
    top = 0;
    Invalidate();
  }
  bool OnFolder() const {
    return cursor < static_cast<int>(entries.size()) && entries[cursor].isFolder;
  }
  // Counts whole rows only: a height of 50 gives 3. The minimum of 1 keeps paging and scrolling
  // moving in a very low control.
  int Rows() const { return std::max(1, height() / kRowHeight); }
  // The one place where a click or Space acts on a row. Rows outside the list are ignored, which
  // covers clicks below the last entry.
  void Toggle(int i) {
    if (i < 0 || i >= static_cast<int>(entries.size())) return;
    cursor = i;
    if (entries[i].isFolder) {
      Notify(kListEnterFolder, i);
      // The parent answers by entering the folder, which replaces entries and selected during the
      // call. The index i belongs to the old list by then, so nothing may use it after Notify.
      return;
    }
    if (!multi) std::fill(selected.begin(), selected.end(), false);
    // With multi a second click clears the row again. Without it the others were just cleared and
    // this one is set, so clicking the selected file keeps it selected.
    selected[i] = multi ? !selected[i] : true;
    Invalidate();
    Notify(kListSelectionChanged, i);
  }
  void OnLButtonDown(Point p, unsigned) override {
    SetFocus();
    // With top at 4, a click at y 35 is in the third visible row (35 / 16 = 2) and acts on entry
    // 6.
    Toggle(top + p.y / kRowHeight);
  }
  bool WantsKey(const KeyEvent& k) const override {
    return k.key == Key::Up || k.key == Key::Down || k.key == Key::Space || k.key == Key::PageUp ||
           k.key == Key::PageDown || k.key == Key::Home || k.key == Key::End ||
           k.key == Key::Backspace;
  }
  bool OnKeyDown(const KeyEvent& k) override {
    if (k.key == Key::Backspace) {
      // Poses as a click on the Up button. It comes before the test for an empty list, so the user
      // can still leave a folder that shows nothing.
      if (Window* p = parent()) p->Send(kMsgCommand, MakeWParam(kUpId, kNotifyClicked), 0);
      return true;
    }
    const int n = static_cast<int>(entries.size());
    // The keys are consumed without effect here; otherwise Down and End would set the cursor to n
    // - 1, which is -1.
    if (n == 0) return true;
    switch (k.key) {
      case Key::Up:
        cursor = std::max(0, cursor - 1);
        break;
      case Key::Down:
        cursor = std::min(n - 1, cursor + 1);
        break;
      case Key::PageUp:
        cursor = std::max(0, cursor - Rows());
        break;
      case Key::PageDown:
        cursor = std::min(n - 1, cursor + Rows());
        break;
      case Key::Home:
        cursor = 0;
        break;
      case Key::End:
        cursor = n - 1;
        break;
      case Key::Space:
        Toggle(cursor);
        return true;
      default:
        return false;
    }
    // Scrolls just far enough to show the cursor. With 10 rows, top 0 and the cursor moved to 12,
    // top becomes 3 and rows 3 to 12 show.
    if (cursor < top) top = cursor;
    if (cursor >= top + Rows()) top = cursor - Rows() + 1;
    Invalidate();
    return true;
  }

 protected:
  void OnPaint(Canvas& c) override {
    const Rect r = ClientRect();
    c.FillRect(r, 0x00FFFFFFu);
    for (int row = 0; row < Rows() && top + row < static_cast<int>(entries.size()); ++row) {
      const int i = top + row;
      const Rect line{2, row * kRowHeight, r.right - 2, (row + 1) * kRowHeight};
      const bool sel = selected[i];
      if (sel) c.FillRect(line, kSelectedColour);
      const std::string label = entries[i].isFolder ? "[" + entries[i].name + "]" : entries[i].name;
      std::string shown;
      for (char ch : label) {  // no mnemonics in file names
        shown.push_back(ch);
        if (ch == '&') shown.push_back('&');
      }
      c.DrawText(shown, Rect{line.left + 2, line.top, line.right, line.bottom}, TextAlign::Left,
                 sel ? 0x00FFFFFFu : 0x00000000u);
      if (i == cursor && HasFocus()) c.FrameRect(line, 0x00808080u);
    }
    c.Draw3dRect(r, Canvas::Darker(Canvas::FaceColour()), Canvas::Lighter(Canvas::FaceColour()));
  }

 private:
  // Uses the same command message as a button, with the row in lParam. The dialog's WindowProc
  // takes it out before the general command handling.
  void Notify(uint16_t code, int row) {
    if (Window* p = parent())
      p->Send(kMsgCommand, MakeWParam(kListId, code), static_cast<LParam>(row));
  }
};

// Our own chooser: the folder's sub-folders and matching files, a name field
// that takes a name, several quoted names, a path (absolute, relative, "~",
// ".."), a folder to go to or a pattern to list by, and Up and Home buttons.
class OwnFileDialog : public Dialog {
 public:
  OwnFileDialog(const OpenFileOptions& o, std::string description,
                std::vector<std::string> patterns)
      : Dialog(DialogTemplate{260, 200, true, o.title, kStyleCaption}),
        options_(o),
        description_(std::move(description)),
        patterns_(std::move(patterns)) {}
  // Filled just before EndDialog(kIdOk) and read by RunOwnDialog afterwards; it stays empty when
  // the dialog is cancelled.
  std::vector<std::string> chosen;
  const std::string& folder() const { return folder_; }

 protected:
  bool OnInitDialog() override {
    const Rect c = ClientRect();
    folderLabel_.CreateChild(this, -1, Rect{8, 8, c.right - 116, 24}, "", kStyleVisible);
    up_.CreateChild(this, kUpId, Rect{c.right - 108, 6, c.right - 60, 26}, "&Up",
                    kStyleVisible | kStyleTabStop);
    home_.CreateChild(this, kHomeId, Rect{c.right - 56, 6, c.right - 8, 26}, "&Home",
                      kStyleVisible | kStyleTabStop);
    list_.multi = options_.multiSelect;
    list_.CreateChild(this, kListId, Rect{8, 32, c.right - 8, c.bottom - 96}, "",
                      kStyleVisible | kStyleTabStop);
    nameLabel_.CreateChild(this, -1, Rect{8, c.bottom - 88, 84, c.bottom - 68},
                           "File name:", kStyleVisible);
    name_.CreateChild(this, kNameId, Rect{88, c.bottom - 90, c.right - 8, c.bottom - 66}, "",
                      kStyleVisible | kStyleTabStop);
    typeLabel_.CreateChild(this, -1, Rect{8, c.bottom - 60, 84, c.bottom - 40},
                           "Files of type:", kStyleVisible);
    filterLabel_.CreateChild(this, -1, Rect{88, c.bottom - 60, c.right - 8, c.bottom - 40}, "",
                             kStyleVisible);
    open_.CreateChild(this, kIdOk, Rect{c.right - 172, c.bottom - 32, c.right - 92, c.bottom - 8},
                      "&Open", kStyleVisible | kStyleTabStop);
    cancel_.CreateChild(this, kIdCancel,
                        Rect{c.right - 88, c.bottom - 32, c.right - 8, c.bottom - 8}, "Cancel",
                        kStyleVisible | kStyleTabStop);
    ShowFilter();
    char cwd[4096];
    // The requested folder is used if it exists, else the working directory, else the root, so a
    // stale setting still opens a usable list.
    const std::string start =
        !options_.initialFolder.empty() && FileOps::FolderExists(options_.initialFolder)
            ? options_.initialFolder
            : (getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string("/"));
    Enter(Normalised(start));
    // As in the desktop's own dialogs: typing goes into the name at once, and
    // the buttons' letters need Alt while it has the focus.
    name_.SetFocus();
    return false;
  }
  bool OnCommand(int id, int code, Window* control) override {
    if (id == kUpId) {
      Enter(ParentOf(folder_));
      return true;
    }
    if (id == kHomeId) {
      Enter(HomeFolder());
      return true;
    }
    return Dialog::OnCommand(id, code, control);
  }
  LResult WindowProc(const Message& m) override {
    // Handled ahead of the base class because lParam carries a row number here, while OnCommand's
    // third parameter is a window pointer. The unsigned cast also makes a negative row fail the
    // bounds test.
    if (m.id == kMsgCommand && LowWord(m.wParam) == kListId) {
      const auto row = static_cast<size_t>(m.lParam);
      if (HighWord(m.wParam) == kListEnterFolder && row < list_.entries.size())
        Enter(JoinPath(folder_, list_.entries[row].name));
      else if (HighWord(m.wParam) == kListSelectionChanged)
        NameTheSelection();
      return 0;
    }
    return Dialog::WindowProc(m);
  }
  void OnOK() override {
    // Enter on a folder row goes into it, whatever the name field says.
    if (list_.HasFocus() && list_.OnFolder()) {
      Enter(JoinPath(folder_, list_.entries[list_.cursor].name));
      return;
    }
    // Three readings follow in order: an empty field falls back to the list, a single name may be
    // a folder or pattern, and anything else names files. Folders and patterns are not looked for
    // among several names.
    const std::vector<std::string> names = SplitNames(name_.text());
    if (names.empty()) {
      ChooseSelection();
      return;
    }
    if (names.size() == 1 && TakeFolderOrPattern(names.front())) return;
    std::vector<std::string> paths;
    for (const std::string& n : names) {
      std::string path = WithDefaultExtension(Resolve(folder_, n));
      // The first missing file stops the whole attempt: the dialog stays open with the field as
      // typed, and chosen is not touched, so no partial list gets out.
      if (options_.fileMustExist && !FileOps::FileExists(path)) {
        MessageBox(this, OpenFileDialog::FileNotFoundText(path), options_.title,
                   kMbOk | kMbIconError);
        name_.SetFocus();
        return;
      }
      paths.push_back(std::move(path));
      if (!options_.multiSelect) break;
    }
    chosen = std::move(paths);
    EndDialog(kIdOk);
  }

 private:
  // The common path for every change of folder. It resets selection and cursor through SetEntries
  // and empties the name field, so a name from the old folder cannot be resolved against the new
  // one.
  void Enter(const std::string& folder) {
    folder_ = folder;
    folderLabel_.SetText(folder_);
    list_.SetEntries(ListFor(folder_, patterns_));
    name_.SetEditText("");
  }
  void ShowFilter() {
    std::string shown = description_;
    if (shown.empty())
      for (const std::string& p : patterns_) shown += (shown.empty() ? "" : ";") + p;
    std::string literal;
    // Doubles each "&" so that the label shows it instead of taking it as a mnemonic mark.
    for (char ch : shown) {
      literal.push_back(ch);
      if (ch == '&') literal.push_back('&');
    }
    filterLabel_.SetText(literal);
  }
  // A folder typed into the name field is gone to; a pattern lists by it.
  bool TakeFolderOrPattern(const std::string& typed) {
    // False means the text was neither an existing folder nor a usable pattern, and OnOK then
    // treats it as a file name. The folder test comes first, so a real folder with "*" in its name
    // can be entered.
    const std::string path = Resolve(folder_, typed);
    if (FileOps::FolderExists(path)) {
      Enter(path);
      return true;
    }
    if (!IsPattern(typed)) return false;
    const size_t slash = path.rfind('/');
    const std::string where = slash == 0 ? "/" : path.substr(0, slash);
    if (!FileOps::FolderExists(where)) return false;
    // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on "|" + string.
    std::string filter = "|";
    filter.append(path, slash + 1).append("|");
    // Going through ParseFilter lets a typed "*.kvm;*.txt" count as two patterns. They replace the
    // original ones and stay in force in folders entered later.
    patterns_ = OpenFileDialog::ParseFilter(filter).second;
    description_.clear();
    ShowFilter();
    Enter(where);
    return true;
  }
  void NameTheSelection() {
    std::vector<std::string> names;
    for (size_t i = 0; i < list_.entries.size(); ++i)
      if (list_.selected[i]) names.push_back(list_.entries[i].name);
    std::string field;
    if (names.size() == 1) {
      field = names.front();
    } else {
      // Several names are quoted and separated by blanks, the form SplitNames reads back. A single
      // name goes in bare, so its blanks survive that function's unquoted branch.
      for (const std::string& n : names) field += (field.empty() ? "\"" : " \"") + n + "\"";
    }
    name_.SetEditText(field);
  }
  // An emptied name field: the files selected in the list, else the row
  // under the list's cursor.
  void ChooseSelection() {
    std::vector<std::string> paths;
    for (size_t i = 0; i < list_.entries.size(); ++i)
      if (list_.selected[i] && !list_.entries[i].isFolder)
        paths.push_back(JoinPath(folder_, list_.entries[i].name));
    if (paths.empty()) {
      ChooseCursorRow();
      return;
    }
    // Paths is known to hold at least one entry here, so the resize can only shorten it.
    if (!options_.multiSelect) paths.resize(1);
    chosen = std::move(paths);
    EndDialog(kIdOk);
  }
  void ChooseCursorRow() {
    if (list_.entries.empty() || list_.cursor >= static_cast<int>(list_.entries.size())) return;
    const FolderEntry& e = list_.entries[list_.cursor];
    if (e.isFolder) {
      Enter(JoinPath(folder_, e.name));
      return;
    }
    chosen = {JoinPath(folder_, e.name)};
    EndDialog(kIdOk);
  }
  std::string WithDefaultExtension(const std::string& path) const {
    if (options_.defaultExtension.empty() || FileOps::FileExists(path)) return path;
    const size_t slash = path.rfind('/');
    // A dot counts only after the last slash: "/m/v1.2/song" has no extension, while "/m/song.mid"
    // has one. If the extended file does not exist either, the path returns unchanged, and the
    // error message names what was typed.
    const size_t dot = path.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string extended = path + "." + options_.defaultExtension;
    return !hasExtension && FileOps::FileExists(extended) ? extended : path;
  }

  OpenFileOptions options_;
  std::string description_;
  std::vector<std::string> patterns_;
  std::string folder_;
  StaticText folderLabel_, nameLabel_, typeLabel_, filterLabel_;
  Button up_, home_, open_, cancel_;
  FileList list_;
  EditBox name_;
};

}  // namespace

std::string OpenFileDialog::FileNotFoundText(const std::string& path) {
  return path + "\nFile not found.\nCheck the file name and try again.";
}

std::pair<std::string, std::vector<std::string>> OpenFileDialog::ParseFilter(
    const std::string& filter) {
  std::pair<std::string, std::vector<std::string>> out;
  // Reads the first pair only: "Music Files {*.kvm}|*.kvm||" gives that description and the one
  // pattern "*.kvm". Text without a bar gives no description and "*", so callers always get at
  // least one pattern.
  const size_t bar = filter.find('|');
  if (bar == std::string::npos) {
    out.second.push_back("*");
    return out;
  }
  out.first = filter.substr(0, bar);
  const size_t end = filter.find('|', bar + 1);
  const std::string patterns =
      filter.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
  size_t start = 0;
  // Empty pieces are skipped, so "*.a;;*.b;" gives two patterns. At the last piece semi is the
  // length and start becomes one more, which ends the loop.
  while (start <= patterns.size()) {
    size_t semi = patterns.find(';', start);
    if (semi == std::string::npos) semi = patterns.size();
    if (semi > start) out.second.push_back(patterns.substr(start, semi - start));
    start = semi + 1;
  }
  if (out.second.empty()) out.second.push_back("*");
  return out;
}

std::string OpenFileDialog::DesktopChooser() {
  // "own" wins over everything. A named chooser that is not installed gives the own dialog rather
  // than the other program, and any other value falls through to the automatic choice.
  const char* choice = std::getenv("TUNEBOX_FILE_DIALOG");
  if (choice && std::strcmp(choice, "own") == 0) return {};
  // A named chooser is used wherever it is installed (a stand-in in tests).
  if (choice && (std::strcmp(choice, "zenity") == 0 || std::strcmp(choice, "kdialog") == 0))
    return Process::Locate(choice).empty() ? std::string() : std::string(choice);
  if (!WindowSystem::Get().capabilities().realDisplay) return {};
  for (const char* tool : {"zenity", "kdialog"})
    if (!Process::Locate(tool).empty()) return tool;
  return {};
}

// Expects candidate paths from either route and rebuilds paths_ from scratch. Blank and, where
// required, missing files are dropped one by one; the result is false only if none is left.
bool OpenFileDialog::Accept(std::vector<std::string> chosen) {
  paths_.clear();
  for (std::string& p : chosen) {
    if (p.empty()) continue;
    if (!options_.defaultExtension.empty() && !FileOps::FileExists(p)) {
      const size_t slash = p.rfind('/');
      const size_t dot = p.rfind('.');
      if ((dot == std::string::npos || (slash != std::string::npos && dot < slash)) &&
          FileOps::FileExists(p + "." + options_.defaultExtension))
        p += "." + options_.defaultExtension;
    }
    if (options_.fileMustExist && !FileOps::FileExists(p)) continue;
    paths_.push_back(std::move(p));
    if (!options_.multiSelect) break;
  }
  return !paths_.empty();
}

int OpenFileDialog::DoModal(Window* owner) {
  paths_.clear();
  if (!owner) owner = WindowSystem::Get().DefaultOwner();
  const std::string chooser = DesktopChooser();
  if (!chooser.empty()) {
    const int r = RunDesktopChooser(chooser, owner);
    // Only a chooser that failed to start goes on to the own dialog. One the user cancelled is an
    // answer and must not bring up a second dialog.
    if (r >= 0) return r;
  }
  return RunOwnDialog(owner);
}

int OpenFileDialog::RunOwnDialog(Window* owner) {
  auto [description, patterns] = ParseFilter(options_.filter);
  OwnFileDialog dialog(options_, std::move(description), std::move(patterns));
  if (dialog.DoModal(owner) != kIdOk) return kIdCancel;
  return Accept(dialog.chosen) ? kIdOk : kIdCancel;
}

// Runs the chooser as a child process with its answer on a pipe, and a nested
// loop beside it so timers and notifications go on. -1: it could not start.
int OpenFileDialog::RunDesktopChooser(const std::string& chooser, Window* owner) {
  const auto [description, patterns] = ParseFilter(options_.filter);
  std::string folder = options_.initialFolder.empty() ? std::string(".") : options_.initialFolder;
  // The trailing slash tells zenity that this is a folder to open in, not a file to preselect.
  if (folder.back() != '/') folder.push_back('/');
  std::string joined;
  for (const std::string& p : patterns) joined += (joined.empty() ? "" : " ") + p;
  // Attached to our window, the chooser stacks above it (even above a
  // topmost main window) instead of opening underneath.
  const uint64_t attach = owner && owner->native() ? owner->native()->SystemId() : 0;
  std::vector<std::string> argv;
  if (chooser == "zenity") {
    // zenity takes the filter as "name | patterns" with blanks between patterns. The newline
    // separator puts each path on its own line, as kdialog's --separate-output does, so one loop
    // below parses both.
    argv = {"zenity",
            "--file-selection",
            "--title=" + options_.title,
            "--filename=" + folder,
            "--file-filter=" + (description.empty() ? joined : description) + " | " + joined,
            "--separator=\n"};
    if (options_.multiSelect) argv.push_back("--multiple");
    if (attach) argv.push_back("--attach=" + std::to_string(attach));
  } else {
    // kdialog wants the filter the other way round, patterns before the description.
    argv = {"kdialog",      "--title",
            options_.title, "--getopenfilename",
            folder,         joined + "|" + (description.empty() ? joined : description)};
    if (options_.multiSelect) {
      argv.push_back("--multiple");
      argv.push_back("--separate-output");
    }
    if (attach) {
      // Both inserts go to position 1, so the value goes in first and the switch then lands in
      // front of it: kdialog --attach 123 --title and so on.
      argv.insert(argv.begin() + 1, std::to_string(attach));
      argv.insert(argv.begin() + 1, "--attach");
    }
  }
  const std::string program = Process::Locate(argv[0]);
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the started program. The copy that dup2 makes as its
  // standard output does not carry the flag and stays open.
  if (program.empty() || pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> args;
  // These pointers refer to the strings in argv, which must stay unchanged until posix_spawn
  // returns.
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child writes through its own copy, so this end is closed whether or not the spawn worked,
  // leaving fds[0] for the paths below.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  // The poller reads on the user-interface thread until nothing is left; a blocking read would
  // freeze it while the user is still choosing.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);

  std::string output;
  int status = 0;
  bool done = false;
  EventLoop loop;
  // Captures this function's locals by reference, which holds because the loop runs and ends
  // inside the function. Being declared after them, the poller is also destroyed before them.
  HiddenWindow poller([&](const Message& m) -> LResult {
    if (m.id != kMsgTimer) return 0;
    char buffer[4096];
    ssize_t n;
    // Reading goes on past the size limit with the data discarded, since a full pipe would block
    // the chooser and it would never exit.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
      if (output.size() < kMaxChooserOutput) output.append(buffer, static_cast<size_t>(n));
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // The chooser may have written between the last read and its exit, so the pipe is drained
      // once more before the loop ends.
      while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        if (output.size() < kMaxChooserOutput) output.append(buffer, static_cast<size_t>(n));
      done = true;
      loop.Quit(0);
    }
    return 0;
  });
  SetTimer(poller.handle(), kChooserPollTimer, kChooserPollMs);
  Window::ReleaseCapture();
  WindowSystem& system = WindowSystem::Get();
  system.BeginModal(nullptr);
  loop.Run();
  system.EndModal();
  close(fds[0]);
  if (!done) {  // the loop was ended from outside: do not leave the chooser behind
    kill(pid, SIGTERM);
    // Waits for the ended child so that it does not remain as a zombie.
    waitpid(pid, &status, 0);
    return kIdCancel;
  }
  // A chooser killed by a signal or ending with a non-zero code, as on Cancel, counts as cancelled
  // and its output is not used.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return kIdCancel;
  std::vector<std::string> chosen;
  size_t start = 0;
  // One path per line, with the final newline optional: "/m/a\n/m/b" and "/m/a\n/m/b\n" both give
  // two paths.
  while (start < output.size()) {
    size_t nl = output.find('\n', start);
    if (nl == std::string::npos) nl = output.size();
    chosen.push_back(output.substr(start, nl - start));
    start = nl + 1;
  }
  return Accept(std::move(chosen)) ? kIdOk : kIdCancel;
}
