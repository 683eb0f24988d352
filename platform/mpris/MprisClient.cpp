/*
 * Both public calls go through Call, which finds the session bus, opens a private connection to
 * it, registers, sends one method call and blocks until a reply, an error or kTimeoutMs. The
 * connection, the messages and the error are held by local owners, so each early return releases
 * what was opened so far. A failure comes back as text, with the reason libdbus gave appended when
 * there is one.
 */
#include "platform/mpris/MprisClient.h"

#include <dbus/dbus.h>

#include <memory>

#include "platform/mpris/MprisObject.h"
#include "platform/mpris/MprisService.h"

namespace {

// A private connection has to be closed before its last reference goes; libdbus treats dropping an
// open one as a programming error.
struct CloseConnection {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
struct UnrefMessage {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Connection = std::unique_ptr<DBusConnection, CloseConnection>;
using Message = std::unique_ptr<DBusMessage, UnrefMessage>;

// Owns a DBusError for one call and frees it whatever the outcome.
class Error {
 public:
  Error() { dbus_error_init(&error_); }
  ~Error() { dbus_error_free(&error_); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  DBusError* get() { return &error_; }
  // `text`, with the bus's own reason when it gave one.
  Failure Because(const std::string& text) const {
    if (!dbus_error_is_set(&error_)) return Fail(text);
    return Fail(text + ": " + error_.message);
  }

 private:
  DBusError error_;
};

}  // namespace

Status MprisClient::Raise(const std::string& busName) {
  return Call(busName, MprisObject::kRootInterface, "Raise", nullptr);
}

Status MprisClient::OpenUri(const std::string& busName, const std::string& uri) {
  return Call(busName, MprisObject::kPlayerInterface, "OpenUri", &uri);
}

Status MprisClient::Call(const std::string& busName, const char* interface, const char* member,
                         const std::string* argument) {
  // The same bus the service would serve on, never an auto-launched one.
  const std::string address = MprisService::SessionBusAddress();
  if (address.empty()) return Fail("no session bus");
  Error error;
  Connection connection(dbus_connection_open_private(address.c_str(), error.get()));
  if (!connection) return error.Because("cannot reach the session bus");
  // A bus that goes away during the call must not end the process; the loss shows up as a missing
  // reply instead.
  dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
  // Registering sends the bus its Hello, which it requires before it passes on other messages.
  if (!dbus_bus_register(connection.get(), error.get()))
    return error.Because("the session bus does not answer");
  Message call(
      dbus_message_new_method_call(busName.c_str(), MprisObject::kObjectPath, interface, member));
  // Stays null for Raise, which sends no arguments.
  const char* text = argument ? argument->c_str() : nullptr;
  if (!call ||
      (text && !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)))
    return Fail("out of memory for the call");
  // An error reply from the other program also gives null here and fills `error`, so a refusal, an
  // unknown name and a timeout share one path.
  Message reply(dbus_connection_send_with_reply_and_block(connection.get(), call.get(), kTimeoutMs,
                                                          error.get()));
  if (!reply) return error.Because("no answer from " + busName);
  return Ok();
}
