#pragma once

#include "file_helpers.h"
#include "test_wordpress.h"

#include "core/article_files.h"
#include "core/keyword_table.h"
#include "core/settings_store.h"
#include "wordpress/posting_run.h"

#include <QList>
#include <QString>
#include <QStringList>

// What posting tests set up, on top of a fixture that has a settings store (`store()`), a program
// directory (`dir`, `path()`) and the activity log's messages (`messages()`): the WordPress account,
// the article files, the keyword table and the choices of a plain run. Widget-free, for runs with
// and without a window alike.
template <typename Fixture> struct PostingSetup : Fixture {
    void use_site(const QString& url, const QString& user, const QString& password) {
        SettingsStore& settings = this->store();
        settings.set("WORDPRESS_URL", url.toStdString());
        settings.set("USERNAME", user.toStdString());
        settings.set("APP_PASSWORD", password.toStdString());
    }
    void use_site(const TestWordPress& wordpress) {
        use_site(wordpress.url, wordpress.user, wordpress.app_password);
    }

    QString articles() const { return article_folder(this->dir.path()); }
    QString write_article(const QString& file_name, const QByteArray& content) {
        make_folder(articles());
        return write_bytes(articles() + QLatin1Char('/') + file_name, content);
    }
    void write_table(QList<KeywordRow> rows, const QString& path = {}) {
        const QString target = path.isEmpty() ? this->path(QStringLiteral("keywords.csv")) : path;
        if (!table_writing(target, TableMode::overwrite, std::move(rows)).ok())
            qFatal("cannot write the keyword table");
    }

    // A run for 2025-03-07 09:05 without the title banner, the picture 1280 x 720.
    static PostingChoices choices(const QString& file_name, PostStatus status = PostStatus::draft,
                                  std::optional<ImageMode> img_mode = ImageMode::default_image) {
        PostingChoices choices;
        choices.file_name = file_name;
        choices.status = status;
        choices.date = PostDate::typed(QStringLiteral("2025"), QStringLiteral("3"), QStringLiteral("7"),
                                       QStringLiteral("9"), QStringLiteral("5"));
        choices.img_mode = img_mode;
        choices.use_overlay = false;
        choices.img_width = QStringLiteral("1280");
        choices.img_height = QStringLiteral("720");
        return choices;
    }

    // The ID in "✅ 投稿成功! ID: {id}" lines, in log order.
    QList<long long> posted_ids() {
        QList<long long> ids;
        for (const QString& message : this->messages()) {
            if (message.startsWith(QStringLiteral("✅ 投稿成功! ID: ")))
                ids << message.section(QLatin1Char(' '), -1).toLongLong();
        }
        return ids;
    }
};
