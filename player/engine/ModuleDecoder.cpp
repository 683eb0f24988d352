#include "player/engine/ModuleDecoder.h"

#include <dlfcn.h>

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
  if (!api || api->version != kDecoderModuleVersion) {
    ::dlclose(module);
    return Fail("the decoder module " + modulePath + " is not one of this version (" +
                std::to_string(kDecoderModuleVersion) + ")");
  }
  loaded.emplace(modulePath, api);
  return api;
}

Result<std::unique_ptr<ModuleDecoder>> ModuleDecoder::Open(const std::string& path,
                                                           const std::string& modulePath) {
  Result<const TbDecoderModuleApi*> api = Load(modulePath);
  if (!api) return Fail("cannot play " + path + ": it is not a plain WAV file, and " + api.error());
  char error[kErrorSize] = {};
  HandlePtr handle(api.value()->open(path.c_str(), error, sizeof error), Close{api.value()});
  if (!handle) return Fail(error[0] ? std::string(error) : "cannot open the input " + path);
  return std::unique_ptr<ModuleDecoder>(new ModuleDecoder(*api.value(), std::move(handle)));
}

ModuleDecoder::ModuleDecoder(const TbDecoderModuleApi& api, HandlePtr handle)
    : api_(api), handle_(std::move(handle)), format_(api.format(handle_.get())) {}

bool ModuleDecoder::SetOutputFormat(int rate, int channels) {
  const bool done = api_.setOutputFormat(handle_.get(), rate, channels) != 0;
  format_ = api_.format(handle_.get());
  return done;
}

int ModuleDecoder::Read(int16_t* out, int maxFrames) {
  return api_.read(handle_.get(), out, maxFrames);
}

bool ModuleDecoder::Seek(int64_t frame) {
  return api_.seek(handle_.get(), frame) != 0;
}

int64_t ModuleDecoder::position() const {
  return api_.position(handle_.get());
}

int64_t ModuleDecoder::totalFrames() const {
  return api_.totalFrames(handle_.get());
}
