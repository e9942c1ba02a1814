#pragma once

#include <QCoroTask>
#include <QStringList>

#include <optional>

// The platform's file-open dialog: several files of any type, no initial folder, no title.
class FileOpenDialog
{
public:
    virtual ~FileOpenDialog() = default;
    // The chosen files in the dialog's order, or nullopt when the user cancelled. An entry is
    // an empty string for a chosen file that has no local path.
    virtual QCoro::Task<std::optional<QStringList>> openFiles() = 0;
};
