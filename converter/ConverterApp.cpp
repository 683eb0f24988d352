#include "converter/ConverterApp.h"

#include <span>
#include <utility>

#include "converter/RiffWriter.h"
#include "converter/SongReader.h"
#include "platform/AtomicFile.h"
#include "platform/CommandLine.h"

Result<ConverterApp> ConverterApp::FromCommandLine(int argc, const char* const* argv) {
  return FromPath(CommandLine::Join(argc, argv));
}

Result<ConverterApp> ConverterApp::FromPath(std::string inputPath) {
  if (inputPath.empty()) return Fail("no song named: usage is sluice.kvu PATH");
  if (inputPath.size() > kMaxPathChars) {
    return Fail("the song's path has " + std::to_string(inputPath.size()) +
                " characters; at most " + std::to_string(kMaxPathChars) + " fit");
  }
  std::string output = OutputPathFor(inputPath);
  // Checked separately because the output can be longer than an input that fits: a name without an
  // extension grows by four characters.
  if (output.size() > kMaxPathChars) {
    return Fail("the WAV file's path would have " + std::to_string(output.size()) +
                " characters; at most " + std::to_string(kMaxPathChars) + " fit");
  }
  return ConverterApp(std::move(inputPath), std::move(output));
}

std::string ConverterApp::OutputPathFor(const std::string& inputPath) {
  const size_t slash = inputPath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Searches the whole path, so the dot may belong to a directory: in "/a.b/song" it lies before
  // the name and ".wav" is appended, while "/m/song.wma" becomes "/m/song.wav".
  const size_t dot = inputPath.rfind('.');
  // A dot that starts the name (".song") marks a hidden file, not an extension.
  if (dot == std::string::npos || dot <= nameStart) return inputPath + ".wav";
  return inputPath.substr(0, dot) + ".wav";
}

ConvertReport ConverterApp::ConvertFile(const std::string& input, const std::string& output,
                                        uint64_t maxRiffSize) {
  ConvertReport report;
  auto fail = [&report](ConvertOutcome outcome, std::string message) {
    report.outcome = outcome;
    report.message = std::move(message);
    return report;
  };

  // Where the file system has no unnamed files, a converter killed part way
  // left its temporary under a name; nothing else would ever remove it.
  AtomicFile::RemoveStaleTemporaries(output);

  ConvertOutcome whyNot = ConvertOutcome::kSuccess;
  auto opened = SongReader::OpenFile(input, whyNot);
  if (!opened) return fail(whyNot, opened.error());
  SongReader& reader = *opened.value();
  auto formatBytes = reader.format().Serialize();
  if (!formatBytes) return fail(ConvertOutcome::kNotAudio, formatBytes.error());

  // The WAV file appears whole or not at all, and is on the disk before the
  // player is told it is there.
  auto staged = AtomicFile::Create(output);
  if (!staged) return fail(ConvertOutcome::kCannotWrite, staged.error());
  RiffWriter writer(staged->fd(), maxRiffSize);
  auto writeFailed = [&]() {
    return fail(ConvertOutcome::kCannotWrite, "cannot write \"" + output + "\": " + writer.error());
  };
  if (!writer.CreateRiff("WAVE") || !writer.CreateChunk("fmt ") ||
      !writer.Write(formatBytes->data(), formatBytes->size()) || !writer.Ascend() ||
      !writer.CreateChunk("data")) {
    return writeFailed();
  }

  std::string damage;
  for (;;) {
    std::span<const uint8_t> pcm;
    const SongReader::Status status = reader.Next(pcm);
    if (status == SongReader::Status::kEnd) break;
    if (status == SongReader::Status::kDamaged) {
      damage = "damaged song \"" + input + "\": " + reader.damage();
      break;
    }
    if (!writer.Write(pcm.data(), pcm.size())) {
      if (!writer.full()) return writeFailed();
      damage = "song \"" + input + "\" too long for a WAV file; kept the first " +
               std::to_string(report.dataBytes) + " bytes";
      break;
    }
    report.dataBytes += pcm.size();
  }
  if (report.dataBytes == 0) {
    // Nothing to play: no file, so the player is not handed a silent song.
    return fail(ConvertOutcome::kNotAudio,
                damage.empty() ? "no audio in \"" + input + "\"" : damage + " (no audio decoded)");
  }

  if (!writer.Ascend() || !writer.Ascend() || !writer.Flush()) return writeFailed();
  auto committed = staged->Commit();
  if (!committed) return fail(ConvertOutcome::kCannotWrite, committed.error());
  if (!damage.empty()) return fail(ConvertOutcome::kDamaged, damage);
  return report;
}
