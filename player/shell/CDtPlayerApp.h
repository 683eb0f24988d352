// CDtPlayerApp: the player's application object and shared store. Start-up
// refuses a second copy and an empty command line, reads the settings, selects
// and loads a skin, and runs the main window modally; the other parts of the
// player read and write its fields directly (they are plain values, polled by
// whoever needs them). One global object, theApp.
// Thread contract: user-interface thread only (the skin model's visualization
// fields are the exception, see CSkin).
#pragma once

#include <memory>
#include <string>

#include "platform/InstanceLock.h"
#include "platform/Region.h"
#include "player/mix/CPlayList.h"
#include "player/skin/CSkin.h"

class CDtPlayerDlg;
class Dialog;

// Why the program ended; the process exit status.
enum class AppExit : int {
  kClosed = 0,            // the main window ran and closed
  kNoDisplay = 1,         // no window system could be started
  kAlreadyRunning = 3,    // another copy holds the instance lock
  kEmptyCommandLine = 4,  // nothing to play was named
  kNoSkin = 5,            // no skin package loads
  kEngineFailed = 6,      // the audio engine could not be created
  kCannotWrite = 7,       // the program or skins folder cannot be written
};

class CDtPlayerApp {
 public:
  // The single-instance lock's name.
  static constexpr char kMutexName[] = "RadioLumoraTindleMutex";
  static constexpr int kMainDialogTemplate = 102;
  // The loading dialog's texts and durations used by the player.
  static constexpr char kLoadingSongText[] = "Loading Song...";
  static constexpr int kLoadingSongSeconds = 5;
  static constexpr char kLoadingAnimationsText[] = "Loading Animations...";
  static constexpr int kLoadingAnimationsSeconds = 2;

  CDtPlayerApp();
  virtual ~CDtPlayerApp();
  CDtPlayerApp(const CDtPlayerApp&) = delete;
  CDtPlayerApp& operator=(const CDtPlayerApp&) = delete;

  // Start-up; runs the main window to its end. Always false: the process ends
  // afterwards. `exitStatus` tells why.
  virtual bool InitInstance();
  // Empties the play list; returns the exit status.
  virtual int ExitInstance();

  // Runs the timed loading dialog with that caption for that many seconds.
  void ShowLoading(const std::string& text, int seconds);
  // The main window's always-on-top flag and rectangle from the settings.
  void ReadPlacement();
  // A named window's left and top from the settings (-1 when unset); right
  // and bottom are left as they are.
  void ReadWindowPos(const std::string& windowName, Rect& rect);
  void SetAlwaysOnTop(bool flag);
  // Moves a dialog below, above, right or left of the main rectangle, the
  // first that fits on the screen; dialogRect becomes its new rectangle.
  void PlaceBeside(Dialog& dialog, const Rect& mainRect, Rect& dialogRect);

  // The program folder, ending in "/".
  std::string ProgramFolder() const { return programDir; }
  // The screen size the placements work with (the primary display's).
  static Point ScreenSize();

  CSkin skin;
  CDtPlayerDlg* mainDlg = nullptr;  // observes: the window runs inside InitInstance
  CPlayList playList;
  std::string cmdLine;
  std::string musicDir;
  std::string defaultSkinDir;
  std::string programDir;
  bool mixLoaded = false;
  bool eqEnabled = false;
  bool volumeLive = false;
  bool songEnded = false;
  int lastVisual = 0;
  std::string loadingText;
  int loadingSeconds = 0;
  Rect optionsAnchor;
  AppExit exitStatus = AppExit::kClosed;

 private:
  bool SelectSkin();
  void ReadSettings();
  void RunMainWindow();

  InstanceLock instanceLock_;
};

extern CDtPlayerApp theApp;
