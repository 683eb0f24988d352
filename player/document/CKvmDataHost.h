// CKvmDataHost: what the mix document needs of the player around it: the
// main window's ApplySkin, the application's loading dialog and songEnded
// flag, and the folder for the song's working files. The shell implements it.
// Thread contract: called on the user-interface thread only.
#pragma once

#include <string>

class CKvmDataHost {
 public:
  virtual ~CKvmDataHost() = default;

  // Rebuilds the main window from the skin model's newly loaded skin.
  virtual void ApplySkin() = 0;
  // Shows the timed loading dialog modally for `seconds`; messages (timers,
  // engine notifications) keep being dispatched meanwhile.
  virtual void ShowLoading(const std::string& text, int seconds) = 0;
  // The application's songEnded flag: set once the engine reported the end.
  virtual bool songEnded() const = 0;
  // Where the song's working files go (the user's cache folder, not the
  // program folder, which may be read-only), without a trailing slash. Made
  // when it is missing; the converter runs there.
  virtual std::string WorkingFolder() const = 0;
};
