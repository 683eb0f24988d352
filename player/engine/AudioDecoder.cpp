/*
 * Tries the WAV reader first unless told to skip it, then the module, and hands the caller
 * ownership of whichever opened.
 */
#include "player/engine/AudioDecoder.h"

#include "player/engine/ModuleDecoder.h"
#include "player/engine/WavDecoder.h"

Result<std::unique_ptr<AudioDecoder>> AudioDecoder::Open(const std::string& path,
                                                         const std::string& modulePath,
                                                         bool throughModule) {
  if (!throughModule) {
    Result<std::unique_ptr<WavDecoder>> wav = WavDecoder::Open(path);
    // An error ends the open here; only a null result without an error falls through to the
    // module.
    if (!wav) return Fail(wav.error());
    if (wav.value()) return std::unique_ptr<AudioDecoder>(wav.take());
  }
  Result<std::unique_ptr<ModuleDecoder>> other =
      ModuleDecoder::Open(path, modulePath.empty() ? ModuleDecoder::DefaultPath() : modulePath);
  if (!other) return Fail(other.error());
  return std::unique_ptr<AudioDecoder>(other.take());
}
