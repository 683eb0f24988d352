#include "platform/audio/AudioOutputSdl.h"

#include <SDL.h>

#include <cstring>
#include <string>

namespace {
constexpr int kBufferMs = 90;
constexpr int kDeviceFrames = 2048;

// SDL keeps hint records from an audio start-up until SDL_Quit. When the
// audio output was SDL's only user, end SDL altogether, so nothing lingers;
// with windows up (the player) SDL stays as it is.
void QuitAudio() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// SDL's reason for the last failure, read before anything else can replace it.
Failure SdlFailure() {
  const char* why = SDL_GetError();
  return Fail(why && *why ? why : "SDL gives no reason");
}

}  // namespace

Result<std::unique_ptr<AudioOutputSdl>> AudioOutputSdl::Open(const AudioOutputFormat& wanted) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Failure why = SdlFailure();
    QuitAudio();
    return why;
  }
  SDL_AudioSpec want{};
  want.freq = wanted.rate > 0 ? wanted.rate : 44100;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(wanted.channels == 1 ? 1 : 2);
  want.samples = kDeviceFrames;
  want.callback = &AudioOutputSdl::Callback;
  // The object does not exist yet: the device starts paused, so the callback
  // does not run before userdata is set below.
  auto holder = std::make_unique<AudioOutputSdl*>(nullptr);
  want.userdata = holder.get();
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device == 0) {
    Failure why = SdlFailure();
    QuitAudio();
    return why;
  }
  if (have.channels != 1 && have.channels != 2) {
    SDL_CloseAudioDevice(device);
    QuitAudio();
    return Fail("the device offers " + std::to_string(have.channels) + " channels, not 1 or 2");
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  AudioOutputFormat format{have.freq, have.channels};
  std::unique_ptr<AudioOutputSdl> out(
      new AudioOutputSdl(format, have.samples, device, driver ? driver : ""));
  out->holder_ = std::move(holder);
  *out->holder_ = out.get();
  SDL_PauseAudioDevice(device, 0);
  return out;
}

AudioOutputSdl::AudioOutputSdl(const AudioOutputFormat& format, int deviceFrames, uint32_t device,
                               std::string driver)
    : AudioOutput(format, format.rate * kBufferMs / 1000, deviceFrames),
      device_(device),
      driver_(std::move(driver)),
      // The disk driver writes a file as fast as it is fed: waiting for data
      // there keeps gaps of silence out of the file.
      waitForData_(driver_ == "disk") {}

void AudioOutputSdl::ThreadEnding() {
  SDL_TLSCleanup();
}

AudioOutputSdl::~AudioOutputSdl() {
  Close();
  SDL_CloseAudioDevice(device_);
  QuitAudio();
}

void AudioOutputSdl::Callback(void* userdata, uint8_t* stream, int len) {
  AudioOutputSdl* self = *static_cast<AudioOutputSdl**>(userdata);
  if (!self) {
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  self->Pull(stream, len, self->waitForData_);
}

void AudioOutputSdl::PausedChanged(bool paused) {
  SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}
