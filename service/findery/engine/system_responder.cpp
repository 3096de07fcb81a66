#include "system_responder.h"

#include <dbus/dbus.h>

namespace findery {

namespace {

constexpr int kReplyMs = 1000;

// One method of the responder's server object without arguments, whose answer is a string.
std::string AskServer(DBusConnection *bus, const char *method)
{
  DBusMessage *call = dbus_message_new_method_call("org.freedesktop.Avahi", "/", "org.freedesktop.Avahi.Server",
                                                   method);
  if (call == nullptr)
    return {};
  dbus_message_set_auto_start(call, FALSE);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage *reply = dbus_connection_send_with_reply_and_block(bus, call, kReplyMs, &error);
  dbus_message_unref(call);
  std::string answer;
  const char *text = nullptr;
  if (reply && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
    answer = text;
  if (reply)
    dbus_message_unref(reply);
  dbus_error_free(&error);
  return answer;
}

} // namespace

std::string SystemResponderHostName()
{
  DBusError error;
  dbus_error_init(&error);
  // A private connection, closed again: the library's shared one would outlive the call, and
  // a lost bus must not end the process.
  DBusConnection *bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
  dbus_error_free(&error);
  if (bus == nullptr)
    return {};
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  std::string name = AskServer(bus, "GetHostNameFqdn");
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return name;
}

} // namespace findery
