#pragma once

#include "facilities/file_open_dialog.h"

#include <QObject>

// A file dialog that answers what the test set. With stayOpen, each dialog waits until the
// test calls close(), so the test can act while it is open.
class FakeFileOpenDialog : public QObject, public FileOpenDialog
{
    Q_OBJECT

public:
    using QObject::QObject;

    QCoro::Task<std::optional<QStringList>> openFiles() override;
    QCoro::Task<std::optional<QString>> openFolder() override;
    void close() { emit closed(); }

    std::optional<QStringList> answer;   // nullopt: the user cancels
    std::optional<QString> folderAnswer; // the same for a folder
    bool stayOpen = false;
    int opened = 0;
    int foldersOpened = 0;

signals:
    void closed();

private:
    QCoro::Task<> waitToClose();
};
