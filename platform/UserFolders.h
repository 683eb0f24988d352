// UserFolders: the user's own folders, after the XDG base directories, for
// what a program installed read-only keeps per user: the working files (the
// cache), the skins the user adds (the data folder) and where mixes are looked
// for (the music folder). An XDG variable counts only when it holds an
// absolute path; HOME, else the user's password entry, gives the defaults.
// Every call reads the environment afresh (tests change it).
// Thread contract: safe on any thread that does not change the environment
// meanwhile.
#pragma once

#include <string>

class UserFolders {
 public:
  // The program's own name in the user's folders.
  static constexpr char kProgramName[] = "tunebox";

  // The user's home folder; empty when neither HOME nor the password entry
  // gives an absolute one.
  static std::string Home();
  // $XDG_CACHE_HOME/tunebox, else ~/.cache/tunebox; empty without a home.
  static std::string Cache();
  // $XDG_DATA_HOME/tunebox, else ~/.local/share/tunebox; empty without a home.
  static std::string Data();
  // The user's music folder as xdg-user-dir tells it (XDG_MUSIC_DIR in
  // $XDG_CONFIG_HOME/user-dirs.dirs), when that folder exists; else the home
  // folder. Empty without a home.
  static std::string Music();

  // The value of one XDG_NAME_DIR line of a user-dirs.dirs text, "$HOME/"
  // replaced by `home`; empty when the text does not set it. Lines are
  // NAME="VALUE", VALUE absolute or starting with $HOME (the file's format).
  static std::string UserDirFrom(const std::string& text, const std::string& name,
                                 const std::string& home);

 private:
  static std::string BaseFolder(const char* variable, const char* homeRelative);
};
