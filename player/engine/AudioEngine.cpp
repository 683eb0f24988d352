/*
 * Runs playback on two threads: callers queue closures that the control thread carries out one at
 * a time, while the decode thread moves blocks from the decoder through the equalizer to the
 * output. Both work on the decoder, the output, the state and the position fields under mutex_.
 * The decode thread writes and drains with the lock released and marks that span with outputBusy_,
 * which a request waits out before it destroys the output. Stops, seeks and new inputs bump
 * generation_, so an end of stream found for the earlier place is dropped.
 */
#include "player/engine/AudioEngine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include "platform/ThreadName.h"
#include "player/engine/ModuleDecoder.h"

namespace {
constexpr char kFunctionPrefix[] = "function@";
// Caps the format asked of the output and sizes the block buffers: a six-channel input asks for
// two channels.
constexpr int kMaxChannels = 2;
}  // namespace

Result<std::unique_ptr<AudioEngine>> AudioEngine::Create(NotificationTarget& target,
                                                         AudioEngineOptions options) {
  std::unique_ptr<AudioEngine> engine(new AudioEngine(target, options));
  return engine;
}

AudioEngine::AudioEngine(NotificationTarget& target, AudioEngineOptions options)
    : target_(target), options_(options), feedback_(std::make_unique<FeedbackThread>()) {
  // Room for 256 frames of two samples, 512 in all, made before the threads start because
  // DecodeLoop reads into it.
  block_.resize(static_cast<size_t>(kBlockFrames) * kMaxChannels);
  floats_.resize(block_.size());
  decodeThread_ = std::thread([this] {
    ThreadName::Set("tb-decode");
    DecodeLoop();
  });
  controlThread_ = std::thread([this] {
    ThreadName::Set("tb-engine");
    ControlLoop();
  });
}

AudioEngine::~AudioEngine() {
  {
    // Setting the flag under the lock keeps ControlLoop from missing the wake between its test and
    // its wait.
    std::lock_guard lock(requestMutex_);
    requestStop_ = true;
    requestWake_.notify_all();
  }
  // The control thread goes first, so no request is still using the decoder or the output during
  // the rest of the teardown. Requests still queued are dropped.
  controlThread_.join();
  {
    std::unique_lock lock(mutex_);
    stop_ = true;
    // The decode thread may be inside Write or Drain without the lock; the flush brings it back to
    // its loop, where it sees stop_.
    if (output_) output_->Flush();
    changed_.notify_all();
  }
  decodeThread_.join();
  output_.reset();
  decoder_.reset();
  feedback_.reset();
}

// Posts on the calling thread and, except for Ready, with mutex_ held, so a Post that waited for a
// request to finish would block the engine.
void AudioEngine::Notify(EngineNotificationKind kind, int32_t a, int32_t b) {
  EngineNotification n;
  n.kind = kind;
  n.a = a;
  n.b = b;
  target_.Post(n);
}

void AudioEngine::Request(std::function<void()> work) {
  std::lock_guard lock(requestMutex_);
  requests_.push_back(std::move(work));
  requestWake_.notify_all();
}

void AudioEngine::ControlLoop() {
  // Posted before the first request is taken, so it precedes every other notification.
  Notify(EngineNotificationKind::Ready);
  std::unique_lock lock(requestMutex_);
  while (true) {
    requestWake_.wait(lock, [&] { return requestStop_ || !requests_.empty(); });
    if (requestStop_) break;
    auto work = std::move(requests_.front());
    requests_.pop_front();
    // The work runs without the queue's lock, so callers can go on queuing during a slow open or a
    // wait for the output.
    lock.unlock();
    work();
    lock.lock();
  }
  lock.unlock();
  AudioOutput::ThreadEnding();
}

void AudioEngine::WaitIdle() {
  std::promise<void> done;
  auto future = done.get_future();
  // The queue is first in, first out and runs one request at a time, so this marker runs after all
  // earlier ones. Called from within a request, it would wait for itself.
  Request([&done] { done.set_value(); });
  future.wait();
}

// --- control thread helpers (mutex_ held) ----------------------------------

bool AudioEngine::ApplyOutputFormat() {
  if (!output_ || !decoder_) return true;
  const AudioOutputFormat& f = output_->format();
  // Compared before SetOutputFormat, which changes what the decoder reports.
  const bool changed = decoder_->outputRate() != f.rate || decoder_->outputChannels() != f.channels;
  if (!decoder_->SetOutputFormat(f.rate, f.channels) && !ConvertThroughModule(f)) return false;
  // SetFormat clears the filters' history, so it runs only when the format really moved.
  if (changed) equalizer_.SetFormat(f.rate, f.channels);
  gain_.SetRate(f.rate);
  return true;
}

// Compares the input with the format asked for, not the one the device gave. If a device answers
// 48000 Hz to a request for 44100, a 44100 Hz song still fits and Play does not reopen the output
// each time. Needs a decoder whenever an output is open.
bool AudioEngine::OutputFitsInput() const {
  return output_ && !output_->failed() && outputWanted_.rate == decoder_->sourceRate() &&
         outputWanted_.channels == std::min(decoder_->sourceChannels(), kMaxChannels);
}

bool AudioEngine::ConvertThroughModule(const AudioOutputFormat& format) {
  Result<std::unique_ptr<ModuleDecoder>> opened =
      ModuleDecoder::Open(inputPath_, options_.decoderModule.empty() ? ModuleDecoder::DefaultPath()
                                                                     : options_.decoderModule);
  std::unique_ptr<ModuleDecoder> next = opened ? opened.take() : nullptr;
  // Frames count at the output's rate from here on: the place and the floor
  // of the position reports (a seek's frame) move to the new scale.
  const int64_t oldRate = std::max(decoder_->outputRate(), 1);
  // Two seconds at 44100 Hz is frame 88200; for a 48000 Hz output it becomes 88200 * 48000 / 44100
  // = 96000.
  const int64_t at = decoder_->position() * format.rate / oldRate;
  // The new decoder must open, take the format and reach the place before it replaces the old one;
  // on failure decoder_ and positionFloor_ stay as they were.
  if (!next || !next->SetOutputFormat(format.rate, format.channels) || !next->Seek(at)) {
    std::fprintf(stderr, "tunebox: cannot convert the sound to %d Hz, %d channels: %s\n",
                 format.rate, format.channels,
                 next ? "the decoder module cannot deliver it" : opened.error().c_str());
    return false;
  }
  decoder_ = std::move(next);
  positionFloor_ = positionFloor_ * format.rate / oldRate;
  return true;
}

bool AudioEngine::EnsureOutput(std::unique_lock<std::mutex>& lock) {
  const AudioOutputFormat want{decoder_->sourceRate(),
                               std::min(decoder_->sourceChannels(), kMaxChannels)};
  // A new input of another format: reopen, so the device runs at its rate.
  if (output_ && !OutputFitsInput()) ReleaseOutput(lock);
  if (!output_) {
    AudioOutputFormat ask = want;
    if (options_.nullOutput && options_.nullOutputRate > 0) ask.rate = options_.nullOutputRate;
    output_ = AudioOutput::Open(ask, options_.nullOutput);
    if (!output_) return false;
    // The gain is applied in one place only: by the stage here, or by the device through
    // ApplyDeviceVolume.
    if (!output_->hasDeviceVolume()) output_->SetStage(&gain_);
    // Keeps the song's own format even when the null output was asked for another rate, since
    // OutputFitsInput compares against it.
    outputWanted_ = want;
    // ApplyOutputFormat sets the equalizer only when the decoder's format changes, so a decoder
    // that already matches the new output would leave it at an old rate.
    equalizer_.SetFormat(output_->format().rate, output_->format().channels);
    Notify(EngineNotificationKind::OutputState, 0);
  }
  if (!ApplyOutputFormat()) return false;
  ApplyDeviceVolume();
  return true;
}

void AudioEngine::ApplyDeviceVolume() {
  if (!output_ || !output_->hasDeviceVolume()) return;
  // gain_ holds the settings whichever side applies them, so a newly opened device starts from the
  // current ones.
  const int balance = gain_.balance();
  const int level = gain_.level();
  const int master = gain_.master();
  output_->SetDeviceVolume(OutputGain::ChannelGain(0, balance, level, master),
                           OutputGain::ChannelGain(1, balance, level, master));
}

void AudioEngine::ReleaseOutput(std::unique_lock<std::mutex>& lock) {
  if (!output_) return;
  output_->Flush();
  // The decode thread uses the output through a plain pointer outside the lock, so it must be back
  // before the reset. The wait releases mutex_; callers come here with the state already off
  // kPlaying, so no new block starts meanwhile.
  changed_.wait(lock, [&] { return !outputBusy_; });
  output_.reset();
  Notify(EngineNotificationKind::OutputState, 1);
}

void AudioEngine::HaltPlayback() {
  ++generation_;
  if (output_) {
    output_->Flush();
    // Play unpauses only when it resumes from kPaused, so a pause left on here would carry over
    // into the next stream.
    output_->SetPaused(false);
  }
  feedback_->SetPaused(false);
  feedback_->Clear();
}

// --- requests ----------------------------------------------------------------

void AudioEngine::OpenInput(const char* path) {
  std::string requested = path ? path : "";
  Request([this, requested] {
    // Read when the request's turn comes, so an empty path means the input opened last by the
    // requests before it.
    const std::string p = requested.empty() ? inputPath_ : requested;
    if (p.empty()) return;
    // Opened before mutex_ is taken: the current song plays on during the open, and a failure
    // leaves it untouched.
    auto opened = AudioDecoder::Open(p, options_.decoderModule, options_.everySongThroughModule);
    if (!opened) {
      // The player sees the input stay closed; the reason goes to the log.
      std::fprintf(stderr, "tunebox: %s\n", opened.error().c_str());
      return;
    }
    std::unique_lock lock(mutex_);
    if (decoder_ && state_ != kStopped) {
      state_ = kStopped;
      HaltPlayback();
      Notify(EngineNotificationKind::PlayerState, kStopped);
    }
    HaltPlayback();
    decoder_ = opened.take();
    inputPath_ = p;
    state_ = kStopped;
    rewindOnPlay_ = false;
    // No real offset is -1, so the next position report is posted whatever its value.
    lastOffset_ = -1;
    positionFloor_ = 0;
    // An output of another format is reopened by the next Play, which sets
    // the decoder's format then.
    if (OutputFitsInput()) ApplyOutputFormat();
    Notify(EngineNotificationKind::InputState, 0);
  });
}

void AudioEngine::Play() {
  Request([this] {
    std::unique_lock lock(mutex_);
    if (!decoder_ || state_ == kPlaying) return;
    if (state_ == kPaused && output_) {
      output_->SetPaused(false);
      feedback_->SetPaused(false);
    } else {
      // Set when a song plays to its end and cleared by Seek, so Play after a seek from the end
      // starts at the place sought, not at the beginning.
      if (state_ == kEndOfStream && rewindOnPlay_) {
        ++generation_;
        decoder_->Seek(0);
        lastOffset_ = -1;
        positionFloor_ = 0;
      }
      if (!EnsureOutput(lock)) return;
      // A stream starts from silence: the settings apply from its first frame.
      gain_.Settle();
      equalizer_.Settle();
    }
    rewindOnPlay_ = false;
    state_ = kPlaying;
    Notify(EngineNotificationKind::PlayerState, kPlaying);
    // The decode thread sleeps until the state is kPlaying with a decoder and an output present.
    changed_.notify_all();
  });
}

void AudioEngine::Pause() {
  Request([this] {
    std::unique_lock lock(mutex_);
    if (!decoder_ || state_ != kPlaying) return;
    state_ = kPaused;
    // There is no flush and no new generation, so Play carries on with the same stream.
    if (output_) output_->SetPaused(true);
    feedback_->SetPaused(true);
    Notify(EngineNotificationKind::PlayerState, kPaused);
  });
}

void AudioEngine::Stop() {
  Request([this] {
    std::unique_lock lock(mutex_);
    if (!decoder_) return;
    // Stopping a stopped player still rewinds it but posts no second state.
    const bool wasStopped = state_ == kStopped;
    state_ = kStopped;
    HaltPlayback();
    decoder_->Seek(0);
    rewindOnPlay_ = false;
    lastOffset_ = -1;
    positionFloor_ = 0;
    if (!wasStopped) Notify(EngineNotificationKind::PlayerState, kStopped);
    if (playerMode_ & kModeReleaseOutputWhenStopped) ReleaseOutput(lock);
  });
}

void AudioEngine::Seek(int32_t offset, int32_t range) {
  Request([this, offset, range] {
    std::unique_lock lock(mutex_);
    if (!decoder_ || range <= 0 || offset < 0 || offset > range) return;
    const int64_t total = decoder_->totalFrames();
    if (total <= 0) return;
    // With 441000 frames, offset 100 of range 400 gives frame 110250. The 64-bit total keeps the
    // product from overflowing 32 bits.
    const int64_t frame = total * offset / range;
    ++generation_;
    if (output_) output_->Flush();
    feedback_->Clear();
    if (!decoder_->Seek(frame)) return;
    rewindOnPlay_ = false;
    positionFloor_ = frame;
    // Reports use their own scale of 400: offset 50 of range 200 is shown as 100. Keeping it in
    // lastOffset_ stops the decode thread from posting the same value again.
    const int32_t shown = static_cast<int32_t>(int64_t{offset} * kPositionRange / range);
    lastOffset_ = shown;
    Notify(EngineNotificationKind::InputPosition, shown, kPositionRange);
  });
}

void AudioEngine::CloseInput() {
  Request([this] {
    std::unique_lock lock(mutex_);
    if (!decoder_) return;
    const bool wasStopped = state_ == kStopped;
    state_ = kStopped;
    HaltPlayback();
    if (!wasStopped) Notify(EngineNotificationKind::PlayerState, kStopped);
    // inputPath_ stays, so OpenInput with an empty path can reopen this input.
    decoder_.reset();
    if (playerMode_ & kModeReleaseOutputWhenStopped) ReleaseOutput(lock);
    Notify(EngineNotificationKind::InputState, 1);
  });
}

void AudioEngine::SetPlayerMode(uint32_t flags) {
  Request([this, flags] {
    std::unique_lock lock(mutex_);
    playerMode_ = flags;
    if ((flags & kModeReleaseOutputWhenStopped) && (state_ == kStopped || state_ == kEndOfStream)) {
      ReleaseOutput(lock);
    }
  });
}

void AudioEngine::SetOutputVolume(int32_t balance, int32_t level, int32_t master) {
  Request([this, balance, level, master] {
    // One value out of range rejects all three. 255 passes as "unchanged": (255, 40, 255) sets
    // only the level.
    auto valid = [](int32_t v) { return v == kUnchanged || (v >= 0 && v <= OutputGain::kMax); };
    if (!valid(balance) || !valid(level) || !valid(master)) return;
    std::unique_lock lock(mutex_);
    gain_.Set(balance == kUnchanged ? gain_.balance() : balance,
              level == kUnchanged ? gain_.level() : level,
              master == kUnchanged ? gain_.master() : master);
    ApplyDeviceVolume();
  });
}

void AudioEngine::RequestOutputVolume() {
  Request([this] {
    std::unique_lock lock(mutex_);
    Notify(EngineNotificationKind::OutputBalance, gain_.balance());
    Notify(EngineNotificationKind::OutputLevel, gain_.level());
  });
}

void AudioEngine::SetEqualizer(const int8_t* table) {
  // Copied on the caller's thread, because the table need only live for the duration of the call.
  // An empty optional stands for off.
  std::optional<EqualizerTable> copy;
  if (table) {
    copy.emplace();
    std::memcpy(copy->data(), table, kEqualizerTableSize);
  }
  Request([this, copy] {
    std::unique_lock lock(mutex_);
    equalizer_.SetTable(copy ? copy->data() : nullptr);
  });
}

void AudioEngine::RequestEqualizer() {
  Request([this] {
    std::unique_lock lock(mutex_);
    EngineNotification n;
    n.kind = EngineNotificationKind::Equalizer;
    if (equalizer_.table()) {
      n.hasTable = true;
      n.table = *equalizer_.table();
    }
    target_.Post(n);
  });
}

void AudioEngine::SetFeedbackRate(int32_t perSecond) {
  Request([this, perSecond] {
    if (perSecond < 0) return;
    feedback_->SetRate(perSecond);
  });
}

std::optional<uintptr_t> AudioEngine::ParseFunctionAddress(const char* text) {
  // sizeof counts the terminator, so 10 - 1 = 9 characters are compared.
  const size_t prefix = sizeof(kFunctionPrefix) - 1;
  if (!text || std::strncmp(text, kFunctionPrefix, prefix) != 0) return std::nullopt;
  const char* digits = text + prefix;
  // strtoull alone would accept leading spaces or a sign; asking for a hex digit first rules both
  // out.
  if (!std::isxdigit(static_cast<unsigned char>(*digits))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(digits, &end, 16);
  // Rejects overflow, trailing characters and zero: "function@1f" gives 31, "function@1g" gives
  // none.
  if (errno != 0 || *end != '\0' || value == 0 || value > UINTPTR_MAX) return std::nullopt;
  return static_cast<uintptr_t>(value);
}

void AudioEngine::RegisterFeedbackModule(const char* text) {
  const auto address = ParseFunctionAddress(text);
  Request([this, address] {
    if (!address) return;
    feedback_->RegisterModule(reinterpret_cast<FeedbackModuleInitFunction>(*address));
  });
}

void AudioEngine::SetFeedbackEnvironmentInteger(const char* name, intptr_t value) {
  std::string n = name ? name : "";
  Request([this, n, value] {
    if (n.empty()) return;
    feedback_->SetEnvironmentInteger(n, value);
  });
}

void AudioEngine::SetFeedbackHandlerName(const char* name) {
  std::string n = name ? name : "";
  Request([this, n] { feedback_->SetHandlerName(n); });
}

void AudioEngine::StartFeedback() {
  Request([this] { feedback_->Start(); });
}

// --- decode path -------------------------------------------------------------

void AudioEngine::ReportPosition(int64_t bufferedFrames) {
  const int64_t total = decoder_->totalFrames();
  if (total <= 0) return;
  // What is heard lags the decoder by the frames the output still holds.
  const int64_t heard = std::max<int64_t>(positionFloor_, decoder_->position() - bufferedFrames);
  // Of 441000 frames, decoder position 115000 with 4750 buffered means 110250 heard, which is
  // offset 100. The cap holds the offset at 400 if a song runs past its stated length.
  const int32_t offset =
      static_cast<int32_t>(std::min<int64_t>(kPositionRange, heard * kPositionRange / total));
  if (offset == lastOffset_) return;
  lastOffset_ = offset;
  Notify(EngineNotificationKind::InputPosition, offset, kPositionRange);
}

void AudioEngine::ProcessBlock(int frames, int channels) {
  // Level and balance come later, as the device takes the frames (gain_).
  if (!equalizer_.active()) return;
  const size_t samples = static_cast<size_t>(frames) * channels;
  for (size_t i = 0; i < samples; ++i) floats_[i] = block_[i];
  equalizer_.Process(floats_.data(), frames);
  for (size_t i = 0; i < samples; ++i) {
    // Clipped, then rounded half away from zero.
    const float v = std::clamp(floats_[i], -32768.0f, 32767.0f);
    // The cast drops the fraction, so 2.5 becomes 3 and -2.5 becomes -3; at the limits, 32767.5
    // and -32768.5 still cast to values that fit.
    block_[i] = static_cast<int16_t>(v + (v >= 0 ? 0.5f : -0.5f));
  }
}

void AudioEngine::OutputLost(std::unique_lock<std::mutex>& lock) {
  if (stop_) return;
  // A request may have stopped playback while the decode thread was outside the lock; then the
  // state is not posted twice.
  const bool wasStopped = state_ == kStopped;
  state_ = kStopped;
  HaltPlayback();
  if (decoder_) decoder_->Seek(0);
  rewindOnPlay_ = false;
  lastOffset_ = -1;
  positionFloor_ = 0;
  if (!wasStopped) Notify(EngineNotificationKind::PlayerState, kStopped);
  Notify(EngineNotificationKind::OutputError);
  // The next Play opens an output anew (another server, SDL, or the null one).
  ReleaseOutput(lock);
}

void AudioEngine::DecodeLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return stop_ || (state_ == kPlaying && decoder_ && output_); });
    if (stop_) break;
    AudioOutput* out = output_.get();
    // Taken under the same lock as the read, so the output can tell a block decoded before a flush
    // from one decoded after it.
    const uint64_t epoch = out->epoch();
    const uint64_t generation = generation_;
    const int channels = decoder_->outputChannels();
    const int frames = decoder_->Read(block_.data(), kBlockFrames);
    if (frames == 0) {
      // End of the input: wait until the output has played everything.
      outputBusy_ = true;
      lock.unlock();
      const bool drained = out->Drain(epoch);
      lock.lock();
      outputBusy_ = false;
      changed_.notify_all();
      if (!drained && out->failed() && output_.get() == out) {
        OutputLost(lock);
        continue;
      }
      // A flush, a jump or a pause during the drain means this was not the end; the loop goes
      // round and waits until playing is due again.
      if (!drained || stop_ || generation != generation_ || state_ != kPlaying) continue;
      // Everything has been heard: the position is the end.
      if (decoder_->totalFrames() > 0 && lastOffset_ != kPositionRange) {
        lastOffset_ = kPositionRange;
        Notify(EngineNotificationKind::InputPosition, kPositionRange, kPositionRange);
      }
      state_ = kEndOfStream;
      rewindOnPlay_ = true;
      feedback_->Clear();
      Notify(EngineNotificationKind::PlayerState, kEndOfStream);
      if (playerMode_ & kModeReleaseOutputWhenStopped) ReleaseOutput(lock);
      continue;
    }
    // Runs before Produce, so the snapshots carry the equalizer's effect but not level or balance.
    ProcessBlock(frames, channels);
    // One look at what the output holds (the sound server's latency, under
    // its lock) serves both the snapshot's moment and the position.
    const int64_t buffered = out->BufferedFrames();
    // The delay is in milliseconds: 4410 buffered frames at 44100 Hz are 100.
    feedback_->Produce(block_.data(), frames, channels,
                       static_cast<int>(buffered * 1000 / out->format().rate));
    ReportPosition(buffered);
    // Set before the lock is released, so a ReleaseOutput that takes it next sees the write and
    // waits.
    outputBusy_ = true;
    lock.unlock();
    const bool written = out->Write(block_.data(), frames, epoch);
    lock.lock();
    outputBusy_ = false;
    changed_.notify_all();
    if (!written && out->failed() && output_.get() == out) OutputLost(lock);
  }
  lock.unlock();
  AudioOutput::ThreadEnding();
}
