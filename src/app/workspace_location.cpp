#include "workspace_location.h"

#include "platform/file_walk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

const char* const workspace_names[] = {"config.json", "keywords.csv", "articles"};

bool is_installed_program_dir(const QString& canonical_dir, const QStringList& installed) {
    for (const QString& folder : installed) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty())
            continue;
        if (canonical_dir == canonical || canonical_dir.startsWith(canonical + QLatin1Char('/')))
            return true;
    }
    return false;
}

// Permission bits say nothing of a read-only mount, and root passes them everywhere: only a file
// really created tells. It gets a name of its own and is removed again at once.
bool can_create_file_in(const QString& dir) {
    QFile probe(QDir(dir).filePath(QStringLiteral(".write-check-%1-%2")
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(QRandomGenerator::global()->generate())));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

bool holds_workspace_files(const QString& dir) {
    const QDir folder(dir);
    for (const char* name : workspace_names)
        if (folder.exists(QLatin1String(name)))
            return true;
    return false;
}

// The workspace files below `from` as paths relative to it: regular files only (a link counts as
// the file it leads to), so a FIFO or a device left there is never opened.
QStringList workspace_files_in(const QString& from) {
    QStringList files;
    const QDir folder(from);
    for (const char* name : workspace_names) {
        const QString relative = QLatin1String(name);
        const QFileInfo info(folder.filePath(relative));
        if (info.isFile()) {
            files.append(relative);
        } else if (info.isDir() && !info.isSymLink()) {
            platform::for_each_file_below(
                QFile::encodeName(info.filePath()).toStdString(), [&](std::string_view below) {
                    files.append(relative + QLatin1Char('/') +
                                 QFile::decodeName(QByteArray(below.data(), qsizetype(below.size()))));
                });
        }
    }
    return files;
}

// Copies the workspace files of a program folder into a data folder that holds none yet, so a user
// meets the settings and articles made there; the originals stay untouched for everyone else.
QStringList copy_workspace_files(const QString& from, const QString& to) {
    if (holds_workspace_files(to))
        return {};
    const QStringList files = workspace_files_in(from);
    if (files.isEmpty())
        return {};
    QStringList lines;
    bool copied_any = false;
    const QDir source(from);
    const QDir target(to);
    for (const QString& relative : files) {
        const QString destination = target.filePath(relative);
        if (QDir().mkpath(QFileInfo(destination).absolutePath()) &&
            QFile::copy(source.filePath(relative), destination)) {
            // A copy may take the original's mode; a read-only one would be this user's to read but
            // not to save over.
            QFile::setPermissions(destination, QFile::permissions(destination) | QFileDevice::ReadOwner |
                                                   QFileDevice::WriteOwner);
            copied_any = true;
        } else {
            lines.append(QStringLiteral("❌ 作業ファイルを写せませんでした: %1")
                             .arg(QDir::toNativeSeparators(source.filePath(relative))));
        }
    }
    if (copied_any)
        lines.prepend(QStringLiteral("📋 プログラムのフォルダの設定と作業ファイルをこのフォルダに写しました。"
                                     "元のファイルはそのままです: %1")
                          .arg(QDir::toNativeSeparators(to)));
    return lines;
}

} // namespace

WorkspaceChoice choose_workspace(const WorkspacePlaces& places) {
    const QString canonical_program_dir = QFileInfo(places.program_dir).canonicalFilePath();
    const bool installed = is_installed_program_dir(canonical_program_dir, places.installed_program_dirs);
    if (!installed && can_create_file_in(places.program_dir))
        return {places.program_dir, {}};

    const QString folder = places.user_data_dir;
    WorkspaceChoice choice{folder, {}};
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            choice.log_lines.append(
                QStringLiteral("❌ 作業フォルダを作成できません: %1").arg(QDir::toNativeSeparators(folder)));
            return choice;
        }
        choice.log_lines.append(QStringLiteral("📁 設定と作業ファイルはこのフォルダに保存します: %1")
                                    .arg(QDir::toNativeSeparators(folder)));
    }
    // Files beside an installed program were never a workspace of this program.
    if (!installed)
        choice.log_lines.append(copy_workspace_files(places.program_dir, folder));
    return choice;
}
