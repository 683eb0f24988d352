/*
 * Builds audio inputs for tests and gives the tests ways to look at what came out. The signal
 * makers return interleaved 16-bit samples, the writers turn such samples into files, and the
 * readers, the trimmer and the level meter work on the result. FakeTarget and the fake feedback
 * module record calls arriving on other threads under a mutex and signal a condition variable, so
 * a test can wait for a condition instead of sleeping. The fake module's state is one process-wide
 * object, so a test resets it and sets its switches before registering the module's address.
 */
#include "tests/support/AudioFixtures.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>

#include "tests/support/TempFolder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace audiotest {

namespace {

// Writes the low byte first whatever the host's byte order, as WAV requires: 0x1234 becomes 34 12.
// Put32 builds on this by writing the low half first.
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, static_cast<uint16_t>(v & 0xFFFF));
  Put16(s, static_cast<uint16_t>(v >> 16));
}

// Upper bound for each wait below; when it runs out, the wait returns the condition's last value,
// normally false.
constexpr auto kWaitLimit = std::chrono::seconds(20);

}  // namespace

// Encodes the samples into a string first, because the header in front of them holds their size in
// bytes.
bool WriteWav(const std::string& path, WavCoding coding, int rate, int channels,
              const std::vector<double>& interleaved) {
  int bits = 16;
  uint16_t tag = 1;  // PCM
  switch (coding) {
    case WavCoding::U8:
      bits = 8;
      break;
    case WavCoding::S16:
      bits = 16;
      break;
    case WavCoding::S24:
      bits = 24;
      break;
    case WavCoding::S32:
      bits = 32;
      break;
    case WavCoding::F32:
      bits = 32;
      // Float samples need their own format tag; the integer layouts keep the tag set above.
      tag = 3;
      break;
  }
  std::string data;
  for (double v : interleaved) {
    // Out-of-range input saturates here, so 1.5 is written like 1.0.
    v = std::clamp(v, -1.0, 1.0);
    switch (coding) {
      case WavCoding::U8:
        // 8-bit WAV samples are unsigned with silence at 128: -1.0 gives 0, 0.0 gives 128, and 1.0
        // gives 256, which the clamp lowers to 255.
        data.push_back(static_cast<char>(std::clamp<long>(std::lround(v * 128.0) + 128, 0, 255)));
        break;
      case WavCoding::S16:
        // Scaling by 32768 makes -1.0 exact, but 1.0 lands one past the top and is clamped to
        // 32767. Without the clamp it would wrap to -32768.
        Put16(data,
              static_cast<uint16_t>(std::clamp<long>(std::lround(v * 32768.0), -32768, 32767)));
        break;
      case WavCoding::S24: {
        const long s = std::clamp<long>(std::lround(v * 8388608.0), -8388608, 8388607);
        // Emits the three low bytes, lowest first. The masks keep the two's complement pattern of
        // negative values, so -1 becomes FF FF FF.
        data.push_back(static_cast<char>(s & 0xFF));
        data.push_back(static_cast<char>((s >> 8) & 0xFF));
        data.push_back(static_cast<char>((s >> 16) & 0xFF));
        break;
      }
      case WavCoding::S32:
        // The clamp stays in double because 1.0 scales to 2147483648, which int32_t cannot hold;
        // converting it unclamped would be undefined.
        Put32(data, static_cast<uint32_t>(static_cast<int32_t>(std::clamp<double>(
                        std::round(v * 2147483648.0), -2147483648.0, 2147483647.0))));
        break;
      case WavCoding::F32: {
        const float f = static_cast<float>(v);
        uint32_t u;
        // Copies the bit pattern of the float, since a cast would convert its value instead.
        std::memcpy(&u, &f, 4);
        Put32(data, u);
        break;
      }
    }
  }
  std::string file = "RIFF";
  // The RIFF size counts all that follows this field: "WAVE" (4), the format chunk's header (8)
  // and body (16), the data chunk's header (8) and the samples. 100 bytes of samples give 136.
  Put32(file, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
  file += "WAVEfmt ";
  Put32(file, 16);
  Put16(file, tag);
  Put16(file, static_cast<uint16_t>(channels));
  Put32(file, static_cast<uint32_t>(rate));
  // Bytes per second: 44100 Hz, 2 channels and 16 bits give 176400. The next field is bytes per
  // frame, 4 in that case.
  Put32(file, static_cast<uint32_t>(rate * channels * bits / 8));
  Put16(file, static_cast<uint16_t>(channels * bits / 8));
  Put16(file, static_cast<uint16_t>(bits));
  file += "data";
  Put32(file, static_cast<uint32_t>(data.size()));
  file += data;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

bool WriteWav16(const std::string& path, int rate, int channels, const std::vector<int16_t>& s) {
  std::vector<double> v(s.size());
  // Divides by the same power of two that WriteWav multiplies by, so each value survives the round
  // trip: 32767 / 32768.0 scales back to 32767.
  for (size_t i = 0; i < s.size(); ++i) v[i] = s[i] / 32768.0;
  return WriteWav(path, WavCoding::S16, rate, channels, v);
}

// Runs FFmpeg's encoder and muxer by hand. After the first check, failures only clear `ok` and
// fall through to the shared cleanup, whose free calls accept null pointers.
bool WriteMp2(const std::string& path, int rate, int channels,
              const std::vector<int16_t>& samples) {
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "mp2", path.c_str()) < 0 || !oc) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
  AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVStream* st = avformat_new_stream(oc, nullptr);
  bool ok = enc && st;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (ok) {
    enc->sample_fmt = AV_SAMPLE_FMT_S16;
    enc->sample_rate = rate;
    enc->bit_rate = 192000;
    av_channel_layout_default(&enc->ch_layout, channels);
    // The order matters: the encoder must be open before its parameters are copied to the stream,
    // and the header needs both those parameters and an open file. The chain stops at the first
    // failure.
    ok = avcodec_open2(enc, codec, nullptr) >= 0 &&
         avcodec_parameters_from_context(st->codecpar, enc) >= 0 &&
         avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(oc, nullptr) >= 0;
  }
  // Takes packets until the encoder has none ready. Timestamps are converted from the encoder's
  // time base to the stream's, which is read here because writing the header may have changed it.
  auto drain = [&] {
    while (avcodec_receive_packet(enc, pkt) == 0) {
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(oc, pkt);
    }
  };
  if (ok) {
    const int frameSize = enc->frame_size;
    const size_t total = samples.size() / channels;
    // Steps through the input one encoder frame at a time. With a frame size of 1152, 3000 input
    // frames take three rounds, at 0, 1152 and 2304, the last filled up with 456 frames of
    // silence.
    for (size_t at = 0; at < total; at += frameSize) {
      // These fields are set again each round because av_frame_unref resets the frame.
      frame->nb_samples = frameSize;
      frame->format = AV_SAMPLE_FMT_S16;
      frame->sample_rate = rate;
      av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
      av_frame_get_buffer(frame, 0);
      auto* dst = reinterpret_cast<int16_t*>(frame->data[0]);
      for (int i = 0; i < frameSize * channels; ++i) {
        const size_t idx = at * channels + i;
        dst[i] = idx < samples.size() ? samples[idx] : 0;
      }
      // Timestamps count sample frames, not single samples, so they do not depend on the channel
      // count.
      frame->pts = static_cast<int64_t>(at);
      avcodec_send_frame(enc, frame);
      av_frame_unref(frame);
      drain();
    }
    // A null frame tells the encoder that input has ended, which releases packets it still holds.
    // They must be written before the trailer.
    avcodec_send_frame(enc, nullptr);
    drain();
    av_write_trailer(oc);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&enc);
  // `pb` is null if the file was never opened. It has to be closed while `oc`, which holds the
  // pointer, still exists.
  if (oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ok;
}

// The phase starts at zero, so the first frame is silent on each channel. There is no clamp:
// amplitude 1 peaks at 32767 and is the largest that fits.
std::vector<int16_t> Sine16(int rate, int channels, int frames, double hz, double amplitude,
                            double rightHz) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // Only channel 1 takes `rightHz`; further channels follow `hz`.
      const double f = (c == 1 && rightHz > 0) ? rightHz : hz;
      s[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(
          std::lround(amplitude * 32767.0 * std::sin(2 * std::numbers::pi * f * i / rate)));
    }
  }
  return s;
}

std::vector<int16_t> Signal16(int channels, int frames, uint32_t seed) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  uint32_t x = seed;
  for (auto& v : s) {
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same signal on every platform.
    x = x * 1664525u + 1013904223u;
    // Moves the upper 16 bits from 0 ... 65535 to -32768 ... 32767. Seed 1 gives 15496 - 32768 =
    // -17272 as its first sample.
    v = static_cast<int16_t>(static_cast<int32_t>(x >> 16) - 32768);
    // No sample is left at zero, so TrimSilence cannot cut into this signal.
    if (v == 0) v = 1;
  }
  return s;
}

// A file that cannot be opened gives an empty result, and an odd last byte is dropped. Samples are
// taken in the host's byte order.
std::vector<int16_t> ReadRaw16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// A frame counts as silent only if all its channels are zero, and silence between sounding frames
// stays. Wholly silent input gives an empty result. `channels` must not be zero.
std::vector<int16_t> TrimSilence(const std::vector<int16_t>& samples, int channels) {
  const size_t frames = samples.size() / channels;
  auto silent = [&](size_t f) {
    for (int c = 0; c < channels; ++c) {
      if (samples[f * channels + c] != 0) return false;
    }
    return true;
  };
  // The kept range is half-open. For the stereo frames (0,0) (0,5) (0,0), it ends as first = 1 and
  // last = 2, keeping one frame.
  size_t first = 0, last = frames;
  while (first < last && silent(first)) ++first;
  while (last > first && silent(last - 1)) --last;
  return std::vector<int16_t>(samples.begin() + static_cast<ptrdiff_t>(first * channels),
                              samples.begin() + static_cast<ptrdiff_t>(last * channels));
}

// Correlates the channel with a cosine and a sine at `hz`; combining both sums makes the result
// independent of the tone's phase.
double ToneLevelDb(const std::vector<int16_t>& interleaved, int channels, int channel, int rate,
                   double hz) {
  const size_t n = interleaved.size() / channels;
  double re = 0, im = 0, wsum = 0;
  for (size_t i = 0; i < n; ++i) {
    // A Hann window fades both ends, so a tone that does not fit a whole number of cycles spreads
    // less into other frequencies.
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
    const double x = interleaved[i * channels + channel] / 32768.0;
    const double ph = 2 * std::numbers::pi * hz * i / rate;
    re += w * x * std::cos(ph);
    im -= w * x * std::sin(ph);
    wsum += w;
  }
  // A sine of amplitude A yields about A * wsum / 2, hence the factor 2 and the division.
  // Amplitude 0.5 reads as about -6 dB.
  const double amp = 2 * std::sqrt(re * re + im * im) / wsum;
  // The floor keeps the logarithm off zero, so silence reads as -240 dB.
  return 20 * std::log10(std::max(amp, 1e-12));
}

std::string TempPath(const std::string& name) {
  static const TempFolder folder("audio");
  return folder / name;
}

// --- FakeTarget ----------------------------------------------------------------

void FakeTarget::Post(const EngineNotification& n) {
  std::lock_guard lock(mutex_);
  seen_.push_back(n);
  changed_.notify_all();
}

bool FakeTarget::WaitFor(const std::function<bool(const std::vector<EngineNotification>&)>& done) {
  std::unique_lock lock(mutex_);
  // `done` is checked before the first wait, so earlier notifications count. It runs with the
  // mutex held and must not call back into this target.
  return changed_.wait_for(lock, kWaitLimit, [&] { return done(seen_); });
}

// A matching notification from before the call satisfies this at once; call Take first to wait for
// a new one.
bool FakeTarget::WaitForState(int32_t state) {
  return WaitFor([state](const std::vector<EngineNotification>& list) {
    return std::any_of(list.begin(), list.end(), [state](const EngineNotification& n) {
      return n.kind == EngineNotificationKind::PlayerState && n.a == state;
    });
  });
}

// Empties the list as it returns it, so later waits see only what arrives afterwards. Snapshot
// leaves the list in place.
std::vector<EngineNotification> FakeTarget::Take() {
  std::lock_guard lock(mutex_);
  std::vector<EngineNotification> out;
  out.swap(seen_);
  return out;
}

std::vector<EngineNotification> FakeTarget::Snapshot() {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::string Describe(const EngineNotification& n) {
  switch (n.kind) {
    case EngineNotificationKind::Ready:
      return "Ready";
    case EngineNotificationKind::PlayerState:
      return "PlayerState " + std::to_string(n.a);
    case EngineNotificationKind::InputState:
      return "InputState " + std::to_string(n.a);
    case EngineNotificationKind::OutputState:
      return "OutputState " + std::to_string(n.a);
    case EngineNotificationKind::InputPosition:
      return "InputPosition " + std::to_string(n.a) + "/" + std::to_string(n.b);
    case EngineNotificationKind::OutputBalance:
      return "OutputBalance " + std::to_string(n.a);
    case EngineNotificationKind::OutputLevel:
      return "OutputLevel " + std::to_string(n.a);
    case EngineNotificationKind::Equalizer: {
      if (!n.hasTable) return "Equalizer none";
      std::ostringstream s;
      // The casts print the entries as numbers even if their type is a character type.
      s << "Equalizer " << int(n.table[0]) << "," << int(n.table[1]) << ".." << int(n.table[63]);
      return s.str();
    }
    case EngineNotificationKind::OutputError:
      return "OutputError";
  }
  return "?";
}

std::vector<std::string> Describe(const std::vector<EngineNotification>& list) {
  std::vector<std::string> out;
  for (const auto& n : list) out.push_back(Describe(n));
  return out;
}

std::vector<std::string> WithoutPositions(const std::vector<EngineNotification>& list) {
  std::vector<std::string> out;
  for (const auto& n : list) {
    if (n.kind != EngineNotificationKind::InputPosition) out.push_back(Describe(n));
  }
  return out;
}

// --- fake feedback module --------------------------------------------------------

namespace {

// The engine holds only the base pointer; the operations below cast it back to reach the name.
struct FakeHandler : XA_FeedbackHandlerInstance {
  std::string name;
};

const char* const kFakeNames[] = {"fake-a", "fake-b"};

// Locks the module's mutex itself, so callers must not hold it.
void Log(const std::string& line) {
  auto& m = FakeModule();
  std::lock_guard lock(m.mutex);
  m.log.push_back(line);
  m.changed.notify_all();
}

// Compares only as many characters as the fake name has, so a longer name starting with "fake-a"
// passes too. FakeCreate compares the whole name.
int32_t FakeProbe(const char* name) {
  for (const char* n : kFakeNames) {
    if (name && std::strncmp(name, n, std::strlen(n)) == 0) return 0;
  }
  return -1;
}

int32_t FakeQuery(FeedbackInfo* info, uint32_t) {
  if (info) info->index = 2;
  return 0;
}

// Asks the environment for the window before looking at the name. A failure there is logged as a
// refusal and its code is returned, with no handler made.
int32_t FakeCreate(XA_FeedbackHandlerInstance** out, const char* name, FeedbackModule*,
                   FeedbackEnvironment* env, const FeedbackEnvironmentOps* ops) {
  *out = nullptr;
  intptr_t window = 0;
  const int32_t rc = ops->getInteger(env, "CLIENT.FEEDBACK-WINDOW", &window);
  if (rc != 0) {
    Log(std::string("refuse ") + name + " (no window)");
    return rc;
  }
  if (std::strcmp(name, kFakeNames[0]) != 0 && std::strcmp(name, kFakeNames[1]) != 0) return -1;
  // The handler lives until FakeDestroy deletes it.
  auto* h = new FakeHandler();
  h->name = name;
  *out = h;
  Log("create " + h->name + " (window " + std::to_string(window) + ")");
  return 0;
}

int32_t FakeDestroy(XA_FeedbackHandlerInstance* instance) {
  auto* h = static_cast<FakeHandler*>(instance);
  // Logged before the delete, because the line needs the handler's name.
  Log("destroy " + h->name);
  delete h;
  return 0;
}

int32_t FakeStart(XA_FeedbackHandlerInstance* instance) {
  Log("start " + static_cast<FakeHandler*>(instance)->name);
  return 0;
}

int32_t FakeStop(XA_FeedbackHandlerInstance* instance) {
  Log("stop " + static_cast<FakeHandler*>(instance)->name);
  return 0;
}

int32_t FakeEventOp(XA_FeedbackHandlerInstance* instance, const FeedbackEvent* e) {
  auto& m = FakeModule();
  FakeEvent fe;
  fe.deliveredAt = std::chrono::system_clock::now();
  fe.handler = static_cast<FakeHandler*>(instance)->name;
  fe.channels = e->channels;
  fe.samplesPerChannel = e->samplesPerChannel;
  // Copies the samples so that the record does not depend on the caller's buffer after the call. 2
  // channels of 512 samples make 1024 values.
  fe.samples.assign(e->samples, e->samples + e->channels * e->samplesPerChannel);
  // Joins the event's two time fields into one time point: 5 seconds and 250000 microseconds
  // become 5.25 s after the clock's epoch.
  fe.moment = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(e->seconds) + std::chrono::microseconds(e->microseconds)));
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(m.mutex);
    m.events.push_back(std::move(fe));
    // The delay is read under the lock but slept after releasing it, so a test can already see the
    // event while this call is still stalling its caller.
    delay = m.eventDelay;
    m.changed.notify_all();
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  return 0;
}

}  // namespace

FakeModuleState& FakeModule() {
  static FakeModuleState state;
  return state;
}

void ResetFakeModule() {
  auto& m = FakeModule();
  std::lock_guard lock(m.mutex);
  m.log.clear();
  m.events.clear();
  m.eventDelay = std::chrono::milliseconds(0);
  m.breakVersion = false;
  m.dropEventOperation = false;
}

// Reads the switches at registration time, so changing `breakVersion` or `dropEventOperation`
// later does not affect a record already filled in.
int32_t FakeModuleInit(FeedbackModule* record) {
  auto& m = FakeModule();
  std::lock_guard lock(m.mutex);
  record->version = m.breakVersion ? 0x00030900 : 0x00030800;
  record->probe = FakeProbe;
  record->query = FakeQuery;
  record->createInstance = FakeCreate;
  record->destroyInstance = FakeDestroy;
  record->start = FakeStart;
  record->stop = FakeStop;
  record->command = nullptr;
  record->event = m.dropEventOperation ? nullptr : FakeEventOp;
  return 0;
}

std::string FakeModuleAddress() {
  char text[64];
  std::snprintf(text, sizeof text, "function@%lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&FakeModuleInit)));
  return text;
}

// `done` runs with the module's mutex held, so it should read the state it is given and not call
// ResetFakeModule.
bool WaitForFake(const std::function<bool(const FakeModuleState&)>& done) {
  auto& m = FakeModule();
  std::unique_lock lock(m.mutex);
  return m.changed.wait_for(lock, kWaitLimit, [&] { return done(m); });
}

namespace {

// Kept apart from FakeModuleState so that ResetFakeModule cannot disturb the count.
struct CatchUpCalls {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t count = 0;
};
CatchUpCalls& CatchUps() {
  static CatchUpCalls calls;
  return calls;
}
int32_t CatchUpInit(FeedbackModule*) {
  auto& c = CatchUps();
  {
    std::lock_guard lock(c.mutex);
    ++c.count;
  }
  c.changed.notify_all();
  return -1;
}

}  // namespace

bool CatchUpWithFeedback(const std::function<void(const char* address)>& registerModule) {
  auto& c = CatchUps();
  uint64_t before;
  {
    std::lock_guard lock(c.mutex);
    // The count is read before registering; otherwise a fast feedback thread could raise it first
    // and the wait would miss that call. If it was 3, the wait ends at 4.
    before = c.count;
  }
  char address[64];
  std::snprintf(address, sizeof address, "function@%lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&CatchUpInit)));
  registerModule(address);
  std::unique_lock lock(c.mutex);
  return c.changed.wait_for(lock, kWaitLimit, [&] { return c.count > before; });
}

// --- DiskAudio --------------------------------------------------------------------

DiskAudio::DiskAudio(const std::string& file, bool unthrottled) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  // Copied at once, because the setenv calls that follow may invalidate the pointer from getenv.
  oldDriver_ = old ? old : "";
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  // "0" removes the disk driver's pause between writes; with the variable unset, SDL uses its own
  // default.
  if (unthrottled) {
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
  } else {
    ::unsetenv("SDL_DISKAUDIODELAY");
  }
}

// The environment belongs to the whole process, so the object must outlive the opening of the SDL
// device, and two of them should not overlap.
DiskAudio::~DiskAudio() {
  if (oldDriver_.empty()) {
    ::unsetenv("SDL_AUDIODRIVER");
  } else {
    ::setenv("SDL_AUDIODRIVER", oldDriver_.c_str(), 1);
  }
  ::unsetenv("SDL_DISKAUDIOFILE");
  ::unsetenv("SDL_DISKAUDIODELAY");
}

}  // namespace audiotest
