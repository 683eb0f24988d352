// RenderCommand: `mixpack render`, the player's window while it plays a mix,
// made without a display or a sound card:
//   render MIX OUT.mp4|OUT.mkv|OUT.webm   a video, one frame per tick, with the song
//   render MIX DIR --frames A-B           ticks A to B as DIR/tick-NNNNNN.png
//   render MIX DIR|OUT.png --tick N       tick N alone
//   --background COLOUR                   outside the window's outline (default 000000)
// The output is checked before any work (a file that cannot be written is
// never found out at the end), and a failure leaves no output behind.
// Thread contract: the calling thread; one run at a time (it catches SIGINT
// and SIGTERM while it runs, to leave no partial output behind).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class RenderCommand {
 public:
  static constexpr char kFramePrefix[] = "tick-";
  static constexpr int kFrameDigits = 6;

  // args: what follows "render". Exit codes as MixpackCli's. The progress bar
  // goes to err when `terminal` says err is one.
  static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 bool terminal);

  // The PNG file of a tick in a frames folder.
  static std::string FrameName(int64_t tick);
  // "RRGGBB", "#RRGGBB" or "0xRRGGBB"; false for anything else.
  static bool ParseColour(const std::string& text, uint32_t* colour);
};
