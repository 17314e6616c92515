#include "qt_catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

QStringList qt_catalogue_folders() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString install_qt_catalogue(QCoreApplication& application, const QLocale& system,
                             const QStringList& folders) {
    auto* catalogue = new QTranslator(&application);
    // The system's languages in its order of preference, each also without its country; then
    // Japanese. Qt's deployment tools merge a language's catalogues into one qt_<language>.qm.
    for (const QLocale& locale : {system, QLocale(QLocale::Japanese, QLocale::Japan)})
        for (const QString& folder : folders)
            for (const QString& name : {QStringLiteral("qtbase"), QStringLiteral("qt")})
                if (catalogue->load(locale, name, QStringLiteral("_"), folder)) {
                    QCoreApplication::installTranslator(catalogue);
                    return catalogue->filePath();
                }
    delete catalogue;
    return {};
}
