#include "qt_file_open_dialog.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QUrl>

#include <memory>

QtFileOpenDialog::QtFileOpenDialog(QWindow *parentWindow) : m_parentWindow(parentWindow) {}

QCoro::Task<std::optional<QStringList>> QtFileOpenDialog::openFiles()
{
    auto dialog = std::make_unique<QFileDialog>();
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->winId(); // creates the native window so it can be tied to the main window
    if (m_parentWindow && dialog->windowHandle() != nullptr)
        dialog->windowHandle()->setTransientParent(m_parentWindow);
    dialog->open();
    const auto result = co_await qCoro(dialog.get(), &QFileDialog::finished);
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    QStringList paths;
    for (const QUrl &url : dialog->selectedUrls())
        paths.append(url.isLocalFile() ? url.toLocalFile() : QString());
    co_return paths;
}
