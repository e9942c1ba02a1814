#pragma once

#include "facilities/file_open_dialog.h"

#include <QFileDialog>
#include <QPointer>
#include <QWindow>

// Qt's file dialog (native where the platform theme offers one), opened without blocking
// the event loop and kept in front of the main window.
class QtFileOpenDialog : public FileOpenDialog
{
public:
    explicit QtFileOpenDialog(QWindow *parentWindow);

    QCoro::Task<std::optional<QStringList>> openFiles() override;
    QCoro::Task<std::optional<QString>> openFolder() override;

private:
    // The chosen entries, local paths or "", or nullopt when cancelled.
    QCoro::Task<std::optional<QStringList>> open(QFileDialog::FileMode mode);

    QPointer<QWindow> m_parentWindow;
    // Where the next dialog opens: the folder the last choice was made in. Not the working
    // folder, which for a program started from a desktop menu means nothing to the user.
    QString m_folder;
};
