// MprisObject: the object /org/mpris/MediaPlayer2 on one D-Bus connection:
// its introspection, its two MPRIS interfaces and the properties interface.
// It answers every call from the last state it was given and hands each
// request on as a command; it never waits for the player, so the bus is
// answered at once even while the user-interface thread is busy.
// Thread contract: the bus thread only (the thread that owns the connection).
#pragma once

#include <dbus/dbus.h>

#include <functional>
#include <string>

#include "platform/mpris/MprisCommand.h"
#include "platform/mpris/MprisPlayerInfo.h"
#include "platform/mpris/MprisState.h"

class MprisObject {
 public:
  static constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
  static constexpr char kRootInterface[] = "org.mpris.MediaPlayer2";
  static constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
  static constexpr char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

  using Queue = std::function<void(MprisCommand)>;

  // The connection stays the caller's and must outlive the object.
  MprisObject(DBusConnection* connection, MprisPlayerInfo player, Queue queue);
  ~MprisObject();
  MprisObject(const MprisObject&) = delete;
  MprisObject& operator=(const MprisObject&) = delete;

  // Registers the object path; false when the connection refuses it.
  bool Register();
  // Takes a new state and signals PropertiesChanged for the properties that
  // differ from the last one (Position never signals, as MPRIS says).
  void Update(const MprisState& state);
  const MprisState& state() const { return state_; }

  static const char* IntrospectionXml();

 private:
  struct Property;
  static const Property kProperties[];

  static DBusHandlerResult OnMessage(DBusConnection* connection, DBusMessage* message, void* self);
  DBusHandlerResult Handle(DBusMessage* message);
  // Each returns the reply to send (an error reply included).
  DBusMessage* Call(DBusMessage* message, const std::string& interface, const std::string& member);
  DBusMessage* PlayerCall(DBusMessage* message, const std::string& member);
  DBusMessage* Get(DBusMessage* message);
  DBusMessage* GetAll(DBusMessage* message);
  DBusMessage* Set(DBusMessage* message);
  void AppendValue(DBusMessageIter* into, const Property& property) const;
  void AppendAll(DBusMessageIter* into, const std::string& interface, const MprisState* before);
  void Send(DBusMessage* message);

  DBusConnection* connection_;
  MprisPlayerInfo player_;
  Queue queue_;
  MprisState state_;
  bool registered_ = false;
};
