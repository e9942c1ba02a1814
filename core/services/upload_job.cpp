/*
 * Sends one local file to a peer's receiver as one POST and judges the answer. run puts the file's
 * name, the sender and, for a file of a folder, its place and token in headers, then awaits
 * HttpClient::postFile with m_handle, whose signal paces the progress reports. A 2xx status
 * completes; any other status throws.
 */
#include "services/upload_job.h"

#include "http/http_client.h"
#include "protocol/protocol.h"
#include "services/transfer_progress.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>

#include <stdexcept>

namespace {

QString answerText(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    // Invalid bytes throw instead of reaching the user as replacement characters.
    if (decoder.hasError())
        throw std::runtime_error("the answer is not valid UTF-8 text");
    return text;
}

} // namespace

UploadJob::UploadJob(NearbyPeer peer, QString path, QString senderName,
                     std::optional<InFolder> inFolder)
    : m_peer(std::move(peer)), m_path(std::move(path)), m_senderName(std::move(senderName)),
      m_inFolder(std::move(inFolder))
{}

QCoro::Task<> UploadJob::run(Progress progress)
{
    TransferProgress measured;
    QObject::connect(&m_handle, &UploadHandle::progressed, &m_handle, [&] {
        // The handle gives a running total, so the difference from what was already counted is the
        // new piece: 3000 sent after 1000 counted adds 2000.
        if (measured.add(m_handle.sent() - measured.done()) && progress)
            progress(measured.done(), measured.bytesPerSecond());
    });
    // The lambda holds references into this frame, so the connection is cut however run ends.
    const auto disconnect = qScopeGuard([this] { m_handle.disconnect(&m_handle); });
    const QString url = QStringLiteral("http://%1:%2%3")
                            .arg(m_peer.address().toString())
                            .arg(m_peer.transferPort())
                            .arg(QLatin1String(Protocol::transferPath));
    // A larger number would wrap in the quint16 below; the check comes after the url so that the
    // message can show it.
    if (m_peer.transferPort() > 65535)
        throw std::runtime_error("no such port: " + url.toStdString());
    QList<std::pair<QByteArray, QByteArray>> headers{
        {"content-type", "application/octet-stream"},
        {Protocol::fileNameHeader, Protocol::encodeHeader(QFileInfo(m_path).fileName())},
        {Protocol::senderHeader, Protocol::encodeHeader(m_senderName)}};
    if (m_inFolder) {
        headers.append(
            {Protocol::relativePathHeader, Protocol::encodeHeader(m_inFolder->relativePath)});
        headers.append({Protocol::folderIdHeader, m_inFolder->folderId});
    }
    const HttpClient::Answer answer = co_await HttpClient::postFile(
        m_peer.address(), quint16(m_peer.transferPort()), Protocol::transferPath, headers, m_path,
        connectTimeout, std::chrono::seconds(60), &m_handle);
    // A delivered file is delivered, whatever the answer's body holds.
    if (answer.status >= 200 && answer.status <= 299)
        co_return;
    if (m_inFolder && answer.status == Protocol::folderRefusedStatus)
        throw FolderRefused(answerText(answer.body).toStdString());
    throw std::runtime_error(
        (answerText(answer.body) + QStringLiteral(", uri = ") + url).toStdString());
}
