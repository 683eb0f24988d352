// CDtPlayerApp: the player's application object and shared store. Start-up
// refuses a second copy and an empty command line, reads the settings, selects
// and loads a skin, and runs the main window modally; the other parts of the
// player read and write its fields directly (they are plain values, polled by
// whoever needs them). One global object, theApp.
// Thread contract: user-interface thread only (the skin model's visualization
// fields are the exception, see CSkin).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/InstanceLock.h"
#include "platform/Region.h"
#include "platform/ScratchFolder.h"
#include "platform/window/Input.h"
#include "player/mix/CPlayList.h"
#include "player/skin/CSkin.h"

class CDtPlayerDlg;
class Dialog;

// Why the program ended; the process exit status.
enum class AppExit : int {
  kClosed = 0,            // the main window ran and closed
  kHandedOver = 0,        // a running copy took the command line over the session bus
  kNoDisplay = 1,         // no window system could be started
  kBadSwitch = 2,         // a switch the player does not know
  kAlreadyRunning = 3,    // another copy holds the instance lock
  kEmptyCommandLine = 4,  // nothing to play was named
  kNoSkin = 5,            // no skin package loads
  kEngineFailed = 6,      // the audio engine could not be created
  kWindowFailed = 8,      // the main window could not be created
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
  // The player's own pictures live in this folder of the program folder.
  static constexpr char kResourceFolder[] = "res/";
  // Titles of the player's own message boxes.
  static constexpr char kMessageTitle[] = "Tunebox";
  // What the program says on stderr when no display server can be reached.
  static constexpr char kNoDisplayServer[] = "no display server (DISPLAY is not set)";

  CDtPlayerApp();
  virtual ~CDtPlayerApp();
  CDtPlayerApp(const CDtPlayerApp&) = delete;
  CDtPlayerApp& operator=(const CDtPlayerApp&) = delete;

  // Start-up; runs the main window to its end. Always false: the process ends
  // afterwards. `exitStatus` tells why.
  virtual bool InitInstance();
  // Empties the play list; returns the exit status.
  virtual int ExitInstance();

  // Everything of start-up before the main window: the instance lock, the
  // command line, the folders, the settings and the skin. False (with
  // `exitStatus` saying why) when the program must end here.
  bool StartUp();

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

  // The program folder, ending in "/"; before start-up the running program's.
  // What is installed is read from there; nothing is written there.
  std::string ProgramFolder() const;
  // Where the song's working files go, ending in "/": the user's cache folder
  // (UserFolders::Cache); empty when the user has no home to hold one.
  std::string WorkingFolder() const;
  // Where the player's own pictures are: the program folder's "res/".
  std::string ResourceFolder() const { return ProgramFolder() + kResourceFolder; }
  // The screen size the placements work with (the primary display's).
  static Point ScreenSize();

  // Why no window can be shown here, or empty when a display is there. With
  // no video driver chosen, a missing display server is said before the
  // window system starts; a display that does not open is said after. An
  // explicitly chosen headless driver (tests) counts as a display.
  static std::string NoDisplayReason();

  // Says a failure that ends the program: one line on stderr, and on a real
  // display the player's error box. A test may take the box's place.
  using MessageBoxHook = std::function<void(const std::string& text, const std::string& title)>;
  static void SetMessageBoxHook(MessageBoxHook hook);
  void ReportError(const std::string& text) const;

  CSkin skin;
  CDtPlayerDlg* mainDlg = nullptr;  // observes: the window runs inside InitInstance
  CPlayList playList;
  std::string cmdLine;
  // Started to choose a mix (--choose): with no mix named, the idle window
  // opens with the open dialog up.
  bool chooseAtStart = false;
  std::string musicDir;
  std::string defaultSkinDir;
  std::string programDir;
  std::string cacheDir;  // the user's cache folder, ending in "/"; empty without one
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
  bool TakeInstanceLock();
  // Another copy runs: its media controls get our file (or, started to
  // choose, a raise). False when there is nothing to hand over or no bus.
  bool HandOver() const;
  void ChooseSkinFolders();
  void PrepareSkinWorkingFolder();
  bool SelectSkin();
  void DiscardWorkingFiles();
  void ReadSettings();
  void RunMainWindow();
  bool Stop(AppExit why);

  InstanceLock instanceLock_;
  // The skin's working folder when the user's cache cannot be written.
  ScratchFolder scratchSkins_;
};

extern CDtPlayerApp theApp;
