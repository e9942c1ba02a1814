#include "support/fake_file_open_dialog.h"

#include "support/fake_answer.h"

#include <QCoroSignal>

QCoro::Task<std::optional<QStringList>> FakeFileOpenDialog::openFiles()
{
    ++opened;
    if (stayOpen)
        co_await qCoro(this, &FakeFileOpenDialog::closed);
    else
        co_await laterTurn();
    co_return answer;
}
