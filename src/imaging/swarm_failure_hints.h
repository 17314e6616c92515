#pragma once

#include <QString>

#include <optional>
#include <string>

// What the user can do when SwarmUI cannot be reached or refuses to draw: the address that was
// tried and the settings that name it and its launch script. One line after the failure line.

// SwarmUI did not answer and there is no launch script to start it (`script` empty or missing).
QString swarm_unreachable_hint(const std::string& address, const QString& script);
// The launch script could not be started.
QString swarm_script_failed_hint(const QString& script);
// The launch script was started, but SwarmUI never answered.
QString swarm_never_answered_hint(const std::string& address, const QString& script, int seconds);
// An exchange with SwarmUI failed (refused, cut off, timed out).
QString swarm_exchange_failed_hint(const std::string& address);
// SwarmUI answered the generation without a picture: with its own error (`said_why`, logged before
// this line) or another status than 200. Nothing for a 200 that names no error.
std::optional<QString> swarm_refused_hint(const std::string& address, long status, bool said_why,
                                          const QString& model);
