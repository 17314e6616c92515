#pragma once

#include "file_helpers.h"

#include <QString>

// Stand-ins for outside programs: shell scripts written by a test, which record how they were
// started and may start a real fake server process.

// The folder of the test build's helper programs (fake_llm_server, ...).
QString test_binary(const QString& name);

// A TCP port on 127.0.0.1 that nothing listens on right now.
int free_local_port();

// Writes an executable /bin/sh script: it appends one line to `calls_file`,
// "started <arguments>", then runs `then` (may be empty).
void write_recording_script(const QString& path, const QString& calls_file, const QString& then = {});

// The command a script runs to become a language-model server of `flavour` ("ollama" or
// "lmstudio") on `port`, writing its pid to `pid_file`.
QString fake_server_command(const QString& flavour, int port, const QString& pid_file);

// Ends the process whose pid is in `pid_file`, if any.
void stop_process_in(const QString& pid_file);
