/*
 * Opens Qt's file dialog without blocking, awaits its finished signal, and returns the chosen
 * paths, or nullopt on cancel. Each dialog starts in m_folder, which open moves to the folder of
 * the first local choice, so the next dialog opens where the user left off.
 */
#include "qt_file_open_dialog.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <memory>

QtFileOpenDialog::QtFileOpenDialog(QWindow *parentWindow)
    : m_parentWindow(parentWindow), m_folder(QDir::homePath())
{}

QCoro::Task<std::optional<QStringList>> QtFileOpenDialog::openFiles()
{
    return open(QFileDialog::ExistingFiles);
}

QCoro::Task<std::optional<QString>> QtFileOpenDialog::openFolder()
{
    const std::optional<QStringList> chosen = co_await open(QFileDialog::Directory);
    if (!chosen)
        co_return std::nullopt;
    // value(0) gives an empty string if the dialog accepted with nothing chosen.
    co_return chosen->value(0);
}

QCoro::Task<std::optional<QStringList>> QtFileOpenDialog::open(QFileDialog::FileMode mode)
{
    // Owned by this frame across the await and destroyed when open returns.
    auto dialog = std::make_unique<QFileDialog>();
    dialog->setFileMode(mode);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDirectory(m_folder);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->winId(); // creates the native window so it can be tied to the main window
    if (m_parentWindow && dialog->windowHandle() != nullptr)
        dialog->windowHandle()->setTransientParent(m_parentWindow);
    dialog->open();
    const auto result = co_await qCoro(dialog.get(), &QFileDialog::finished);
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    QStringList paths;
    // A URL outside the local file system becomes an empty path.
    for (const QUrl &url : dialog->selectedUrls())
        paths.append(url.isLocalFile() ? url.toLocalFile() : QString());
    // The folder the user was looking at: a chosen folder's parent, like a chosen file's.
    if (!paths.isEmpty() && !paths.first().isEmpty())
        m_folder = QFileInfo(QDir::cleanPath(paths.first())).absolutePath();
    co_return paths;
}
