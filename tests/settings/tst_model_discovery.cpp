/*
 * Builds throwaway folder trees and checks which model names two walks derive from them. The
 * Ollama walk turns relative paths into names joined by colons and does not filter by suffix; the
 * SwarmUI walk keeps slashes and takes names ending in lower-case .safetensors. Trees are made
 * first, a walk is called directly, and its whole sorted list is compared, so a wrong order fails
 * as surely as a wrong name. The last test sends the same walk to the background and lets the
 * event loop bring the names back.
 */
#include "support/file_access.h"
#include "support/file_helpers.h"

#include "core/worker_start.h"
#include "settings/background_discovery.h"
#include "settings/model_discovery.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Makes each file, with the folders it needs; u"/"_s separates folders.
void make_files(const QString& root, const QStringList& files) {
    for (const QString& file : files) {
        const QString path = QDir(root).filePath(file);
        // QVERIFY returns from this helper alone: after a failure the test is marked as failed,
        // but the caller runs on with a partial tree.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        write_bytes(path, "x");
    }
}

// A file whose name is raw bytes, which need not be UTF-8.
void make_raw_file(const QString& root, const std::string& relative) {
    // Joined as std::string so that bytes such as 0xFF reach the file system unchanged. The parent
    // folder must exist already, since ofstream creates none.
    std::ofstream(QFile::encodeName(root).toStdString() + '/' + relative) << 'x';
}

} // namespace

class TestModelDiscovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ollama_names_are_relative_paths_with_colons() {
        QTemporaryDir dir;
        make_files(dir.path(), {u"modelA/7b"_s, u"modelA/latest"_s, u"Beta/latest"_s});
        QCOMPARE(get_ollama_models_from_path(dir.path()),
                 (QStringList{u"Beta:latest"_s, u"modelA:7b"_s, u"modelA:latest"_s}));
    }

    void swarm_names_keep_only_safetensors_files() {
        QTemporaryDir dir;
        // The last three must be left out: the suffix is matched with its case, it must end the
        // name, and f.safetensors is a folder whose inside.bin does not qualify.
        make_files(dir.path(), {u"a.safetensors"_s, u"sub/b.safetensors"_s, u"c.ckpt"_s, u"D.SAFETENSORS"_s,
                                u"sub/deeper/e.safetensors.txt"_s, u"f.safetensors/inside.bin"_s});
        QCOMPARE(get_swarm_models_from_path(dir.path()),
                 (QStringList{u"a.safetensors"_s, u"sub/b.safetensors"_s}));
    }

    void backslashes_in_names_follow_each_rule() {
        // A Linux name may hold "\": it is treated as the separator it is on Windows.
        QTemporaryDir dir;
        // On Linux these are one top-level file and one folder named lib\m that holds tag. The
        // second therefore has two separators in the end: lib:m:tag.
        make_files(dir.path(), {u"sub\\b.safetensors"_s, u"lib\\m/tag"_s});
        QCOMPARE(get_swarm_models_from_path(dir.path()), (QStringList{u"sub/b.safetensors"_s}));
        QCOMPARE(get_ollama_models_from_path(dir.path()),
                 (QStringList{u"lib:m:tag"_s, u"sub:b.safetensors"_s}));
    }

    void folders_that_give_no_names_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty text") << QString();
        QTest::newRow("no such path") << QStringLiteral("does/not/exist");
        QTest::newRow("a file") << QStringLiteral("model.safetensors");
        QTest::newRow("folders without files") << QStringLiteral("empty");
        // Were the path trimmed, this row would mean the top folder, and model.safetensors would
        // appear.
        QTest::newRow("blank") << QStringLiteral(" ");
    }
    void folders_that_give_no_names() {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        make_files(dir.path(), {u"model.safetensors"_s});
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("empty/a/b")));
        // Empty text has to bypass filePath, which would turn it into the temporary folder, where
        // a model does lie.
        const QString path = folder.isEmpty() ? folder : dir.filePath(folder);
        QCOMPARE(get_ollama_models_from_path(path), QStringList());
        QCOMPARE(get_swarm_models_from_path(path), QStringList());
    }

    void names_sort_by_code_point_after_renaming() {
        QTemporaryDir dir;
        // Upper case before lower, no locale rules; U+FF21 before U+1F999 although UTF-16 puts the
        // emoji's surrogates first; u"a/b"_s sorts as u"a:b"_s, between u"a-c"_s and u"a;x"_s.
        make_files(dir.path(),
                   {u"b"_s, u"B"_s, u"é"_s, u"Ａ"_s, u"🦙"_s, u"_"_s, u"a/b"_s, u"a-c"_s, u"a;x"_s});
        // After renaming, the second characters decide among the a-names: "-" is 0x2D, ":" 0x3A
        // and ";" 0x3B. "_" (0x5F) falls between "B" (0x42) and "b" (0x62).
        QCOMPARE(
            get_ollama_models_from_path(dir.path()),
            (QStringList{u"B"_s, u"_"_s, u"a-c"_s, u"a:b"_s, u"a;x"_s, u"b"_s, u"é"_s, u"Ａ"_s, u"🦙"_s}));
    }

    void code_point_order_data() {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("higher");
        QTest::newRow("upper before lower") << u"Z"_s << u"a"_s;
        QTest::newRow("prefix first") << u"model"_s << u"model:7b"_s;
        // The emoji is stored as 0xD83E 0xDD99, so comparing UTF-16 units would put it before
        // 0xFFFD, the wrong way round.
        QTest::newRow("BMP above the surrogates before an emoji") << u"\uFFFD"_s << u"🦙"_s;
        QTest::newRow("emoji order") << u"😀"_s << u"🦙"_s;
        QTest::newRow("kana before full-width") << u"あ"_s << u"Ａ"_s;
    }
    void code_point_order() {
        QFETCH(QString, lower);
        QFETCH(QString, higher);
        QVERIFY(code_point_less(lower, higher));
        QVERIFY(!code_point_less(higher, lower));
        // A sort needs a strict order, in which nothing comes before itself.
        QVERIFY(!code_point_less(lower, lower));
    }

    void unreadable_folders_are_skipped_silently() {
        QTemporaryDir dir;
        make_files(dir.path(), {u"open/a.safetensors"_s, u"closed/b.safetensors"_s,
                                u"closed/inner/c.safetensors"_s, u"z.safetensors"_s});
        const QByteArray closed = QFile::encodeName(dir.filePath(QStringLiteral("closed")));
        // Mode 0 takes the right to list and to enter the folder from its owner too, so
        // closed/inner is out of reach as well.
        QCOMPARE(::chmod(closed.constData(), 0), 0);
        {
            ObeyFilePermissions obey;
            QCOMPARE(get_swarm_models_from_path(dir.path()),
                     (QStringList{u"open/a.safetensors"_s, u"z.safetensors"_s}));
            // The top folder itself unreadable: nothing, and no failure.
            QCOMPARE(get_swarm_models_from_path(QString::fromUtf8(closed)), QStringList());
        }
        // QTemporaryDir must list and empty this folder to delete it, which mode 0 would prevent.
        QCOMPARE(::chmod(closed.constData(), 0700), 0);
    }

    void links_lead_to_files_but_never_into_folders() {
        QTemporaryDir dir;
        make_files(dir.path(), {u"real/a.safetensors"_s, u"outside/o.safetensors"_s});
        const QDir root(dir.path());
        // A loop back to the top, a pair of links that lead to each other, a dangling link, a
        // linked folder and a link to a file.
        QVERIFY(QFile::link(dir.path(), root.filePath(QStringLiteral("real/loop"))));
        // Relative targets are resolved from the folder of the link. These two never reach a file,
        // although both names have the right suffix.
        QVERIFY(QFile::link(QStringLiteral("y.safetensors"), root.filePath(QStringLiteral("x.safetensors"))));
        QVERIFY(QFile::link(QStringLiteral("x.safetensors"), root.filePath(QStringLiteral("y.safetensors"))));
        QVERIFY(QFile::link(QStringLiteral("gone.safetensors"),
                            root.filePath(QStringLiteral("dangling.safetensors"))));
        QVERIFY(
            QFile::link(root.filePath(QStringLiteral("outside")), root.filePath(QStringLiteral("linked"))));
        QVERIFY(QFile::link(QStringLiteral("real/a.safetensors"),
                            root.filePath(QStringLiteral("alias.safetensors"))));
        // The linked file counts under its own name beside its target, while outside/o.safetensors
        // appears once, not again as linked/o.safetensors.
        QCOMPARE(get_swarm_models_from_path(dir.path()),
                 (QStringList{u"alias.safetensors"_s, u"outside/o.safetensors"_s, u"real/a.safetensors"_s}));
        // The top folder may be a link itself.
        QCOMPARE(get_swarm_models_from_path(root.filePath(QStringLiteral("linked"))),
                 QStringList{u"o.safetensors"_s});
    }

    void names_that_are_not_utf8_keep_the_walk_going() {
        QTemporaryDir dir;
        // QTemporaryDir cannot name what it should remove.
        const auto remove_raw_names =
            qScopeGuard([&] { std::filesystem::remove_all(QFile::encodeName(dir.path()).toStdString()); });
        make_files(dir.path(), {u"a.safetensors"_s, u"z.safetensors"_s});
        // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8; each comes back as one U+FFFD in
        // the names.
        make_raw_file(dir.path(), "bad\xff.safetensors");
        const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/dir\xfe";
        QCOMPARE(::mkdir(folder.c_str(), 0700), 0);
        make_raw_file(dir.path(), "dir\xfe/m.safetensors");
        QCOMPARE(get_swarm_models_from_path(dir.path()),
                 (QStringList{u"a.safetensors"_s, u"bad\uFFFD.safetensors"_s, u"dir\uFFFD/m.safetensors"_s,
                              u"z.safetensors"_s}));
    }

    void deep_trees_are_walked_to_the_bottom() {
        QTemporaryDir dir;
        QString path;
        // The relative path grows to 300 × 2 + 13 = 613 characters, more than a single name may
        // have but well below Linux's limit of 4096 bytes for a path.
        for (int level = 0; level < 300; ++level)
            path += QStringLiteral("d/");
        make_files(dir.path(), {path + u"m.safetensors"_s});
        QCOMPARE(get_swarm_models_from_path(dir.path()), QStringList{path + u"m.safetensors"_s});
    }

    // The names reach the UI thread when the walk ends; a walk that gets no thread hands over none.
    void walks_in_the_background_hand_over_their_names_data() {
        QTest::addColumn<bool>("thread_given");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("walked") << true << QStringList{u"m:1"_s};
        QTest::newRow("no thread") << false << QStringList();
    }
    void walks_in_the_background_hand_over_their_names() {
        QFETCH(bool, thread_given);
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        make_files(dir.path(), {u"m/1"_s});
        if (!thread_given)
            refuse_worker_starts(1);
        QObject receiver;
        // The optional tells "not called yet" from "called with an empty list", which the row
        // without a thread needs.
        std::optional<QStringList> delivered;
        discover_models_in_background(ModelKind::ollama, dir.path(), &receiver,
                                      [&delivered](const QStringList& found) { delivered = found; });
        QTRY_VERIFY(delivered.has_value());
        QCOMPARE(*delivered, names);
        // The walk is already counted as ended when its names have arrived, so this needs no
        // retry; the worker thread may end a little later.
        QCOMPARE(model_walks_running(), 0);
        QTRY_COMPARE(workers_running(), 0);
    }
};

QTEST_MAIN(TestModelDiscovery)
#include "tst_model_discovery.moc"
