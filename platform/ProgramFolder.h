// ProgramFolder: the folder of the running executable (/proc/self/exe), where
// the bundle keeps the programs, skins and the player's INI file.
// Thread contract: safe on any thread (read once, then constant).
#pragma once

#include <string>
#include <string_view>

class ProgramFolder {
 public:
  // Without a trailing slash; "." when the executable cannot be found.
  static const std::string& Path();
  // The folder followed by "/" and the name.
  static std::string Join(std::string_view name);
};
