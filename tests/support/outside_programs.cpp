/*
 * Supplies what a test needs to put its own programs in place of outside ones. The text from
 * fake_server_command() can serve as the `then` of write_recording_script(), and the pid file
 * named in it is the one stop_process_in() reads later.
 */
#include "outside_programs.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

QString test_binary(const QString& name) {
    return QDir(qEnvironmentVariable("TANDREL_TEST_BIN_DIR")).filePath(name);
}

int free_local_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname() then tells which one it took.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    // Still 0 if binding or asking for the name failed.
    return port;
}

void write_recording_script(const QString& path, const QString& calls_file, const QString& then) {
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        QFAIL(qPrintable(QStringLiteral("cannot write %1").arg(path)));
    QString text = QStringLiteral("#!/bin/sh\necho \"started $*\" >> '%1'\n").arg(calls_file);
    // exec replaces the shell, so the command runs under the pid the script was started with.
    if (!then.isEmpty())
        text += QStringLiteral("exec ") + then + QLatin1Char('\n');
    script.write(text.toUtf8());
    // Linux refuses to execute a file that is still open for writing, so it is closed before a
    // test can start it.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString fake_server_command(const QString& flavour, int port, const QString& pid_file) {
    return QStringLiteral("'%1' --flavour %2 --port %3 --pid-file '%4' --lifetime-ms 30000")
        .arg(test_binary(QStringLiteral("fake_llm_server")), flavour)
        .arg(port)
        .arg(pid_file);
}

void stop_process_in(const QString& pid_file) {
    QFile file(pid_file);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const pid_t pid = static_cast<pid_t>(file.readAll().trimmed().toLongLong());
    // Text that is not a number converts to 0, and kill() with 0 would signal the test's own
    // process group.
    if (pid > 0)
        ::kill(pid, SIGTERM);
}
