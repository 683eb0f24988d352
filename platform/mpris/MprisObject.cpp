/*
 * Answers the D-Bus calls made to one object path from a cached MprisState, and turns control
 * requests into commands for the queue callback. libdbus hands a message to OnMessage, Handle gets
 * a reply for it from Call and its helpers, and Send gives that reply to the connection. Reading,
 * listing, comparing and refusing to write properties all work from the kProperties table. Update
 * replaces the cached state and signals what differs, so between two updates clients keep seeing
 * the older one, even after a command was accepted.
 */
#include "platform/mpris/MprisObject.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
constexpr char kIntrospectableInterface[] = "org.freedesktop.DBus.Introspectable";
constexpr char kUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr char kUnknownInterface[] = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr char kUnknownProperty[] = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr char kReadOnly[] = "org.freedesktop.DBus.Error.PropertyReadOnly";
constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr char kNotSupported[] = "org.freedesktop.DBus.Error.NotSupported";
constexpr char kFileScheme[] = "file://";

using State = MprisState;
using Info = MprisPlayerInfo;

// libdbus wants the address of the value, which for a string is the address of a char pointer,
// hence the local. The text is copied into the message, so neither has to live on.
void AppendString(DBusMessageIter* into, const std::string& text) {
  const char* s = text.c_str();
  dbus_message_iter_append_basic(into, DBUS_TYPE_STRING, &s);
}

// The text must be a well-formed object path, which an empty string is not; AppendMetadata puts
// kNoTrack in its place.
void AppendPath(DBusMessageIter* into, const std::string& path) {
  const char* s = path.c_str();
  dbus_message_iter_append_basic(into, DBUS_TYPE_OBJECT_PATH, &s);
}

void AppendBool(DBusMessageIter* into, bool value) {
  // A D-Bus boolean is read as 32 bits, so the address of a one-byte bool would not do.
  const dbus_bool_t b = value ? TRUE : FALSE;
  dbus_message_iter_append_basic(into, DBUS_TYPE_BOOLEAN, &b);
}

void AppendDouble(DBusMessageIter* into, double value) {
  dbus_message_iter_append_basic(into, DBUS_TYPE_DOUBLE, &value);
}

void AppendInt64(DBusMessageIter* into, int64_t value) {
  const dbus_int64_t v = value;
  dbus_message_iter_append_basic(into, DBUS_TYPE_INT64, &v);
}

// The element signature is given when the array opens, so an empty vector still writes a valid,
// empty "as". Update relies on that.
void AppendStrings(DBusMessageIter* into, const std::vector<std::string>& strings) {
  DBusMessageIter array;
  dbus_message_iter_open_container(into, DBUS_TYPE_ARRAY, "s", &array);
  for (const std::string& s : strings) AppendString(&array, s);
  dbus_message_iter_close_container(into, &array);
}

// One "{sv}" entry whose value is written by `value` with that signature.
template <typename Writer>
void AppendEntry(DBusMessageIter* dict, const char* key, const char* signature, Writer value) {
  // The containers nest as dict, entry, variant, and close in the reverse order: a parent must not
  // be written to while its child is open. With the key "mpris:length" and the signature "x" this
  // gives one entry holding an int64 inside a variant.
  DBusMessageIter entry, variant;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  AppendString(&entry, key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
  value(&variant);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(dict, &entry);
}

// Without a track the dictionary has a single entry, the track id, set to kNoTrack. With a track,
// the title goes out even when it is empty, while a length of 0 or less and an empty art address
// are left out. A track with lengthUs 0 and no art thus has two entries, id and title.
void AppendMetadata(DBusMessageIter* into, const State& s) {
  DBusMessageIter dict;
  dbus_message_iter_open_container(into, DBUS_TYPE_ARRAY, "{sv}", &dict);
  const std::string track = s.trackId.empty() ? MprisObject::kNoTrack : s.trackId;
  AppendEntry(&dict, "mpris:trackid", "o", [&](DBusMessageIter* v) { AppendPath(v, track); });
  if (!s.trackId.empty()) {
    AppendEntry(&dict, "xesam:title", "s", [&](DBusMessageIter* v) { AppendString(v, s.title); });
    if (s.lengthUs > 0)
      AppendEntry(&dict, "mpris:length", "x",
                  [&](DBusMessageIter* v) { AppendInt64(v, s.lengthUs); });
    if (!s.artUrl.empty())
      AppendEntry(&dict, "mpris:artUrl", "s",
                  [&](DBusMessageIter* v) { AppendString(v, s.artUrl); });
  }
  dbus_message_iter_close_container(into, &dict);
}

// There is no default case, so a compiler can warn when a new status is not handled. Stopped
// shares the final return with any value outside the enum.
const char* StatusName(MprisStatus status) {
  switch (status) {
    case MprisStatus::kPlaying:
      return "Playing";
    case MprisStatus::kPaused:
      return "Paused";
    case MprisStatus::kStopped:
      break;
  }
  return "Stopped";
}

// Compares the fields AppendMetadata writes. A field added there must be added here too, or a
// change in it alone would never be signalled.
bool SameMetadata(const State& a, const State& b) {
  return a.trackId == b.trackId && a.title == b.title && a.lengthUs == b.lengthUs &&
         a.artUrl == b.artUrl;
}

// The result is a new message addressed to the sender of `call`; the caller owns it.
DBusMessage* Error(DBusMessage* call, const char* name, const std::string& text) {
  return dbus_message_new_error(call, name, text.c_str());
}

}  // namespace

// One row of the property table. The functions are plain pointers, so the lambdas in the table can
// capture nothing and get the state and the player as arguments. `signature` must match what
// `append` writes, since AppendValue opens the variant with it before calling `append`.
struct MprisObject::Property {
  const char* interface;
  const char* name;
  const char* signature;
  // Writes the value, from the state or from what never changes.
  void (*append)(DBusMessageIter* into, const State& s, const Info& player);
  // Whether the value differs between two states; null for a constant, which
  // never signals.
  bool (*differs)(const State& a, const State& b);
};

// Every property of both interfaces. Position changes all the time and MPRIS
// has clients ask for it instead of signalling it: it has no `differs`.
const MprisObject::Property MprisObject::kProperties[] = {
    {kRootInterface, "CanQuit", "b",
     [](DBusMessageIter* i, const State&, const Info&) { AppendBool(i, true); }, nullptr},
    {kRootInterface, "CanRaise", "b",
     [](DBusMessageIter* i, const State&, const Info&) { AppendBool(i, true); }, nullptr},
    {kRootInterface, "HasTrackList", "b",
     [](DBusMessageIter* i, const State&, const Info&) { AppendBool(i, false); }, nullptr},
    {kRootInterface, "Identity", "s",
     [](DBusMessageIter* i, const State&, const Info& player) { AppendString(i, player.identity); },
     nullptr},
    {kRootInterface, "DesktopEntry", "s",
     [](DBusMessageIter* i, const State&, const Info& player) {
       AppendString(i, player.desktopEntry);
     },
     nullptr},
    {kRootInterface, "SupportedUriSchemes", "as",
     [](DBusMessageIter* i, const State&, const Info&) { AppendStrings(i, {"file"}); }, nullptr},
    {kRootInterface, "SupportedMimeTypes", "as",
     [](DBusMessageIter* i, const State&, const Info& player) {
       AppendStrings(i, player.mimeTypes);
     },
     nullptr},
    {kPlayerInterface, "PlaybackStatus", "s",
     [](DBusMessageIter* i, const State& s, const Info&) { AppendString(i, StatusName(s.status)); },
     [](const State& a, const State& b) { return a.status != b.status; }},
    {kPlayerInterface, "Rate", "d",
     [](DBusMessageIter* i, const State&, const Info&) { AppendDouble(i, 1.0); }, nullptr},
    {kPlayerInterface, "Metadata", "a{sv}",
     [](DBusMessageIter* i, const State& s, const Info&) { AppendMetadata(i, s); },
     [](const State& a, const State& b) { return !SameMetadata(a, b); }},
    {kPlayerInterface, "Volume", "d",
     [](DBusMessageIter* i, const State& s, const Info&) { AppendDouble(i, s.volume); },
     [](const State& a, const State& b) { return a.volume != b.volume; }},
    {kPlayerInterface, "Position", "x",
     [](DBusMessageIter* i, const State& s, const Info&) { AppendInt64(i, s.positionUs); },
     nullptr},
    {kPlayerInterface, "MinimumRate", "d",
     [](DBusMessageIter* i, const State&, const Info&) { AppendDouble(i, 1.0); }, nullptr},
    {kPlayerInterface, "MaximumRate", "d",
     [](DBusMessageIter* i, const State&, const Info&) { AppendDouble(i, 1.0); }, nullptr},
    {kPlayerInterface, "CanGoNext", "b",
     [](DBusMessageIter* i, const State& s, const Info&) { AppendBool(i, s.canGoNext); },
     [](const State& a, const State& b) { return a.canGoNext != b.canGoNext; }},
    {kPlayerInterface, "CanGoPrevious", "b",
     [](DBusMessageIter* i, const State& s, const Info&) { AppendBool(i, s.canGoPrevious); },
     [](const State& a, const State& b) { return a.canGoPrevious != b.canGoPrevious; }},
    {kPlayerInterface, "CanPlay", "b",
     [](DBusMessageIter* i, const State& s, const Info&) { AppendBool(i, s.canPlay); },
     [](const State& a, const State& b) { return a.canPlay != b.canPlay; }},
    {kPlayerInterface, "CanPause", "b",
     [](DBusMessageIter* i, const State& s, const Info&) { AppendBool(i, s.canPause); },
     [](const State& a, const State& b) { return a.canPause != b.canPause; }},
    {kPlayerInterface, "CanSeek", "b",
     [](DBusMessageIter* i, const State& s, const Info&) { AppendBool(i, s.canSeek); },
     [](const State& a, const State& b) { return a.canSeek != b.canSeek; }},
    {kPlayerInterface, "CanControl", "b",
     [](DBusMessageIter* i, const State& s, const Info&) { AppendBool(i, s.canControl); },
     [](const State& a, const State& b) { return a.canControl != b.canControl; }},
};

// Until the first Update, calls are answered from a default-made state, and that first Update is
// compared with it.
MprisObject::MprisObject(DBusConnection* connection, MprisPlayerInfo player, Queue queue)
    : connection_(connection), player_(std::move(player)), queue_(std::move(queue)) {}

// libdbus holds a pointer to this object as the handler's data, so the path has to go before the
// object does. After a failed Register there is nothing to undo, and the path may belong to
// another handler.
MprisObject::~MprisObject() {
  if (registered_) dbus_connection_unregister_object_path(connection_, kObjectPath);
}

bool MprisObject::Register() {
  // The first slot, called when the path is unregistered, is null because libdbus does not own the
  // object. The second receives the messages.
  static const DBusObjectPathVTable vtable = {
      nullptr, &MprisObject::OnMessage, nullptr, nullptr, nullptr, nullptr};
  DBusError error;
  dbus_error_init(&error);
  // `this` is the data that OnMessage casts back. A path already in use makes the call fail rather
  // than replace its handler; the error's text is dropped and just the outcome is kept.
  registered_ =
      dbus_connection_try_register_object_path(connection_, kObjectPath, &vtable, this, &error);
  dbus_error_free(&error);
  return registered_;
}

// This text is kept in step by hand with kProperties and with the members that Call and PlayerCall
// accept, so a change to one needs the same change here. The Peer interface is listed although no
// branch of Call handles it, because libdbus answers it by itself. The doctype macro and the raw
// string join into one literal, so the pointer stays valid for the whole run.
const char* MprisObject::IntrospectionXml() {
  return DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE
      R"xml(<node>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="xml_data" type="s" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId"><arg name="machine_uuid" type="s" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="properties" type="a{sv}" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <signal name="PropertiesChanged">
      <arg name="interface_name" type="s"/>
      <arg name="changed_properties" type="a{sv}"/>
      <arg name="invalidated_properties" type="as"/>
    </signal>
  </interface>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>
)xml";
}

DBusHandlerResult MprisObject::OnMessage(DBusConnection*, DBusMessage* message, void* self) {
  return static_cast<MprisObject*>(self)->Handle(message);
}

// Messages other than method calls are left to other handlers. A method call always counts as
// handled, because Call answers an unknown one with an error reply. libdbus gives null for a
// missing interface, which becomes an empty string here, since Call takes std::string and cannot
// be given null.
DBusHandlerResult MprisObject::Handle(DBusMessage* message) {
  if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char* interface = dbus_message_get_interface(message);
  const char* member = dbus_message_get_member(message);
  DBusMessage* reply = Call(message, interface ? interface : "", member ? member : "");
  // A caller that wants no reply still has its request carried out; just the reply is dropped, and
  // it must be released here because Send will not do it.
  if (dbus_message_get_no_reply(message)) {
    dbus_message_unref(reply);
  } else {
    Send(reply);
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

// Takes over the caller's reference. dbus_connection_send queues the message under a reference of
// its own, so ours can be dropped at once; the bytes leave when the connection is next written to.
void MprisObject::Send(DBusMessage* message) {
  if (!message) return;  // out of memory: the caller times out, nothing worse
  dbus_connection_send(connection_, message, nullptr);
  dbus_message_unref(message);
}

// A call without an interface names its member alone, as D-Bus allows.
DBusMessage* MprisObject::Call(DBusMessage* message, const std::string& interface,
                               const std::string& member) {
  // With an interface given, both names must match; without one the member decides. A bare
  // "GetAll" is therefore found among the properties methods, while a bare "Stop" matches nothing
  // here and goes on to PlayerCall.
  auto is = [&](const char* i, const char* m) {
    return (interface.empty() || interface == i) && member == m;
  };
  if (is(kIntrospectableInterface, "Introspect")) {
    DBusMessage* reply = dbus_message_new_method_return(message);
    const char* xml = IntrospectionXml();
    dbus_message_append_args(reply, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
    return reply;
  }
  if (is(kPropertiesInterface, "Get")) return Get(message);
  if (is(kPropertiesInterface, "GetAll")) return GetAll(message);
  if (is(kPropertiesInterface, "Set")) return Set(message);
  if (is(kRootInterface, "Raise") || is(kRootInterface, "Quit")) {
    // The empty signature means no arguments. The check comes before the command is queued, so a
    // malformed call has no effect.
    if (!dbus_message_has_signature(message, ""))
      return Error(message, kInvalidArgs, "no arguments");
    // The empty reply that follows says the request was queued, not that it was carried out.
    // Volume and uri are fillers for these kinds.
    queue_({member == "Raise" ? MprisCommand::Kind::kRaise : MprisCommand::Kind::kQuit, 0, {}});
    return dbus_message_new_method_return(message);
  }
  // Has to come after the other interfaces: PlayerCall answers whatever it is given, with an error
  // for a member it does not know, so a bare "Raise" would be refused if this were tried first.
  if (interface.empty() || interface == kPlayerInterface) return PlayerCall(message, member);
  return Error(message, kUnknownMethod, "no method " + interface + "." + member);
}

DBusMessage* MprisObject::PlayerCall(DBusMessage* message, const std::string& member) {
  struct Plain {
    const char* member;
    MprisCommand::Kind kind;
  };
  // The members that take no arguments and map straight to a command; another of that sort needs
  // just a row here and its line in the introspection text.
  static constexpr Plain kPlain[] = {{"Play", MprisCommand::Kind::kPlay},
                                     {"Pause", MprisCommand::Kind::kPause},
                                     {"PlayPause", MprisCommand::Kind::kPlayPause},
                                     {"Stop", MprisCommand::Kind::kStop}};
  for (const Plain& p : kPlain) {
    if (member != p.member) continue;
    if (!dbus_message_has_signature(message, ""))
      return Error(message, kInvalidArgs, "no arguments");
    queue_({p.kind, 0, {}});
    return dbus_message_new_method_return(message);
  }
  // The player has no next or previous track and cannot seek (CanGoNext,
  // CanGoPrevious and CanSeek say so): these calls do nothing, as MPRIS asks.
  struct Ignored {
    const char* member;
    const char* signature;
  };
  // "x" is an int64 and "ox" an object path followed by an int64. Wrong arguments still get an
  // error; right ones get an empty success reply, and nothing is queued.
  static constexpr Ignored kIgnored[] = {
      {"Next", ""}, {"Previous", ""}, {"Seek", "x"}, {"SetPosition", "ox"}};
  for (const Ignored& i : kIgnored) {
    if (member != i.member) continue;
    if (!dbus_message_has_signature(message, i.signature))
      return Error(message, kInvalidArgs, std::string("arguments ") + i.signature);
    return dbus_message_new_method_return(message);
  }
  if (member == "OpenUri") {
    // Points into the message and must not be freed. The command below copies the text into its
    // own string, so it can outlive the message.
    const char* uri = nullptr;
    if (!dbus_message_has_signature(message, "s") ||
        !dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &uri, DBUS_TYPE_INVALID))
      return Error(message, kInvalidArgs, "one string");
    if (std::strncmp(uri, kFileScheme, std::strlen(kFileScheme)) != 0)
      return Error(message, kNotSupported, "only file:// addresses open here");
    queue_({MprisCommand::Kind::kOpenUri, 0, uri});
    return dbus_message_new_method_return(message);
  }
  return Error(message, kUnknownMethod, "no method " + member);
}

// Wraps the value in a variant, the form in which Get replies and property dictionaries carry it.
// Get and AppendAll share it, so both report a property in the same way.
void MprisObject::AppendValue(DBusMessageIter* into, const Property& property) const {
  DBusMessageIter variant;
  dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, property.signature, &variant);
  property.append(&variant, state_, player_);
  dbus_message_iter_close_container(into, &variant);
}

DBusMessage* MprisObject::Get(DBusMessage* message) {
  const char* interface = nullptr;
  const char* name = nullptr;
  // The signature check refuses surplus arguments, which dbus_message_get_args alone would let
  // through. Both strings belong to the message.
  if (!dbus_message_has_signature(message, "ss") ||
      !dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                             &name, DBUS_TYPE_INVALID))
    return Error(message, kInvalidArgs, "interface and property names");
  for (const Property& p : kProperties) {
    // An empty interface matches by name alone. No name appears twice in the table, so the first
    // match is the only one.
    if ((*interface && std::strcmp(interface, p.interface) != 0) || std::strcmp(name, p.name) != 0)
      continue;
    DBusMessage* reply = dbus_message_new_method_return(message);
    DBusMessageIter it;
    dbus_message_iter_init_append(reply, &it);
    AppendValue(&it, p);
    return reply;
  }
  return Error(message, kUnknownProperty, std::string("no property ") + name);
}

// The properties of one interface as "a{sv}": all of them, or with `before`
// only those that signal and changed since.
void MprisObject::AppendAll(DBusMessageIter* into, const std::string& interface,
                            const MprisState* before) {
  // Update stores the new state before it calls this, so `before` is compared with state_ and the
  // values written are the new ones. If just the volume went from 0.5 to 0.8, the dictionary holds
  // the single entry Volume with 0.8. With `before` null, constants and Position are included as
  // well.
  DBusMessageIter dict;
  dbus_message_iter_open_container(into, DBUS_TYPE_ARRAY, "{sv}", &dict);
  for (const Property& p : kProperties) {
    if (interface != p.interface) continue;
    if (before && (!p.differs || !p.differs(*before, state_))) continue;
    DBusMessageIter entry;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    AppendString(&entry, p.name);
    AppendValue(&entry, p);
    dbus_message_iter_close_container(&dict, &entry);
  }
  dbus_message_iter_close_container(into, &dict);
}

DBusMessage* MprisObject::GetAll(DBusMessage* message) {
  const char* interface = nullptr;
  if (!dbus_message_has_signature(message, "s") ||
      !dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID))
    return Error(message, kInvalidArgs, "an interface name");
  // Without this check an unknown interface would get an empty dictionary that looks like success.
  // Unlike in Get and Set, an empty name is refused too, since the reply lists one interface.
  if (std::strcmp(interface, kRootInterface) != 0 && std::strcmp(interface, kPlayerInterface) != 0)
    return Error(message, kUnknownInterface, std::string("no interface ") + interface);
  DBusMessage* reply = dbus_message_new_method_return(message);
  DBusMessageIter it;
  dbus_message_iter_init_append(reply, &it);
  AppendAll(&it, interface, nullptr);
  return reply;
}

DBusMessage* MprisObject::Set(DBusMessage* message) {
  DBusMessageIter it, variant;
  const char* interface = nullptr;
  const char* name = nullptr;
  // Once the signature is known to be "ssv", the three arguments can be read in order without
  // checking each step. An iterator is used because the value sits inside a variant, which has to
  // be entered with a recurse.
  if (!dbus_message_has_signature(message, "ssv") || !dbus_message_iter_init(message, &it))
    return Error(message, kInvalidArgs, "interface and property names and a value");
  dbus_message_iter_get_basic(&it, &interface);
  dbus_message_iter_next(&it);
  dbus_message_iter_get_basic(&it, &name);
  dbus_message_iter_next(&it);
  dbus_message_iter_recurse(&it, &variant);
  // An empty interface counts as the player's, so that Volume can be set by its name alone.
  const bool player = !*interface || std::strcmp(interface, kPlayerInterface) == 0;
  if (player && std::strcmp(name, "Volume") == 0) {
    // "v" in the signature says nothing about the type inside, and get_basic writes whatever type
    // it finds. An integer is refused, not converted.
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_DOUBLE)
      return Error(message, kInvalidArgs, "Volume is a double");
    double volume = 0;
    dbus_message_iter_get_basic(&variant, &volume);
    // Has to come before the clamp: fmax returns the other operand when one is NaN, so NaN would
    // turn into 0 and mute the player.
    if (std::isnan(volume)) return Error(message, kInvalidArgs, "Volume is a number");
    // MPRIS takes anything below 0 as 0; this player has no level above full.
    volume = std::fmin(std::fmax(volume, 0.0), 1.0);
    // The command carries the clamped value: 1.7 arrives as 1.0 and -0.2 as 0.0. state_ is left
    // alone, so a Get right after this still reports the old volume until an Update brings the new
    // one.
    queue_({MprisCommand::Kind::kSetVolume, volume, {}});
    return dbus_message_new_method_return(message);
  }
  // The one writable property has returned by now, so a row that matches here is read-only. This
  // loop just tells a known property from an unknown one, to choose the error.
  for (const Property& p : kProperties)
    if ((!*interface || std::strcmp(interface, p.interface) == 0) && std::strcmp(name, p.name) == 0)
      return Error(message, kReadOnly, std::string(name) + " is read-only");
  return Error(message, kUnknownProperty, std::string("no property ") + name);
}

void MprisObject::Update(const MprisState& state) {
  // Copied before the new state is stored, because both are needed below: the old one to find what
  // changed, the new one for the values.
  const MprisState before = state_;
  state_ = state;
  bool changed = false;
  // Rows without `differs` are skipped, so a state in which just the position moved is stored and
  // will be reported by Get, but sends no signal.
  for (const Property& p : kProperties)
    changed = changed || (p.differs && p.differs(before, state));
  if (!changed) return;
  DBusMessage* signal =
      dbus_message_new_signal(kObjectPath, kPropertiesInterface, "PropertiesChanged");
  // Without memory for the signal the new state is still kept, so calls are answered from it.
  if (!signal) return;
  DBusMessageIter it;
  dbus_message_iter_init_append(signal, &it);
  // The signal names one interface, and each row with a `differs` belongs to this one. A root
  // property that could change would need a signal of its own.
  AppendString(&it, kPlayerInterface);
  AppendAll(&it, kPlayerInterface, &before);
  // The third argument lists properties that changed without their value being sent. Here each
  // value is in the dictionary, so the list is empty, but the signal's signature requires it.
  AppendStrings(&it, {});
  Send(signal);
}
