#include "player/engine/FeedbackThread.h"

#include <algorithm>

#include "platform/ThreadName.h"

namespace {
constexpr uint32_t kVersionShift = 8;
constexpr uint32_t kVersionMask = 0xFFFF;
constexpr int kMaxRate = 1000;
constexpr int kSampleDivisor = 256;  // 16-bit to signed 8-bit
constexpr int64_t kMicrosPerSecond = 1000000;
}  // namespace

FeedbackThread::FeedbackThread() {
  environmentOps_.getInteger = &FeedbackThread::GetInteger;
  thread_ = std::thread([this] {
    ThreadName::Set("tb-feedback");
    Run();
  });
}

FeedbackThread::~FeedbackThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    wake_.notify_all();
  }
  thread_.join();
}

bool FeedbackThread::IsAcceptable(const FeedbackModule& record) {
  return ((record.version >> kVersionShift) & kVersionMask) == kFeedbackModuleApiVersion &&
         record.probe && record.query && record.createInstance && record.destroyInstance &&
         record.event;
}

void FeedbackThread::Post(std::function<void()> command) {
  std::lock_guard lock(mutex_);
  commands_.push_back(std::move(command));
  wake_.notify_all();
}

void FeedbackThread::SetRate(int perSecond) {
  std::lock_guard lock(mutex_);
  rate_ = std::clamp(perSecond, 0, kMaxRate);
  lastMoment_.reset();
}

void FeedbackThread::RegisterModule(FeedbackModuleInitFunction init) {
  Post([this, init] {
    FeedbackModule record{};
    if (!init || init(&record) != 0 || !IsAcceptable(record)) return;
    DestroyInstance();
    module_ = record;
    if (started_) CreateInstance();
  });
}

void FeedbackThread::SetEnvironmentInteger(const std::string& name, intptr_t value) {
  Post([this, name, value] { environment_[name] = value; });
}

void FeedbackThread::SetHandlerName(const std::string& name) {
  Post([this, name] {
    name_ = name;
    if (!started_) return;
    DestroyInstance();
    CreateInstance();
  });
}

void FeedbackThread::Start() {
  Post([this] {
    if (started_) return;
    started_ = true;
    CreateInstance();
  });
}

void FeedbackThread::SetPaused(bool paused) {
  std::lock_guard lock(mutex_);
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    pausedAt_ = Clock::now();
  } else {
    const auto held = Clock::now() - pausedAt_;
    queue_.Shift(held);
    if (lastMoment_) *lastMoment_ += held;
  }
  wake_.notify_all();
}

void FeedbackThread::Clear() {
  std::lock_guard lock(mutex_);
  queue_.Clear();
  lastMoment_.reset();
  wake_.notify_all();
}

void FeedbackThread::Produce(const int16_t* frames, int count, int channels, int bufferedMs) {
  if (count <= 0 || (channels != 1 && channels != 2)) return;
  const auto now = Clock::now();
  const auto wallNow = std::chrono::system_clock::now();
  const auto latency = std::chrono::milliseconds(bufferedMs);
  const auto moment = now + latency;
  std::lock_guard lock(mutex_);
  if (rate_ == 0) return;
  const auto period = std::chrono::microseconds(kMicrosPerSecond / rate_);
  if (lastMoment_ && !(*lastMoment_ + period < moment)) return;
  lastMoment_ = moment;

  FeedbackSnapshot s;
  s.moment = moment;
  const int64_t wallMicros =
      std::chrono::duration_cast<std::chrono::microseconds>((wallNow + latency).time_since_epoch())
          .count();
  s.seconds = static_cast<int32_t>(wallMicros / kMicrosPerSecond);
  s.microseconds = static_cast<int32_t>(wallMicros % kMicrosPerSecond);
  s.sequence = ++sequence_;
  s.channels = static_cast<uint16_t>(channels);
  const int n = std::min(count, FeedbackSnapshot::kFrames);
  for (int c = 0; c < channels; ++c) {
    int8_t* block = s.samples.data() + c * FeedbackSnapshot::kFrames;
    for (int i = 0; i < n; ++i) {
      // Integer division rounds toward zero, as the handlers expect.
      block[i] = static_cast<int8_t>(frames[i * channels + c] / kSampleDivisor);
    }
  }
  // The thread sleeps until the oldest snapshot falls due; only a new oldest
  // one changes that.
  const auto due = queue_.NextDue();
  queue_.Push(s);
  produced_.fetch_add(1);
  if (!due || queue_.NextDue() != due) wake_.notify_all();
}

void FeedbackThread::CreateInstance() {
  if (!module_ || name_.empty() || instance_) return;
  if (module_->probe(name_.c_str()) != 0) return;
  XA_FeedbackHandlerInstance* made = nullptr;
  const int32_t rc =
      module_->createInstance(&made, name_.c_str(), &*module_, this, &environmentOps_);
  if (rc != 0 || !made) return;
  instance_ = made;
  if (module_->start) module_->start(instance_);
}

void FeedbackThread::DestroyInstance() {
  if (!instance_ || !module_) return;
  if (module_->stop) module_->stop(instance_);
  module_->destroyInstance(instance_);
  instance_ = nullptr;
}

int32_t FeedbackThread::GetInteger(FeedbackEnvironment* environment, const char* name,
                                   intptr_t* value) {
  auto* self = static_cast<FeedbackThread*>(environment);
  if (!self || !name || !value) return kFeedbackErrorNoSuchProperty;
  const auto it = self->environment_.find(name);
  if (it == self->environment_.end()) return kFeedbackErrorNoSuchProperty;
  *value = it->second;
  return 0;
}

void FeedbackThread::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (!commands_.empty()) {
      auto command = std::move(commands_.front());
      commands_.pop_front();
      lock.unlock();
      command();
      lock.lock();
      continue;
    }
    std::optional<Clock::time_point> due;
    if (!paused_) due = queue_.NextDue();
    if (!due) {
      wake_.wait(lock);
      continue;
    }
    const auto now = Clock::now();
    if (now < *due) {
      wake_.wait_until(lock, *due);
      continue;
    }
    auto snapshot = queue_.TakeDue(now);
    if (!snapshot || !instance_) continue;
    lock.unlock();
    FeedbackEvent event{};
    event.seconds = snapshot->seconds;
    event.microseconds = snapshot->microseconds;
    event.engineValue = snapshot->sequence;
    event.channels = snapshot->channels;
    event.samplesPerChannel = FeedbackSnapshot::kFrames;
    event.samples = snapshot->samples.data();
    module_->event(instance_, &event);
    delivered_.fetch_add(1);
    lock.lock();
  }
  lock.unlock();
  DestroyInstance();
}
