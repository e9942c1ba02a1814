/*
 * Installs a process-wide Qt message handler for the object's lifetime. The handler is static, so
 * it reaches the capture through a file-level pointer, stores each message, and hands it on to the
 * handler installed before. The pointer holds one capture at a time, and the destructor puts the
 * earlier handler back.
 */
#include "support/log_capture.h"

namespace {
LogCapture *current = nullptr;
} // namespace

LogCapture::LogCapture()
{
    current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

QStringList LogCapture::linesStartingWith(const QString &prefix) const
{
    QStringList found;
    for (const QString &line : m_lines)
        if (line.startsWith(prefix))
            found.append(line);
    return found;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Messages that come in after the capture is gone are dropped here.
    if (current == nullptr)
        return;
    current->m_lines.append(message);
    // Handing the message on keeps it in the test's output as well.
    if (current->m_previous != nullptr)
        current->m_previous(type, context, message);
}
