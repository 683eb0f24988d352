// ConverterApp: Sluice's whole run: the command line, the output path and the
// conversion of one Windows Media song into a WAV file beside it.
// Thread contract: used by the main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "converter/ConvertOutcome.h"
#include "platform/Result.h"

class ConverterApp {
 public:
  // Paths live in 260-character buffers: 259 characters and the terminator.
  static constexpr size_t kMaxPathChars = 259;

  // The whole text after the program name is the path: arguments joined by
  // single spaces, quotes kept as they are.
  static Result<ConverterApp> FromCommandLine(int argc, const char* const* argv);
  static Result<ConverterApp> FromPath(std::string inputPath);

  // Same folder and base name, extension "wav"; a name without an extension
  // gets ".wav" appended.
  static std::string OutputPathFor(const std::string& inputPath);

  // Decodes input into output. The WAV appears at output only when it is
  // complete: it is written under a temporary name beside it and renamed.
  // A failure before any audio leaves no file; damage found while decoding
  // still leaves a finished file with the audio decoded before it.
  // A song too long for RIFF's 32-bit sizes keeps what fits and counts as damaged;
  // maxRiffSize is lowered only by tests.
  static ConvertReport ConvertFile(const std::string& input, const std::string& output,
                                   uint64_t maxRiffSize = UINT32_MAX);

  ConvertReport Run() const { return ConvertFile(inputPath_, outputPath_); }

  const std::string& inputPath() const { return inputPath_; }
  const std::string& outputPath() const { return outputPath_; }

 private:
  ConverterApp(std::string input, std::string output)
      : inputPath_(std::move(input)), outputPath_(std::move(output)) {}

  std::string inputPath_;
  std::string outputPath_;
};
