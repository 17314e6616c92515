#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

// Qt's own texts (standard buttons, choosers, a text field's context menu) in the program's
// language: Qt's catalogue for the system's language when there is one, else the Japanese one, as
// the program's own texts are Japanese.

// Where Qt's catalogues are looked for, first to last: `translations` beside the executable (where
// windeployqt puts them on Windows), then Qt's own translations folder (on Debian
// /usr/share/qt6/translations, from qt6-translations-l10n).
QStringList qt_catalogue_folders();

// Loads and installs the catalogue for `system` from the first of `folders` that has one, else
// the Japanese one: qtbase_<language>.qm, or qt_<language>.qm as windeployqt merges them. Returns the file
// loaded; empty when none was found, which is no error: Qt's texts then stay English.
QString install_qt_catalogue(QCoreApplication& application, const QLocale& system = QLocale::system(),
                             const QStringList& folders = qt_catalogue_folders());
