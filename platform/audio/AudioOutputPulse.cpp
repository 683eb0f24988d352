/*
 * Plays the stream through a PulseAudio server, with libpulse running on a threaded main loop.
 * Open builds the object, and Connect brings up context, loop thread and stream, waiting until the
 * server has accepted both context and stream. From then on frames pass through Take and scratch_
 * to pa_stream_write, when the server requests them or when DataArrived or DrainDevice finds room.
 * The loop's lock guards the stream and scratch_: callbacks run with it held, other threads take
 * it through LoopLock.
 */
#include "platform/audio/AudioOutputPulse.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace {
// The buffer on our side needs to hold one request of the server's, so a
// request is answered at once and the client wakes once per request.
constexpr int kRingMs = 2 * AudioOutputPulse::kRequestMs;
// A server that does not answer in this time counts as none.
constexpr pa_usec_t kConnectTimeoutUs = 2000000;
constexpr char kClientName[] = "Tunebox";
constexpr char kIconName[] = "tunebox";
constexpr char kRole[] = "music";
// Frames go to the server in pieces of at most this many bytes.
constexpr size_t kScratchBytes = 64 * 1024;

// One owner for a property list that libpulse copies.
struct Properties {
  Properties() : list(pa_proplist_new()) {
    pa_proplist_sets(list, PA_PROP_APPLICATION_NAME, kClientName);
    pa_proplist_sets(list, PA_PROP_APPLICATION_ID, kIconName);
    pa_proplist_sets(list, PA_PROP_APPLICATION_ICON_NAME, kIconName);
    pa_proplist_sets(list, PA_PROP_MEDIA_ROLE, kRole);
  }
  ~Properties() { pa_proplist_free(list); }
  Properties(const Properties&) = delete;
  Properties& operator=(const Properties&) = delete;
  pa_proplist* list;
};

// The main loop's lock for one scope (from a thread other than the loop's).
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// Requests whose completion nobody waits for.
void Forget(pa_operation* operation) {
  // A null operation means the request could not be issued. Dropping the reference does not cancel
  // one that is under way.
  if (operation) pa_operation_unref(operation);
}

// These states are final, so a wait for READY must end on them too or it would sleep until the
// timeout.
bool Terminal(pa_context_state_t state) {
  return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

bool Terminal(pa_stream_state_t state) {
  return state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
}

}  // namespace

Result<std::unique_ptr<AudioOutputPulse>> AudioOutputPulse::Open(const AudioOutputFormat& wanted) {
  AudioOutputFormat format = wanted;
  if (format.rate <= 0 || format.rate > static_cast<int>(PA_RATE_MAX)) format.rate = 44100;
  if (format.channels != 1) format.channels = 2;
  std::unique_ptr<AudioOutputPulse> out(new AudioOutputPulse(format));
  TB_TRY(out->Connect());
  return out;
}

AudioOutputPulse::AudioOutputPulse(const AudioOutputFormat& format)
    : AudioOutput(format, format.rate * kRingMs / 1000, 0) {}

AudioOutputPulse::~AudioOutputPulse() {
  Close();
  // Connect may have failed at any step, so each pointer is checked before it is released.
  if (!loop_) return;
  {
    LoopLock lock(loop_);
    if (stream_) {
      // Callbacks are cleared first: disconnecting leads to a terminal state, which would
      // otherwise call MarkFailed on an object being destroyed.
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
  }
  // Stopping joins the loop's thread, which needs the lock to finish, so the scope above has to
  // end first.
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

Status AudioOutputPulse::Connect() {
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return Fail("the PulseAudio main loop could not be made");
  pa_threaded_mainloop_set_name(loop_, "tb-pulse");
  Properties properties;
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), kClientName,
                                          properties.list);
  if (!context_) return Fail("the PulseAudio context could not be made");
  pa_context_set_state_callback(context_, &AudioOutputPulse::ContextState, this);
  // Never start a server: without one, SDL or the null output takes over.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return Fail(pa_strerror(pa_context_errno(context_)));
  }
  // No other thread runs the loop before this start, so the calls above need no lock; everything
  // after it does.
  if (pa_threaded_mainloop_start(loop_) < 0) return Fail("the PulseAudio thread did not start");
  LoopLock lock(loop_);
  // One deadline of 2 seconds covers both waits, for the context and then for the stream. The
  // callback runs under the loop's lock, so it can set timedOut_ directly, and its signal wakes
  // the waiting thread to look at the flag.
  pa_time_event* timer = pa_context_rttime_new(
      context_, pa_rtclock_now() + kConnectTimeoutUs,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        auto* out = static_cast<AudioOutputPulse*>(self);
        out->timedOut_ = true;
        pa_threaded_mainloop_signal(out->loop_, 0);
      },
      this);
  WaitForContext();
  Status result = pa_context_get_state(context_) == PA_CONTEXT_READY ? ConnectStream()
                  : timedOut_ ? Status(Fail("the PulseAudio server did not answer"))
                              : Status(Fail(pa_strerror(pa_context_errno(context_))));
  // Freed with the lock still held, so the timer cannot fire later into a destroyed object.
  if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
  return result;
}

// Call with the loop's lock held. The wait gives the lock up while it sleeps, which lets the
// callbacks run, and the state is read again after each wake because a signal does not say what
// changed.
void AudioOutputPulse::WaitForContext() {
  while (!timedOut_) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY || Terminal(state)) return;
    pa_threaded_mainloop_wait(loop_);
  }
}

Status AudioOutputPulse::ConnectStream() {
  const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(format_.rate),
                            static_cast<uint8_t>(format_.channels)};
  Properties properties;
  stream_ = pa_stream_new_with_proplist(context_, kClientName, &spec, nullptr, properties.list);
  if (!stream_) return Fail(pa_strerror(pa_context_errno(context_)));
  pa_stream_set_state_callback(stream_, &AudioOutputPulse::StreamState, this);
  pa_stream_set_write_callback(stream_, &AudioOutputPulse::StreamWrite, this);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  // For 44100 Hz stereo, 500 ms is 22050 frames or 88200 bytes, and 125 ms rounds down to 5512
  // frames or 22048 bytes. Fields set to -1 leave the choice to the server.
  attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kServerBufferMs * 1000ull, &spec));
  attr.prebuf = static_cast<uint32_t>(pa_usec_to_bytes(kRequestMs * 1000ull, &spec));
  attr.minreq = attr.prebuf;
  attr.fragsize = static_cast<uint32_t>(-1);
  // DeviceFrames relies on the two timing flags: the server's timing is refreshed regularly and
  // interpolated between updates.
  const auto flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
  if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
    return Fail(pa_strerror(pa_context_errno(context_)));
  }
  while (!timedOut_) {
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY) return Ok();
    if (Terminal(state)) return Fail(pa_strerror(pa_context_errno(context_)));
    pa_threaded_mainloop_wait(loop_);
  }
  return Fail("the PulseAudio server did not open the stream");
}

bool AudioOutputPulse::StreamUsable() const {
  return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void AudioOutputPulse::ContextState(pa_context* context, void* self) {
  auto* out = static_cast<AudioOutputPulse*>(self);
  // This callback stays set after Connect, so a server that goes away during playback marks the
  // output failed too.
  if (Terminal(pa_context_get_state(context))) out->MarkFailed();
  pa_threaded_mainloop_signal(out->loop_, 0);
}

void AudioOutputPulse::StreamState(pa_stream* stream, void* self) {
  auto* out = static_cast<AudioOutputPulse*>(self);
  if (Terminal(pa_stream_get_state(stream))) out->MarkFailed();
  pa_threaded_mainloop_signal(out->loop_, 0);
}

void AudioOutputPulse::StreamWrite(pa_stream*, size_t bytes, void* self) {
  static_cast<AudioOutputPulse*>(self)->Fill(bytes);
}

// Call with the loop's lock held. A request of 100000 bytes goes out as 65536 and then 34464,
// provided Take fills both pieces.
void AudioOutputPulse::Fill(size_t bytes) {
  while (bytes > 0) {
    scratch_.resize(std::min(bytes, kScratchBytes));
    const int taken = Take(scratch_.data(), static_cast<int>(scratch_.size()));
    if (taken <= 0) return;
    // libpulse copies the frames (no free callback given).
    if (pa_stream_write(stream_, scratch_.data(), static_cast<size_t>(taken), nullptr, 0,
                        PA_SEEK_RELATIVE) < 0) {
      return;
    }
    bytes -= static_cast<size_t>(taken);
    // A short take ends the round. The room left over still counts in pa_stream_writable_size,
    // where DataArrived finds it.
    if (static_cast<size_t>(taken) < scratch_.size()) return;
  }
}

void AudioOutputPulse::DataArrived() {
  LoopLock lock(loop_);
  if (!StreamUsable()) return;
  const size_t room = pa_stream_writable_size(stream_);
  // The value -1 is libpulse's error result; as a size_t it would look like almost endless room.
  if (room != static_cast<size_t>(-1)) Fill(room);
}

void AudioOutputPulse::DrainDevice() {
  LoopLock lock(loop_);
  if (!StreamUsable()) return;
  const size_t room = pa_stream_writable_size(stream_);
  if (room != static_cast<size_t>(-1)) Fill(room);
  // Less than the start threshold after a flush would otherwise never start.
  Forget(pa_stream_trigger(stream_, nullptr, nullptr));
}

int64_t AudioOutputPulse::DeviceFrames() const {
  LoopLock lock(loop_);
  if (!StreamUsable()) return 0;
  pa_usec_t latency = 0;
  int negative = 0;
  const int known = pa_stream_get_latency(stream_, &latency, &negative);
  if (known < 0) {
    // No timing from the server yet (a new or flushed stream): take it as
    // holding all it was given, up to its buffer, so a position never runs
    // ahead of the sound.
    const int64_t buffer = int64_t{format_.rate} * kServerBufferMs / 1000;
    // At 44100 Hz the cap is 22050 frames: 3000 played frames give 3000, 60000 give 22050.
    return std::min(PlayedFrames(), buffer);
  }
  // latency holds only the magnitude, so a negative one must not be read as frames still waiting.
  if (negative) return 0;
  // Microseconds to frames: 200000 at 44100 Hz is 8820.
  return static_cast<int64_t>(latency * static_cast<uint64_t>(format_.rate) / 1000000);
}

void AudioOutputPulse::FlushDevice() {
  LoopLock lock(loop_);
  if (StreamUsable()) Forget(pa_stream_flush(stream_, nullptr, nullptr));
}

// Corking keeps what the server holds, so playback resumes where it stopped; FlushDevice is the
// call that discards it.
void AudioOutputPulse::PausedChanged(bool paused) {
  LoopLock lock(loop_);
  if (StreamUsable()) Forget(pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr));
}

void AudioOutputPulse::SetDeviceVolume(double left, double right) {
  pa_cvolume volume;
  pa_cvolume_init(&volume);
  volume.channels = static_cast<uint8_t>(format_.channels);
  // The linear factor is mapped to PulseAudio's cubic scale, so 0.5 becomes about 79% of the
  // normal volume. The clamp rules out amplification, and a mono stream takes the left value
  // alone.
  volume.values[0] = pa_sw_volume_from_linear(std::clamp(left, 0.0, 1.0));
  if (format_.channels == 2)
    volume.values[1] = pa_sw_volume_from_linear(std::clamp(right, 0.0, 1.0));
  LoopLock lock(loop_);
  if (!StreamUsable()) return;
  // The volume is set on the server's sink input, whose index exists only once the stream is
  // connected, hence the check above.
  Forget(pa_context_set_sink_input_volume(context_, pa_stream_get_index(stream_), &volume, nullptr,
                                          nullptr));
}
