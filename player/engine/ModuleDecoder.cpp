#include "player/engine/ModuleDecoder.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/ProgramFolder.h"

namespace {

constexpr size_t kErrorSize = 512;

std::string LoaderError() {
  const char* why = ::dlerror();
  return why ? why : "unknown reason";
}

}  // namespace

std::string ModuleDecoder::DefaultPath() {
  if (const char* chosen = std::getenv("TUNEBOX_DECODER_MODULE"); chosen && *chosen) return chosen;
  return ProgramFolder::Join(kDecoderModuleFile);
}

Result<const TbDecoderModuleApi*> ModuleDecoder::Load(const std::string& modulePath) {
  // Loaded modules stay for good; a failed load is tried again next time (the
  // module may have been installed meanwhile).
  static std::mutex mutex;
  static std::map<std::string, const TbDecoderModuleApi*> loaded;
  std::lock_guard lock(mutex);
  if (auto found = loaded.find(modulePath); found != loaded.end()) return found->second;
  void* module = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return Fail("the decoder module cannot be loaded (" + LoaderError() + ")");
  const auto entry = reinterpret_cast<TbDecoderModuleEntry>(::dlsym(module, kDecoderModuleEntry));
  const TbDecoderModuleApi* api = entry ? entry(kDecoderModuleVersion) : nullptr;
  if (!api || api->version != kDecoderModuleVersion || !Complete(*api)) {
    ::dlclose(module);
    return Fail("the decoder module " + modulePath + " is not one of this version (" +
                std::to_string(kDecoderModuleVersion) + ")");
  }
  loaded.emplace(modulePath, api);
  return api;
}

bool ModuleDecoder::Complete(const TbDecoderModuleApi& api) {
  return api.size >= sizeof(TbDecoderModuleApi) && api.open && api.close && api.format &&
         api.setOutputFormat && api.read && api.seek && api.position && api.totalFrames;
}

bool ModuleDecoder::Playable(const TbDecoderFormat& f) {
  const auto rateOk = [](int32_t rate) { return rate > 0 && rate <= kMaxRate; };
  return rateOk(f.sourceRate) && rateOk(f.outputRate) && f.sourceChannels > 0 &&
         (f.outputChannels == 1 || f.outputChannels == 2);
}

Result<std::unique_ptr<ModuleDecoder>> ModuleDecoder::Open(const std::string& path,
                                                           const std::string& modulePath) {
  Result<const TbDecoderModuleApi*> api = Load(modulePath);
  if (!api) return Fail("cannot play " + path + ": it is not a plain WAV file, and " + api.error());
  char error[kErrorSize] = {};
  HandlePtr handle(api.value()->open(path.c_str(), error, sizeof error), Close{api.value()});
  error[sizeof error - 1] = '\0';  // a module that filled it all left no end
  if (!handle) return Fail(error[0] ? std::string(error) : "cannot open the input " + path);
  const TbDecoderFormat format = api.value()->format(handle.get());
  if (!Playable(format)) {
    return Fail("the decoder module gives no playable sound for " + path + " (" +
                std::to_string(format.sourceRate) + " Hz, " +
                std::to_string(format.sourceChannels) + " channels)");
  }
  return std::unique_ptr<ModuleDecoder>(new ModuleDecoder(*api.value(), std::move(handle), format));
}

ModuleDecoder::ModuleDecoder(const TbDecoderModuleApi& api, HandlePtr handle,
                             const TbDecoderFormat& format)
    : api_(api), handle_(std::move(handle)), format_(format) {}

bool ModuleDecoder::SetOutputFormat(int rate, int channels) {
  const bool done = api_.setOutputFormat(handle_.get(), rate, channels) != 0;
  const TbDecoderFormat now = api_.format(handle_.get());
  // A format the engine cannot play is not taken; the song ends there, as a
  // read would write frames of a size the engine's buffers were not made for.
  if (!Playable(now)) {
    broken_ = true;
    return false;
  }
  format_ = now;
  return done && now.outputRate == rate && now.outputChannels == channels;
}

int ModuleDecoder::Read(int16_t* out, int maxFrames) {
  if (broken_ || maxFrames <= 0) return 0;
  const int32_t got = api_.read(handle_.get(), out, maxFrames);
  return std::clamp<int32_t>(got, 0, maxFrames);  // a negative count ends the song
}

bool ModuleDecoder::Seek(int64_t frame) {
  return api_.seek(handle_.get(), frame) != 0;
}

int64_t ModuleDecoder::position() const {
  const int64_t at = std::max<int64_t>(api_.position(handle_.get()), 0);
  const int64_t total = totalFrames();
  return total > 0 ? std::min(at, total) : at;
}

int64_t ModuleDecoder::totalFrames() const {
  return std::max<int64_t>(api_.totalFrames(handle_.get()), 0);
}
