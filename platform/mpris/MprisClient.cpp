#include "platform/mpris/MprisClient.h"

#include <dbus/dbus.h>

#include "platform/mpris/MprisObject.h"
#include "platform/mpris/MprisService.h"

namespace {

bool Failed(std::string* why, const std::string& text, DBusError* error = nullptr) {
  if (why) {
    *why = text;
    if (error && dbus_error_is_set(error)) *why += std::string(": ") + error->message;
  }
  if (error) dbus_error_free(error);
  return false;
}

}  // namespace

bool MprisClient::Raise(const std::string& busName, std::string* why) {
  return Call(busName, MprisObject::kRootInterface, "Raise", nullptr, why);
}

bool MprisClient::OpenUri(const std::string& busName, const std::string& uri, std::string* why) {
  return Call(busName, MprisObject::kPlayerInterface, "OpenUri", &uri, why);
}

bool MprisClient::Call(const std::string& busName, const char* interface, const char* member,
                       const std::string* argument, std::string* why) {
  // The same bus the service would serve on, never an auto-launched one.
  const std::string address = MprisService::SessionBusAddress();
  if (address.empty()) return Failed(why, "no session bus");
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  if (!connection) return Failed(why, "cannot reach the session bus", &error);
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  bool answered = false;
  if (!dbus_bus_register(connection, &error)) {
    Failed(why, "the session bus does not answer", &error);
  } else if (DBusMessage* call = dbus_message_new_method_call(
                 busName.c_str(), MprisObject::kObjectPath, interface, member)) {
    const char* text = argument ? argument->c_str() : nullptr;
    if (!text || dbus_message_append_args(call, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
      DBusMessage* reply =
          dbus_connection_send_with_reply_and_block(connection, call, kTimeoutMs, &error);
      if (reply) {
        answered = true;
        dbus_message_unref(reply);
      } else {
        Failed(why, std::string("no answer from ") + busName, &error);
      }
    }
    dbus_message_unref(call);
  }
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
  return answered;
}
