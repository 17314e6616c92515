#pragma once

#include <QString>
#include <QStringList>

// What decides where one start keeps config.json, keywords.csv and the article folder.
struct WorkspacePlaces {
    QString program_dir;                // the folder that holds the executable
    QString user_data_dir;              // this user's data folder for the program
    QStringList installed_program_dirs; // folders of installed programs (see platform/program_folders.h)
};

struct WorkspaceChoice {
    QString folder;
    QStringList log_lines; // for the activity log, in order; empty when there is nothing to say
};

// Decided once per start; everything of that start then uses the one folder, so a user's files are
// never split between two places.
// - A program folder this process can create a file in, outside the installed-program folders, is
//   the workspace (a build folder, a portable copy): nothing changes there.
// - Otherwise the user's data folder is, created here when missing; the start that creates it says
//   so in the log. Workspace files found beside a program that is not installed (a copy in /opt
//   first started by another user) are copied into a data folder that holds none yet, with a log
//   line, and never moved or deleted: each user can then save in a folder of their own.
WorkspaceChoice choose_workspace(const WorkspacePlaces& places);
