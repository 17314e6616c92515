#include "workspace_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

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
    for (const char* name : {"config.json", "keywords.csv", "articles"})
        if (folder.exists(QLatin1String(name)))
            return true;
    return false;
}

QString unwritable_folder_line(const QString& dir) {
    const QString line = QStringLiteral("⚠️ プログラムのフォルダに書き込めません。"
                                        "設定と作業ファイルはここから読みますが、保存はできません: %1");
    return line.arg(QDir::toNativeSeparators(dir));
}

} // namespace

WorkspaceChoice choose_workspace(const WorkspacePlaces& places) {
    const QString canonical_program_dir = QFileInfo(places.program_dir).canonicalFilePath();
    if (!is_installed_program_dir(canonical_program_dir, places.installed_program_dirs)) {
        if (can_create_file_in(places.program_dir))
            return {places.program_dir, {}};
        if (holds_workspace_files(places.program_dir))
            return {places.program_dir, unwritable_folder_line(places.program_dir)};
    }

    const QString folder = places.user_data_dir;
    if (QFileInfo(folder).isDir())
        return {folder, {}};
    if (!QDir().mkpath(folder))
        return {folder,
                QStringLiteral("❌ 作業フォルダを作成できません: %1").arg(QDir::toNativeSeparators(folder))};
    return {folder, QStringLiteral("📁 設定と作業ファイルはこのフォルダに保存します: %1")
                        .arg(QDir::toNativeSeparators(folder))};
}
