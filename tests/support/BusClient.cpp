#include "tests/support/BusClient.h"

#include <cstdlib>

namespace {

constexpr int kCallTimeoutMs = 20000;  // a bound for a broken service, not an expectation

void Append(DBusMessageIter* it, const char* s) {
  dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
}

}  // namespace

BusValue ReadValue(DBusMessageIter* it) {
  BusValue v;
  v.type = dbus_message_iter_get_arg_type(it);
  switch (v.type) {
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH:
    case DBUS_TYPE_SIGNATURE: {
      const char* s = nullptr;
      dbus_message_iter_get_basic(it, &s);
      v.s = s;
      break;
    }
    case DBUS_TYPE_BOOLEAN: {
      dbus_bool_t b = FALSE;
      dbus_message_iter_get_basic(it, &b);
      v.b = b;
      break;
    }
    case DBUS_TYPE_DOUBLE:
      dbus_message_iter_get_basic(it, &v.d);
      break;
    case DBUS_TYPE_INT64: {
      dbus_int64_t i = 0;
      dbus_message_iter_get_basic(it, &i);
      v.i = i;
      break;
    }
    case DBUS_TYPE_INT32:
    case DBUS_TYPE_UINT32: {
      dbus_uint32_t i = 0;
      dbus_message_iter_get_basic(it, &i);
      v.i = v.type == DBUS_TYPE_INT32 ? static_cast<int32_t>(i) : i;
      break;
    }
    case DBUS_TYPE_VARIANT: {
      DBusMessageIter inner;
      dbus_message_iter_recurse(it, &inner);
      return ReadValue(&inner);
    }
    case DBUS_TYPE_ARRAY: {
      DBusMessageIter inner;
      dbus_message_iter_recurse(it, &inner);
      for (; dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID;
           dbus_message_iter_next(&inner)) {
        if (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_DICT_ENTRY) {
          DBusMessageIter entry;
          dbus_message_iter_recurse(&inner, &entry);
          const BusValue key = ReadValue(&entry);
          dbus_message_iter_next(&entry);
          v.fields[key.s] = ReadValue(&entry);
        } else {
          v.items.push_back(ReadValue(&inner));
        }
      }
      break;
    }
    default:
      break;
  }
  return v;
}

BusClient::BusClient(const std::string& address) {
  const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string where = address.empty() ? (env ? env : "") : address;
  if (where.empty()) return;
  DBusError error;
  dbus_error_init(&error);
  connection_ = dbus_connection_open_private(where.c_str(), &error);
  if (connection_ && !dbus_bus_register(connection_, &error)) {
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    connection_ = nullptr;
  }
  if (connection_) dbus_connection_set_exit_on_disconnect(connection_, FALSE);
  dbus_error_free(&error);
}

BusClient::~BusClient() {
  if (!connection_) return;
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
}

BusClient::Reply BusClient::Call(const std::string& interface, const std::string& member,
                                 const Arguments& args, const std::string& destination,
                                 const std::string& path) {
  Reply result;
  if (!connection_) {
    result.error = "no connection";
    return result;
  }
  DBusMessage* call =
      dbus_message_new_method_call(destination.c_str(), path.c_str(),
                                   interface.empty() ? nullptr : interface.c_str(), member.c_str());
  if (args) {
    DBusMessageIter it;
    dbus_message_iter_init_append(call, &it);
    args(&it);
  }
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply =
      dbus_connection_send_with_reply_and_block(connection_, call, kCallTimeoutMs, &error);
  dbus_message_unref(call);
  if (!reply) {
    result.error = error.name ? error.name : "no reply";
    dbus_error_free(&error);
    return result;
  }
  DBusMessageIter it;
  if (dbus_message_iter_init(reply, &it))
    for (; dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_INVALID; dbus_message_iter_next(&it))
      result.values.push_back(ReadValue(&it));
  dbus_message_unref(reply);
  return result;
}

std::optional<BusValue> BusClient::Get(const std::string& interface, const std::string& name) {
  const Reply r = Call("org.freedesktop.DBus.Properties", "Get", [&](DBusMessageIter* it) {
    Append(it, interface.c_str());
    Append(it, name.c_str());
  });
  if (!r.error.empty() || r.values.size() != 1) return std::nullopt;
  return r.values[0];
}

std::map<std::string, BusValue> BusClient::GetAll(const std::string& interface) {
  const Reply r = Call("org.freedesktop.DBus.Properties", "GetAll",
                       [&](DBusMessageIter* it) { Append(it, interface.c_str()); });
  if (!r.error.empty() || r.values.size() != 1) return {};
  return r.values[0].fields;
}

std::string BusClient::SetVolume(double volume) {
  return Call("org.freedesktop.DBus.Properties", "Set",
              [&](DBusMessageIter* it) {
                Append(it, kPlayer);
                Append(it, "Volume");
                DBusMessageIter variant;
                dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "d", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_DOUBLE, &volume);
                dbus_message_iter_close_container(it, &variant);
              })
      .error;
}

bool BusClient::NameHasOwner(const std::string& name) {
  const Reply r = Call(
      "org.freedesktop.DBus", "NameHasOwner",
      [&](DBusMessageIter* it) { Append(it, name.c_str()); }, "org.freedesktop.DBus",
      "/org/freedesktop/DBus");
  return r.error.empty() && r.values.size() == 1 && r.values[0].b;
}

pid_t BusClient::DaemonPid() {
  const Reply r = Call(
      "org.freedesktop.DBus", "GetConnectionUnixProcessID",
      [&](DBusMessageIter* it) { Append(it, "org.freedesktop.DBus"); }, "org.freedesktop.DBus",
      "/org/freedesktop/DBus");
  return r.error.empty() && r.values.size() == 1 ? static_cast<pid_t>(r.values[0].i) : -1;
}

// With an error to fill, AddMatch waits for the daemon's reply. Without one
// it only goes out, and the daemon, which reads its clients in no set order,
// may route a signal the player sends next before it installs the rule: that
// signal would never come.
bool BusClient::WatchProperties() {
  if (!connection_) return false;
  DBusError error;
  dbus_error_init(&error);
  dbus_bus_add_match(connection_,
                     "type='signal',interface='org.freedesktop.DBus.Properties',"
                     "member='PropertiesChanged',path='/org/mpris/MediaPlayer2'",
                     &error);
  const bool added = !dbus_error_is_set(&error);
  dbus_error_free(&error);
  return added;
}

std::vector<std::map<std::string, BusValue>> BusClient::TakeSignals(int timeoutMs) {
  std::vector<std::map<std::string, BusValue>> out;
  if (!connection_) return out;
  dbus_connection_read_write(connection_, timeoutMs);
  while (DBusMessage* m = dbus_connection_pop_message(connection_)) {
    if (dbus_message_is_signal(m, "org.freedesktop.DBus.Properties", "PropertiesChanged")) {
      DBusMessageIter it;
      dbus_message_iter_init(m, &it);
      dbus_message_iter_next(&it);  // the interface's name
      out.push_back(ReadValue(&it).fields);
    }
    dbus_message_unref(m);
  }
  return out;
}
