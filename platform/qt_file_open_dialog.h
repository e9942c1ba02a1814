#pragma once

#include "facilities/file_open_dialog.h"

#include <QPointer>
#include <QWindow>

// Qt's file dialog (native where the platform theme offers one), opened without blocking
// the event loop and kept in front of the main window.
class QtFileOpenDialog : public FileOpenDialog
{
public:
    explicit QtFileOpenDialog(QWindow *parentWindow);

    QCoro::Task<std::optional<QStringList>> openFiles() override;

private:
    QPointer<QWindow> m_parentWindow;
};
