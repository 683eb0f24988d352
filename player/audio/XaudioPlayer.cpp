/*
 * Requests and notifications take separate paths. A request is noted in the log, if one is
 * installed, and then handed to the engine object. A notification enters through Relay::Post on
 * the posting thread, travels as a window message whose number encodes its kind, and is unpacked
 * by Dispatch into a virtual On... call when the window receives it. Equalizer answers leave their
 * table in the relay's queue, because the message carries only two numbers. Construction needs the
 * relay and window before the engine, and tear-down takes the engine first.
 */
#include "player/audio/XaudioPlayer.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>

#include "platform/window/MessageBox.h"

namespace {
// A position notification waits at most this long for the loop (a 30 ms tick and some).
constexpr int kPositionMayWaitMs = 40;

std::mutex hookMutex;
// Callers hold hookMutex while they use the returned reference. The function-local static is built
// on first use, so a hook can be set at any point of static initialization.
XaudioPlayer::MessageBoxHook& Hook() {
  static XaudioPlayer::MessageBoxHook hook;
  return hook;
}

void ShowError(const char* text, const char* title) {
  XaudioPlayer::MessageBoxHook hook;
  {
    std::lock_guard lock(hookMutex);
    // Copied so that the hook runs without the lock; a hook that calls SetMessageBoxHook itself
    // would otherwise deadlock.
    hook = Hook();
  }
  if (hook) {
    hook(text, title);
    return;
  }
  // Also on stderr: a box nobody sees (no display) still leaves a trace.
  std::fprintf(stderr, "%s: %s\n", title, text);
  MessageBox(nullptr, text, title, kMbIconError | kMbTopmost | kMbSetForeground);
}

std::atomic<EngineRequestLog*> requestLog{nullptr};

// Notes a request with its values while a log is installed.
void Note(const char* name, std::string args = "", std::optional<EqualizerTable> table = {}) {
  // Loaded once, so a SetRequestLog(nullptr) between the test and the use cannot turn the pointer
  // null here. The log must outlive any request still being noted.
  if (EngineRequestLog* log = requestLog.load())
    log->Record(EngineRequestLog::Entry{name, std::move(args), table});
}

std::string TextOrNull(const char* text) {
  return text ? std::string(text) : std::string("null");
}

std::string Values(std::initializer_list<long long> values) {
  std::string s;
  // The separator is left out only while the string is empty: 120 and 400 give "120, 400".
  for (long long v : values) s += (s.empty() ? "" : ", ") + std::to_string(v);
  return s;
}

MessageId MessageFor(EngineNotificationKind kind) {
  // Dispatch subtracts the same base to get the kind back, so the two must change together.
  return kMsgEngineNotifyFirst + static_cast<MessageId>(kind);
}

}  // namespace

void XaudioPlayer::SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard lock(hookMutex);
  Hook() = std::move(hook);
}

void XaudioPlayer::SetRequestLog(EngineRequestLog* log) {
  requestLog.store(log);
}

void XaudioPlayer::OpenInput(const char* path) {
  Note("OpenInput", TextOrNull(path));
  player->OpenInput(path);
}

void XaudioPlayer::Play() {
  Note("Play");
  player->Play();
}

void XaudioPlayer::Pause() {
  Note("Pause");
  player->Pause();
}

void XaudioPlayer::Stop() {
  Note("Stop");
  player->Stop();
}

void XaudioPlayer::Seek(int32_t offset, int32_t range) {
  Note("Seek", Values({offset, range}));
  player->Seek(offset, range);
}

void XaudioPlayer::CloseInput() {
  Note("CloseInput");
  player->CloseInput();
}

void XaudioPlayer::SetPlayerMode(uint32_t flags) {
  Note("SetPlayerMode", Values({flags}));
  player->SetPlayerMode(flags);
}

void XaudioPlayer::SetOutputVolume(int32_t balance, int32_t level, int32_t master) {
  Note("SetOutputVolume", Values({balance, level, master}));
  player->SetOutputVolume(balance, level, master);
}

void XaudioPlayer::RequestOutputVolume() {
  Note("RequestOutputVolume");
  player->RequestOutputVolume();
}

void XaudioPlayer::SetEqualizer(const int8_t* table) {
  std::optional<EqualizerTable> copy;
  if (table) {
    copy.emplace();
    // Reads kEqualizerTableSize gains whatever the caller passed, so a shorter table must not get
    // here. The log keeps this copy, not the caller's pointer.
    std::copy(table, table + kEqualizerTableSize, copy->begin());
  }
  Note("SetEqualizer", table ? "table" : "null", copy);
  player->SetEqualizer(table);
}

void XaudioPlayer::RequestEqualizer() {
  Note("RequestEqualizer");
  player->RequestEqualizer();
}

void XaudioPlayer::SetFeedbackRate(int32_t perSecond) {
  Note("SetFeedbackRate", Values({perSecond}));
  player->SetFeedbackRate(perSecond);
}

void XaudioPlayer::RegisterFeedbackModule(const char* text) {
  Note("RegisterFeedbackModule", TextOrNull(text));
  player->RegisterFeedbackModule(text);
}

void XaudioPlayer::SetFeedbackEnvironmentInteger(const char* name, intptr_t value) {
  Note("SetFeedbackEnvironmentInteger", TextOrNull(name) + ", " + std::to_string(value));
  player->SetFeedbackEnvironmentInteger(name, value);
}

void XaudioPlayer::SetFeedbackHandlerName(const char* name) {
  Note("SetFeedbackHandlerName", TextOrNull(name));
  player->SetFeedbackHandlerName(name);
}

void XaudioPlayer::StartFeedback() {
  Note("StartFeedback");
  player->StartFeedback();
}

XaudioPlayer::XaudioPlayer(void* inst, AudioEngineOptions options) : instance(inst) {
  Construct(options, kExpectedVersion);
}

XaudioPlayer::XaudioPlayer(void* inst, AudioEngineOptions options, uint32_t expectedVersion)
    : instance(inst) {
  Construct(options, expectedVersion);
}

void XaudioPlayer::Construct(AudioEngineOptions options, uint32_t expectedVersion) {
  try {
    char name[32];
    // The thread id makes the name differ between threads: id 4660 gives "XaWrW00001234".
    std::snprintf(name, sizeof name, "XaWrW%08x", static_cast<unsigned>(::syscall(SYS_gettid)));
    className = name;
    relay_ = std::make_unique<Relay>();
    hidden_ = HiddenWindow::Create([this](const Message& m) -> LResult {
      if (IsEngineNotification(m.id)) Dispatch(m);
      return 0;
    });
    window = hidden_.handle();
    // Must be set before the engine starts, since Post reads it without a check and engine threads
    // may post at once.
    relay_->window = window;
    // Called here, not virtually: a derived class is not built yet.
    XaudioPlayer::StartEngine(options, expectedVersion);
  } catch (const std::bad_alloc&) {
    // The destructor does not run when a constructor throws, so its engine-then-window order is
    // repeated here. Running out of memory leaves as an XaudioException, while the handler below
    // passes other exceptions on unchanged.
    player.reset();
    hidden_.Destroy();
    throw XaudioException(XaudioException::kOutOfMemory);
  } catch (...) {
    player.reset();
    hidden_.Destroy();
    throw;
  }
}

void XaudioPlayer::StartEngine(AudioEngineOptions options, uint32_t expectedVersion) {
  auto made = AudioEngine::Create(*relay_, options);
  // Any failure to create the engine is reported with this one code; the reason in the result is
  // not passed on.
  if (!made) throw XaudioException(XaudioException::kOutOfMemory);
  auto engine = made.take();
  if (engine->interfaceVersion() != expectedVersion) {
    // The engine goes before the box appears, so it does not keep running while the user reads the
    // message.
    engine.reset();
    ShowError(kVersionMismatchText, kErrorTitle);
    throw XaudioException(XaudioException::kVersionMismatch);
  }
  player = std::move(engine);
}

XaudioPlayer::~XaudioPlayer() {
  // The engine first: it stops playback and joins its threads, so nothing
  // posts to the window once it is gone.
  player.reset();
  hidden_.Destroy();
}

void XaudioPlayer::Relay::Post(const EngineNotification& n) {
  std::lock_guard lock(mutex_);
  if (n.kind == EngineNotificationKind::Equalizer) {
    // Queued before the message is posted, so the table is there when Dispatch asks for it. The
    // lock covers both steps: tables and messages keep the same order, and after a failed post
    // pop_back removes this table, not another thread's.
    tables_.push_back(n);
    if (!PostMessage(window, MessageFor(n.kind), 0, 0)) tables_.pop_back();
    return;
  }
  // Going through uint32_t avoids sign extension: -1 travels as 0xFFFFFFFF, and Dispatch casts it
  // back to -1.
  const auto a = static_cast<WParam>(static_cast<uint32_t>(n.a));
  const auto b = static_cast<LParam>(n.b);
  if (n.kind == EngineNotificationKind::InputPosition) {
    // The position moves several times a second while playing; its slider can
    // follow on the animation's next tick instead of waking the loop each time.
    PostMessageWithin(kPositionMayWaitMs, window, MessageFor(n.kind), a, b);
    return;
  }
  PostMessage(window, MessageFor(n.kind), a, b);
}

bool XaudioPlayer::Relay::TakeTable(EngineNotification& n) {
  std::lock_guard lock(mutex_);
  // On false n is left untouched, and Dispatch then makes no OnEqualizer call, which would wrongly
  // say that the equalizer is off.
  if (tables_.empty()) return false;
  n = tables_.front();
  tables_.pop_front();
  return true;
}

void XaudioPlayer::Dispatch(const Message& m) {
  const auto kind = static_cast<EngineNotificationKind>(m.id - kMsgEngineNotifyFirst);
  const auto a = static_cast<int32_t>(static_cast<uint32_t>(m.wParam));
  const auto b = static_cast<int32_t>(m.lParam);
  switch (kind) {
    case EngineNotificationKind::Ready:
      OnReady();
      break;
    case EngineNotificationKind::PlayerState:
      OnPlayerState(a);
      break;
    case EngineNotificationKind::InputState:
      OnInputState(a);
      break;
    case EngineNotificationKind::OutputState:
      OnOutputState(a);
      break;
    case EngineNotificationKind::InputPosition:
      OnInputPosition(a, b);
      break;
    case EngineNotificationKind::OutputBalance:
      OnOutputBalance(a);
      break;
    case EngineNotificationKind::OutputLevel:
      OnOutputLevel(a);
      break;
    case EngineNotificationKind::Equalizer: {
      EngineNotification n;
      if (!relay_->TakeTable(n)) break;
      // The pointer refers to the local n, so an override that needs the gains after it returns
      // must copy them.
      OnEqualizer(n.hasTable ? n.table.data() : nullptr);
      break;
    }
    case EngineNotificationKind::OutputError:
      OnOutputError();
      break;
    default:
      break;
  }
}

void XaudioPlayer::OnOutputError() {
  if (outputErrorShown_) return;
  // Set before the box opens, so that a further error delivered while it is showing returns at the
  // test above instead of opening a second one.
  outputErrorShown_ = true;
  ShowError(kOutputLostText, kErrorTitle);
}
