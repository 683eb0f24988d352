#include "platform/mpris/MprisService.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/ThreadName.h"
#include "platform/mpris/MprisObject.h"

namespace {

// Uses the error up: its message is copied before the free releases it. An error that was never
// set leaves just the fixed text.
std::string Describe(const char* what, DBusError& error) {
  std::string text = what;
  if (dbus_error_is_set(&error)) text += std::string(": ") + error.message;
  dbus_error_free(&error);
  return text;
}

}  // namespace

// A private connection: SDL talks to the session bus on the user-interface
// thread through libdbus's shared one, and the two must not meet.
struct MprisService::Connection {
  explicit Connection(DBusConnection* c) : raw(c) {}
  // libdbus wants a private connection closed before its last reference is dropped, so this order
  // matters.
  ~Connection() {
    dbus_connection_close(raw);
    dbus_connection_unref(raw);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  DBusConnection* raw;
};

MprisService::MprisService(std::string playerName, MprisPlayerInfo player,
                           std::function<void()> notify)
    : busName_(kNamePrefix + playerName),
      player_(std::move(player)),
      notify_(std::move(notify)),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  dbus_threads_init_default();
  thread_ = std::thread([this] {
    ThreadName::Set("tb-mpris");
    Run();
  });
}

MprisService::~MprisService() {
  // The flag is set before the wake; the other way round the thread could wake, find it still
  // false and return to a poll that has no timeout.
  stop_.store(true);
  Wake();
  thread_.join();
}

std::string MprisService::SessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st;
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  // Address values reserve some characters, so the path is escaped. A runtime directory of
  // /run/user/1000 gives unix:path=/run/user/1000/bus.
  char* escaped = dbus_address_escape_value(socket.c_str());
  if (!escaped) return {};
  std::string result = std::string("unix:path=") + escaped;
  dbus_free(escaped);
  return result;
}

void MprisService::Publish(const MprisState& state) {
  bool signalled = true;
  {
    std::lock_guard lock(mutex_);
    if (published_) {
      MprisState moved = *published_;
      moved.positionUs = state.positionUs;
      signalled = !(moved == state);
    }
    published_ = state;
    pending_ = state;
  }
  if (!signalled) return;
  wakeups_.fetch_add(1);
  Wake();
}

std::vector<MprisCommand> MprisService::TakeCommands() {
  std::lock_guard lock(mutex_);
  return commands_.TakeAll();
}

std::string MprisService::problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

std::optional<MprisState> MprisService::TakePending() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, std::nullopt);
}

void MprisService::Queue(MprisCommand command) {
  {
    std::lock_guard lock(mutex_);
    commands_.Push(std::move(command));
  }
  notify_();
}

void MprisService::Finish(Phase phase, const std::string& problem) {
  {
    std::lock_guard lock(mutex_);
    // Written before the phase, so a thread that sees kAbsent or kGone finds the reason already in
    // place.
    problem_ = problem;
  }
  phase_.store(phase);
  notify_();
}

void MprisService::Wake() {
  const uint64_t one = 1;
  if (wake_.valid()) (void)!write(wake_.get(), &one, sizeof one);
}

void MprisService::Run() {
  const std::string address = SessionBusAddress();
  if (address.empty()) return Finish(Phase::kAbsent, "no session bus");
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* raw = dbus_connection_open_private(address.c_str(), &error);
  if (!raw) return Finish(Phase::kAbsent, Describe("cannot reach the session bus", error));
  Connection connection(raw);
  // By default libdbus ends the process when its bus goes; the player goes on.
  dbus_connection_set_exit_on_disconnect(raw, FALSE);
  if (!dbus_bus_register(raw, &error))
    return Finish(Phase::kAbsent, Describe("the session bus does not answer", error));
  Serve(connection);
}

void MprisService::Serve(Connection& connection) {
  DBusConnection* raw = connection.raw;
  MprisObject object(raw, player_, [this](MprisCommand c) { Queue(std::move(c)); });
  if (!object.Register()) return Finish(Phase::kAbsent, "the player's object path is taken");
  if (std::optional<MprisState> first = TakePending()) object.Update(*first);
  // The object answers before the name appears, so a client that sees the
  // name come can call at once.
  DBusError error;
  dbus_error_init(&error);
  const int owner =
      dbus_bus_request_name(raw, busName_.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
  if (owner != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
    return Finish(Phase::kAbsent, Describe(("the name " + busName_ + " is taken").c_str(), error));
  phase_.store(Phase::kServing);
  notify_();
  int socket = -1;
  dbus_connection_get_socket(raw, &socket);
  // One read at the top of each turn, and everything it brought dispatched
  // before the wait: a message libdbus holds would not wake the poll.
  while (!stop_.load()) {
    dbus_connection_read_write(raw, 0);
    // The newest state first: a call answers with it even when its publish
    // woke nobody (a position that moved).
    if (std::optional<MprisState> state = TakePending()) object.Update(*state);
    while (dbus_connection_dispatch(raw) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    if (!dbus_connection_get_is_connected(raw))
      return Finish(Phase::kGone, "the session bus went away");
    // Replies and signals just queued go out on the next turn's write.
    const short busEvents = POLLIN | (dbus_connection_has_messages_to_send(raw) ? POLLOUT : 0);
    pollfd fds[2] = {{socket, busEvents, 0}, {wake_.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR)
      return Finish(Phase::kGone, "cannot wait for the session bus");
    uint64_t count = 0;
    if (fds[1].revents & POLLIN) (void)!read(wake_.get(), &count, sizeof count);
  }
}
