#pragma once

#include "models/transfer_record.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

class HttpRequest;

// One file coming in on a POST: from the request's head to a complete file in the inbox.
// Nothing is left in the inbox unless the whole body arrived.
class Reception
{
public:
    using Clock = std::function<QDateTime()>;

    Reception(HttpRequest &request, QString inbox, Clock now);

    // Stores the body under the first free name and returns the received entry. Throws
    // std::runtime_error with the reason when the file cannot be stored whole.
    QCoro::Task<TransferRecord> run();

private:
    HttpRequest &m_request;
    QString m_inbox;
    Clock m_now;
};
