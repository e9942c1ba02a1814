/*
 * Both dialogs count their openings, wait as the close rule says, then return whatever answer is
 * set at that moment.
 */
#include "support/fake_file_open_dialog.h"

#include "support/fake_answer.h"

#include <QCoroSignal>

QCoro::Task<> FakeFileOpenDialog::waitToClose()
{
    // Without stayOpen the answer still comes a turn later, never synchronously.
    if (stayOpen)
        co_await qCoro(this, &FakeFileOpenDialog::closed);
    else
        co_await laterTurn();
}

QCoro::Task<std::optional<QStringList>> FakeFileOpenDialog::openFiles()
{
    ++opened;
    co_await waitToClose();
    co_return answer;
}

QCoro::Task<std::optional<QString>> FakeFileOpenDialog::openFolder()
{
    ++foldersOpened;
    co_await waitToClose();
    co_return folderAnswer;
}
