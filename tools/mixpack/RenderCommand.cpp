/*
 * Plays a mix tick by tick and writes what it shows, either as a video with the song or as PNG
 * frames. Run turns the arguments into a Request, prepares the output, opens the playback and then
 * picks RenderFrames or RenderVideo by whether Request::first is set. Both loops drive the
 * MixPlayback, look at the interrupt flag on each tick and report through a Status. PNG files are
 * deleted by FrameFiles unless Run reaches Keep, and a video is written through an AtomicFile that
 * the writer takes over. The interrupt flag and the signal handlers belong to the whole process,
 * so runs must not overlap.
 */
#include "tools/mixpack/RenderCommand.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "platform/image/ImageFile.h"
#include "tools/mixpack/MixPlayback.h"
#include "tools/mixpack/MixpackCli.h"
#include "tools/mixpack/RenderProgress.h"
#include "tools/mixpack/VideoWriter.h"

namespace {

// The process's umask still takes bits away from this.
constexpr mode_t kFolderMode = 0755;
// Decimal megabytes: 1,000,000 bytes, not 1,048,576.
constexpr double kBytesPerMegabyte = 1e6;

// Filled in by Parse. When first is set, 0 <= first <= last holds and last is included; whether
// last lies within the song can be checked only once the mix is open, in CheckRange.
struct Request {
  std::string mix;
  std::string out;
  uint32_t background = 0x000000;
  // Ticks first ... last as PNG files; none for a video.
  std::optional<int64_t> first;
  int64_t last = 0;
  // --tick with a .png name: that file instead of a folder.
  bool singleFile = false;
};

bool EndsWithPng(const std::string& path) {
  const std::string name = FileOps::NameOf(path);
  // A bare ".png" has nothing before the extension and does not count.
  if (name.size() <= 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png";
}

bool ParseTick(const std::string& text, int64_t* tick) {
  // Twelve digits at most keeps std::stoll within range, so it cannot throw. As only digits pass,
  // signs and spaces are refused too, and *tick is left alone on failure.
  if (text.empty() || text.size() > 12) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *tick = std::stoll(text);
  return true;
}

// Empty when the arguments make a request; else what is wrong with them.
std::string Parse(const std::vector<std::string>& args, Request* r) {
  std::vector<std::string> positional;
  bool colourGiven = false, tickGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takesValue = a == "--background" || a == "--frames" || a == "--tick";
    if (!takesValue) {
      // A lone "-" is one character long and so passes as a positional argument.
      if (a.size() > 1 && a[0] == '-') return "render: unknown option \"" + a + "\"";
      positional.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) return a + " needs a value";
    // Whatever follows is taken as the value, even another option: "--frames --tick" fails as a
    // bad range. Advancing i keeps the value from being read again as an argument.
    const std::string& v = args[++i];
    if (a == "--background") {
      if (colourGiven) return "--background is given twice";
      colourGiven = true;
      if (!RenderCommand::ParseColour(v, &r->background))
        return "--background takes a colour as RRGGBB (hexadecimal), not \"" + v + "\"";
      continue;
    }
    // Both options set first, so this one test catches a repeat of either and a mix of the two.
    if (r->first) return "give one --frames or --tick, not more";
    int64_t first = 0, last = 0;
    if (a == "--tick") {
      if (!ParseTick(v, &first)) return "--tick takes a tick number, not \"" + v + "\"";
      last = first;
    } else {
      // Split at the first dash: "10-20" gives 10 and 20, "10-20-30" fails because "20-30" is not
      // all digits, and "-5" fails on its empty first half. "5-5" is a valid range of one tick.
      const size_t dash = v.find('-');
      if (dash == std::string::npos || !ParseTick(v.substr(0, dash), &first) ||
          !ParseTick(v.substr(dash + 1), &last) || last < first)
        return "--frames takes a range of ticks FIRST-LAST, not \"" + v + "\"";
    }
    r->first = first;
    r->last = last;
    tickGiven = a == "--tick";
  }
  if (positional.size() != 2) return "render needs a mix and an output: render MIX OUT.mp4";
  r->mix = positional[0];
  r->out = positional[1];
  if (r->first) {
    // Only --tick can name a file: "--frames 5-5" with "x.png" still makes a folder of that name.
    r->singleFile = tickGiven && EndsWithPng(r->out);
  } else if (!VideoWriter::IsVideoName(r->out)) {
    return "render: " + r->out +
           " is no video name (.mp4, .mkv or .webm); give --frames or --tick for PNG frames";
  }
  return {};
}

// Ends the run early, cleanly, when the user interrupts it: the outputs are
// then removed by the code that made them, as for any failure.
volatile std::sig_atomic_t gInterrupted = 0;

// Sets a flag and nothing more, since little else is allowed inside a signal handler; the render
// loops poll it and leave by their normal error path.
void OnInterrupt(int) {
  gInterrupted = 1;
}

// Takes over SIGINT and SIGTERM for its lifetime and puts the former handlers back at the end, so
// a caller in the same process gets its own behaviour again.
class InterruptGuard {
 public:
  InterruptGuard() {
    // Cleared before the handlers go in; a flag left from an earlier run would stop this one at
    // its first tick.
    gInterrupted = 0;
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~InterruptGuard() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  static bool interrupted() { return gInterrupted != 0; }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

const char kInterrupted[] = "interrupted; nothing was written";

// The PNG files of one run, removed again unless the run succeeds.
class FrameFiles {
 public:
  explicit FrameFiles(Request request) : r_(std::move(request)) {}
  // The files go first because rmdir removes only an empty folder. A folder that was there before
  // the run is left, as is a new one into which something else has been put.
  ~FrameFiles() {
    if (kept_) return;
    for (const std::string& path : written_) ::unlink(path.c_str());
    if (madeFolder_) ::rmdir(r_.out.c_str());
  }
  FrameFiles(const FrameFiles&) = delete;
  FrameFiles& operator=(const FrameFiles&) = delete;

  // For a folder "out" the result is "out/" and the frame's name; for a single file the tick plays
  // no part.
  std::string PathOf(int64_t tick) const {
    return r_.singleFile ? r_.out : r_.out + "/" + RenderCommand::FrameName(tick);
  }

  // The folder (made when missing) and a file in it can be written.
  Status Prepare() {
    struct stat st;
    // A missing file is fine here; only an existing path that is something else, such as a folder,
    // is refused.
    if (r_.singleFile && ::stat(r_.out.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return Fail(r_.out + ": not a regular file");
    if (!r_.singleFile) {
      if (::stat(r_.out.c_str(), &st) != 0) {
        // Makes the last level only, so a missing parent folder is an error. madeFolder_ is set
        // only after success, which keeps the destructor away from folders this run did not make.
        if (::mkdir(r_.out.c_str(), kFolderMode) != 0)
          return Fail("cannot make the folder " + r_.out + ": " + std::strerror(errno));
        madeFolder_ = true;
      } else if (!S_ISDIR(st.st_mode)) {
        return Fail(r_.out + ": not a folder (PNG frames go into a folder)");
      }
    }
    // A trial run on the first frame's path: the file is never committed and is dropped on return.
    // It needs r_.first to be set, as it is whenever Run makes a FrameFiles.
    Result<AtomicFile> probe = AtomicFile::Create(PathOf(*r_.first));
    if (!probe) return Fail(probe.error());
    return Ok();
  }

  Status Write(int64_t tick, const Surface& frame) {
    const std::string path = PathOf(tick);
    // Frames are made again from the mix at will: no need to wait for the disk.
    TB_TRY(ImageFile::SavePng(frame, path, true, AtomicFile::Durability::kRenameOnly));
    // Recorded only after the save succeeded, so the clean-up does not touch a path this run
    // failed to write.
    written_.push_back(path);
    return Ok();
  }

  void Keep() { kept_ = true; }
  size_t count() const { return written_.size(); }

 private:
  Request r_;
  std::vector<std::string> written_;
  bool madeFolder_ = false;
  bool kept_ = false;
};

// The ticks asked for must lie within the song.
Status CheckRange(const Request& r, const MixPlayback& playback) {
  // Testing last is enough because first is never above it. With 100 ticks, 99 is accepted and 100
  // refused.
  const int64_t total = playback.tickTotal();
  if (r.last < total) return Ok();
  return Fail(r.mix + ": its song lasts " + std::to_string(total) + " ticks (0 to " +
              std::to_string(total - 1) + "); tick " + std::to_string(r.last) + " is past its end");
}

Status RenderFrames(const Request& r, FrameFiles& files, MixPlayback& playback,
                    RenderProgress& progress) {
  if (Status ok = CheckRange(r, playback); !ok) return ok;
  // Playback has to pass through the ticks before the range as well; they are played but not
  // saved. For 10-12, ticks 0 to 9 only run, 10 to 12 are written, and the loop ends with 13 ticks
  // run.
  while (playback.ticksRun() <= r.last) {
    if (InterruptGuard::interrupted()) return Fail(kInterrupted);
    // Read before Tick(), since afterwards ticksRun() already counts this tick.
    const int64_t tick = playback.ticksRun();
    playback.Tick();
    if (tick >= *r.first)
      if (Status ok = files.Write(tick, playback.frame()); !ok) return ok;
    progress.Update(playback.ticksRun());
  }
  return Ok();
}

// Feeds the song's samples to the writer up to sample frame `until` (or its end).
class SongFeed {
 public:
  SongFeed(std::unique_ptr<SongReader> reader, int64_t frames)
      : reader_(std::move(reader)), frames_(frames) {}

  Status FeedUntil(VideoWriter& writer, int64_t until) {
    // Bytes in one sample frame over all channels: 16-bit stereo has 4, so 4096 bytes hold 1024
    // sample frames.
    const size_t frameBytes = reader_->format().blockAlign;
    // Chunks are not split at `until`, so fed_ may run past it; the next call then adds less, or
    // nothing.
    while (fed_ < std::min(until, frames_)) {
      std::span<const uint8_t> pcm;
      // Lowering frames_ to fed_ makes the loop condition false for good, so the reader is not
      // asked again. This still returns Ok, and the video carries on without further sound.
      if (reader_->Next(pcm) != SongReader::Status::kAudio) {
        frames_ = fed_;  // the measured end, or damage where it was found before
        break;
      }
      // Never more than the measured song: the same reader stops at the same place.
      const int64_t n =
          std::min<int64_t>(static_cast<int64_t>(pcm.size() / frameBytes), frames_ - fed_);
      if (Status ok = writer.AddAudio(pcm.data(), static_cast<int>(n)); !ok) return ok;
      fed_ += n;
    }
    return Ok();
  }

 private:
  std::unique_ptr<SongReader> reader_;
  // The song's length in sample frames, lowered when the reader stops sooner.
  int64_t frames_;
  int64_t fed_ = 0;
};

Status RenderVideo(AtomicFile file, MixPlayback& playback, RenderProgress& progress,
                   uint32_t background, std::string* summary) {
  const MixSong& song = playback.song();
  VideoWriter::Settings settings;
  settings.width = playback.frame().width();
  settings.height = playback.frame().height();
  settings.pad = background;
  settings.songRate = song.rate();
  settings.songChannels = song.channels();
  // Copied now because the file is moved into the writer below, and the name is needed at the end
  // for its size.
  const std::string target = file.target();
  Result<std::unique_ptr<VideoWriter>> made = VideoWriter::Create(std::move(file), settings);
  if (!made) return Fail(made.error());
  VideoWriter& writer = *made.value();
  Result<std::unique_ptr<SongReader>> reader = song.OpenReader();
  if (!reader) return Fail(reader.error());
  SongFeed feed(reader.take(), song.frames());
  // Tick() returning false ends the video. The frame is added before its sound, and the sound is
  // fed only as far as this tick needs, so the two streams advance together.
  while (playback.Tick()) {
    if (InterruptGuard::interrupted()) return Fail(kInterrupted);
    if (Status ok = writer.AddFrame(playback.frame(), playback.changing()); !ok) return ok;
    // The sound that plays while this frame shows goes in beside it.
    if (Status ok = feed.FeedUntil(writer, writer.SongFramesFor(playback.ticksRun())); !ok)
      return ok;
    progress.Update(playback.ticksRun());
  }
  // The samples left after the last tick go in here; if the reader has already stopped, this adds
  // nothing.
  if (Status ok = feed.FeedUntil(writer, song.frames()); !ok) return ok;
  if (Status ok = writer.Finish(); !ok) return ok;
  // Taken after Finish, when the file is complete. The structure starts zeroed, so a failed stat
  // shows 0.0 MB instead of a random size.
  struct stat st {};
  ::stat(target.c_str(), &st);
  char line[256];
  std::snprintf(line, sizeof line, "%lld frames of %d x %d (%.2f s), %s and %s, %.1f MB",
                static_cast<long long>(playback.ticksRun()), settings.width, settings.height,
                static_cast<double>(playback.ticksRun()) * MixPlayback::kTickMilliseconds / 1000,
                writer.videoCodecName(), writer.audioCodecName(),
                static_cast<double>(st.st_size) / kBytesPerMegabyte);
  *summary = line;
  return Ok();
}

// A video's file: not a folder, and its folder writable (a temporary is made there now).
Result<AtomicFile> PrepareVideo(const std::string& out) {
  struct stat st;
  // A path that cannot be looked up passes here; Create reports it if the file cannot be made.
  if (::stat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return Fail(out + ": not a regular file");
  AtomicFile::Options options;
  options.namedTemporary = true;  // the muxer opens it by name, and reopens it to move the index
  return AtomicFile::Create(out, options);
}

// Song time over working time: 60 s of song done in 12 s gives 5.0x. Zero seconds gives 0.0x,
// avoiding a division by zero.
std::string Speed(int64_t ticks, double seconds) {
  char line[96];
  const double realTime =
      seconds > 0 ? static_cast<double>(ticks) * MixPlayback::kTickMilliseconds / 1000 / seconds
                  : 0;
  std::snprintf(line, sizeof line, "in %.2f s (%.1fx real time)", seconds, realTime);
  return line;
}

}  // namespace

std::string RenderCommand::FrameName(int64_t tick) {
  char name[40];
  // Padded with zeros, so names sort in tick order as long as the number fits kFrameDigits; a
  // longer one is not cut.
  std::snprintf(name, sizeof name, "%s%0*lld.png", kFramePrefix, kFrameDigits,
                static_cast<long long>(tick));
  return name;
}

bool RenderCommand::ParseColour(const std::string& text, uint32_t* colour) {
  std::string hex = text;
  if (hex.rfind("#", 0) == 0)
    hex.erase(0, 1);
  else if (hex.rfind("0x", 0) == 0 || hex.rfind("0X", 0) == 0)
    hex.erase(0, 2);
  // Counted after one leading "#" or "0x" is dropped, so "#FF8000" passes, while "0x1234" leaves
  // four digits and is refused.
  if (hex.size() != 6) return false;
  uint32_t value = 0;
  for (char c : hex) {
    // Any other character lands outside 0 to 15: 'g' gives 16 and '-' gives -42, so the range test
    // below rejects both.
    const int digit = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    if (digit < 0 || digit > 15) return false;
    // Each digit moves the earlier ones up four bits, so "FF8000" becomes 0xFF8000 and the top
    // byte stays zero.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  *colour = value;
  return true;
}

int RenderCommand::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       bool terminal) {
  Request r;
  if (const std::string why = Parse(args, &r); !why.empty()) {
    err << "mixpack: " << why << "\nRun \"mixpack --help\" for how to use it.\n";
    return MixpackCli::kUsage;
  }
  auto failed = [&](const std::string& why) {
    err << "mixpack: " << why << "\n";
    return MixpackCli::kFailed;
  };
  // Declared before frames and video so that it is destroyed after them: a second Ctrl-C while the
  // outputs are being removed still only sets the flag.
  InterruptGuard guard;
  // The output first: nothing is played for a file that cannot be written.
  std::optional<FrameFiles> frames;
  std::optional<AtomicFile> video;
  if (r.first) {
    frames.emplace(r);
    if (Status ok = frames->Prepare(); !ok) return failed(ok.error());
  } else {
    Result<AtomicFile> file = PrepareVideo(r.out);
    if (!file) return failed(file.error());
    video.emplace(file.take());
  }

  Result<std::unique_ptr<MixPlayback>> opened = MixPlayback::Open(r.mix, r.background);
  if (!opened) return failed(opened.error());
  MixPlayback& playback = *opened.value();
  if (!playback.song().damage().empty())
    err << "mixpack: " << r.mix << ": the song is damaged (" << playback.song().damage()
        << "); the player plays what comes before, and so does this\n";

  // Counted from tick 0, because the ticks before the range are played too: for 10-12 the progress
  // runs to 13, not 3.
  const int64_t ticks = r.first ? r.last + 1 : playback.tickTotal();
  RenderProgress progress(err, terminal, ticks);
  std::string summary;
  Status done = r.first
                    ? RenderFrames(r, *frames, playback, progress)
                    : RenderVideo(std::move(*video), playback, progress, r.background, &summary);
  // Called on failure as well, and before the error message, so the progress display is ended
  // first.
  progress.Finish(playback.ticksRun());
  if (!done) return failed(done.error());
  const std::string speed = Speed(playback.ticksRun(), progress.seconds());
  if (r.first) {
    // Reached only once every frame is written; from here on the destructor leaves the files
    // alone.
    frames->Keep();
    out << "wrote " << frames->count() << (frames->count() == 1 ? " frame" : " frames") << " (tick "
        << *r.first;
    if (r.last != *r.first) out << " to " << r.last;
    out << ") " << (r.singleFile ? "as " : "into ") << r.out << " " << speed << "\n";
  } else {
    out << "wrote " << r.out << ": " << summary << ", " << speed << "\n";
  }
  return MixpackCli::kOk;
}
