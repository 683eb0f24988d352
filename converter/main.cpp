// Sluice: converts the Windows Media song named on the command line into a WAV
// file beside it. No window, no questions; the exit status says how it went.
#include <cstdio>

#include "converter/ConverterApp.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

// No single allocation a song may cause is larger; FFmpeg refuses beyond it.
constexpr size_t kMaxAllocation = 64 * 1024 * 1024;

}  // namespace

int main(int argc, char** argv) {
  // FFmpeg's own chatter would bury the one line that says what failed.
  av_log_set_level(AV_LOG_QUIET);
  av_max_alloc(kMaxAllocation);

  auto app = ConverterApp::FromCommandLine(argc, argv);
  if (!app) {
    std::fprintf(stderr, "sluice.kvu: %s\n", app.error().c_str());
    return static_cast<int>(ConvertOutcome::kBadCommandLine);
  }
  const ConvertReport report = app->Run();
  if (report.outcome != ConvertOutcome::kSuccess)
    std::fprintf(stderr, "sluice.kvu: %s\n", report.message.c_str());
  return static_cast<int>(report.outcome);
}
