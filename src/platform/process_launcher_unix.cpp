/*
 * Starts programs detached through QProcess and answers path queries with std::filesystem. The
 * start functions check their target first, then hand it to start_detached, which turns a refused
 * start into a LaunchResult with the reason. No state is kept between calls.
 */
#include "process_launcher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <filesystem>

namespace platform {

namespace {

LaunchResult start_detached(const QString& program, const QStringList& arguments,
                            const QString& directory = {}) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    // The program outlives this process, so its streams go to the null device rather than to ours.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        return {false, (program + QStringLiteral(": ") + process.errorString()).toStdString()};
    return {};
}

} // namespace

LaunchResult start_ollama_app() {
    const QString ollama = QStandardPaths::findExecutable(QStringLiteral("ollama"));
    // Without `ollama` on PATH the default result goes back: ok is true although nothing was
    // started.
    if (ollama.isEmpty())
        return {};
    return start_detached(ollama, {QStringLiteral("serve")});
}

std::string ollama_app_path() {
    return {};
}

LaunchResult shell_open(const std::string& path) {
    const QString target = QString::fromStdString(path);
    const QFileInfo info(target);
    if (!info.exists())
        return {false, path + ": No such file or directory"};
    // Folders usually carry the executable bit too; without the isFile test they would be run
    // instead of opened.
    if (info.isFile() && info.isExecutable())
        return start_detached(info.absoluteFilePath(), {});
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return {false, path + ": not executable, and there is no desktop handler (xdg-open) to open it"};
    return start_detached(opener, {info.absoluteFilePath()});
}

LaunchResult start_script(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists())
        return {false, path + ": No such file or directory"};
    if (!info.isFile())
        return {false, path + ": not a file"};
    // An executable .sh runs directly, so its own #! line picks the interpreter; /bin/sh serves
    // only scripts without the bit.
    if (info.isExecutable())
        return start_detached(info.absoluteFilePath(), {}, info.absolutePath());
    // A shell script may lack its executable bit; any other file is no launch script.
    if (info.suffix() == QStringLiteral("sh"))
        return start_detached(QStringLiteral("/bin/sh"), {info.absoluteFilePath()}, info.absolutePath());
    // The suffix test is case-sensitive: a non-executable run.SH ends here.
    return {false, path + ": neither a .sh script nor executable"};
}

bool path_exists(const std::string& path) {
    // With an error_code the query does not throw on a system error, such as an unsearchable
    // parent folder, but returns false.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::u8path(path), error);
}

bool file_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), error);
}

} // namespace platform
