// BusClient: the tests' own D-Bus client (libdbus-1, as the player), standing
// in for the desktop's media panel: calls with their replies or error names,
// properties read and written, and the player's PropertiesChanged signals
// collected in the order they came.
// Thread contract: the test's own thread.
#pragma once

#include <dbus/dbus.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A D-Bus value as a test looks at it; `type` is its D-Bus type code.
struct BusValue {
  int type = DBUS_TYPE_INVALID;
  std::string s;  // strings and object paths
  int64_t i = 0;  // integers
  double d = 0;
  bool b = false;
  std::vector<BusValue> items;             // arrays that are not dictionaries
  std::map<std::string, BusValue> fields;  // a{sv} (variants unwrapped)
};

class BusClient {
 public:
  static constexpr char kPlayerBusName[] = "org.mpris.MediaPlayer2.tunebox";
  static constexpr char kPath[] = "/org/mpris/MediaPlayer2";
  static constexpr char kRoot[] = "org.mpris.MediaPlayer2";
  static constexpr char kPlayer[] = "org.mpris.MediaPlayer2.Player";

  // The bus at `address`, or the session bus of the environment.
  explicit BusClient(const std::string& address = "");
  ~BusClient();
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  bool connected() const { return connection_ != nullptr; }

  struct Reply {
    std::string error;  // the error's name, empty on success
    std::vector<BusValue> values;
  };
  using Arguments = std::function<void(DBusMessageIter*)>;
  Reply Call(const std::string& interface, const std::string& member, const Arguments& args = {},
             const std::string& destination = kPlayerBusName, const std::string& path = kPath);
  std::optional<BusValue> Get(const std::string& interface, const std::string& name);
  std::map<std::string, BusValue> GetAll(const std::string& interface);
  // Sets Volume; the error's name, or empty.
  std::string SetVolume(double volume);

  bool NameHasOwner(const std::string& name);
  // The bus daemon's own process.
  pid_t DaemonPid();

  // PropertiesChanged of the player's object from now on: every signal the
  // player sends after this returns true.
  bool WatchProperties();
  // Reads what has arrived, waiting up to timeoutMs (0: not at all); the
  // changed properties of each signal, oldest first.
  std::vector<std::map<std::string, BusValue>> TakeSignals(int timeoutMs = 0);

 private:
  DBusConnection* connection_ = nullptr;
};

BusValue ReadValue(DBusMessageIter* it);
