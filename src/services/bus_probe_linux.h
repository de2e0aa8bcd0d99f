// A bounded look at a D-Bus daemon before libdbus (through QtDBus) is let near it. libdbus
// waits up to 25 s for each step of connecting, and QtDBus connects on one shared thread, so a
// daemon that accepts but never answers would hold every D-Bus user of the process, the caller
// included. This sends a client's first words itself and waits for the answer until a deadline.
#pragma once

#include <chrono>
#include <string>

namespace autoshutdown::bus {

// The system bus's address as libdbus finds it: DBUS_SYSTEM_BUS_ADDRESS, else the standard one.
std::string SystemBusAddress();

// The session bus's address as libdbus finds it short of starting a bus of its own
// (autolaunch): DBUS_SESSION_BUS_ADDRESS, else the user's bus socket in XDG_RUNTIME_DIR;
// empty when the desktop has neither.
std::string SessionBusAddress();

// Whether the daemon at the D-Bus `address` answers a client's authentication before
// `deadline`. Only unix-socket addresses can be looked at; others (tcp, autolaunch) are taken
// as answering, to be left to libdbus's own timeouts. Call from any thread.
bool Answers(const std::string& address, std::chrono::steady_clock::time_point deadline);

}  // namespace autoshutdown::bus
