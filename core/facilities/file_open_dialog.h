#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The platform's file-open dialog: several files of any type, or one folder, no title. It
// opens in the user's home folder the first time and, after that, in the folder the last
// choice was made in.
class FileOpenDialog
{
public:
    virtual ~FileOpenDialog() = default;
    // The chosen files in the dialog's order, or nullopt when the user cancelled. An entry is
    // an empty string for a chosen file that has no local path.
    virtual QCoro::Task<std::optional<QStringList>> openFiles() = 0;
    // The chosen folder, or nullopt when the user cancelled; empty for one without a local
    // path. Dialogs of most platforms cannot offer files and folders in one choice.
    virtual QCoro::Task<std::optional<QString>> openFolder() = 0;
};
