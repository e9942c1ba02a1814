/*
 * Sends files to a nearby peer one at a time over HTTP and keeps the activity list current for
 * each. sendFiles goes through the paths in order. For each path it adds a record, either as
 * sending or, when the path is not a regular file, as failed at once. It then awaits postFile and
 * replaces that same record with sent or failed. postFile builds the headers, posts the file
 * through HttpClient and throws on any status outside 200–299; sendFiles catches that, so one
 * failed file does not stop the rest.
 */
#include "services/nearby_transfer_service.h"

#include "http/http_client.h"
#include "services/uuid.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Beyond the connection attempt, only a receiver that stops moving ends an upload (see
// HttpClient): a large file or a slow peer may take any time.
constexpr auto connectTimeout = 8s;
// Message stored on the failed record of a path that is not a regular file.
const QString unavailable = QStringLiteral("File unavailable");

QByteArray encodeHeader(const QString &text)
{
    // Base64url keeps any UTF-8 text within header-safe characters: letters, digits, '-', '_' and
    // '=' padding.
    return text.toUtf8().toBase64(QByteArray::Base64UrlEncoding);
}

QString answerText(const QByteArray &body)
{
    // Stateless decoding takes the whole body at once, and hasError then reports any invalid byte
    // sequence in it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw std::runtime_error("the answer is not valid UTF-8 text");
    return text;
}

} // namespace

QCoro::Task<> NearbyTransferService::sendFiles(NearbyPeer peer, QStringList paths)
{
    // A port of zero or below means the peer announced no receiver; then no record is made for any
    // path.
    if (peer.transferPort() <= 0)
        co_return;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString path = paths.at(i);
        const QFileInfo file(path);
        // A fresh id per file lets replaceActivity find exactly this row later.
        const QString id = newUuid();
        const QDateTime createdAt = now();
        // Tested right before the length is taken: a file that vanishes in between is as
        // unavailable as one that was never there, and the files after it are still sent.
        if (!file.isFile()) {
            addActivity(TransferRecord(id, file.fileName(), peer.name(),
                                       TransferDirection::outgoing, TransferStatus::failed,
                                       createdAt, std::nullopt, unavailable));
            continue;
        }
        const TransferRecord sending(id, file.fileName(), peer.name(), TransferDirection::outgoing,
                                     TransferStatus::sending, createdAt, file.size());
        addActivity(sending);
        std::optional<QString> failure;
        try {
            co_await postFile(peer, path);
        } catch (const std::exception &error) {
            // The exception text becomes the record's message, which the activity list shows for
            // failed rows.
            failure = QString::fromUtf8(error.what());
        }
        replaceActivity(failure ? sending.copyWith(TransferStatus::failed, *failure)
                                : sending.copyWith(TransferStatus::sent));
    }
}

QCoro::Task<> NearbyTransferService::postFile(NearbyPeer peer, QString path)
{
    const QString url = QStringLiteral("http://%1:%2/transfer")
                            .arg(peer.address().toString())
                            .arg(peer.transferPort());
    // The URL is built first so the error can name it; a larger port would not survive the quint16
    // conversion below.
    if (peer.transferPort() > 65535)
        throw std::runtime_error("no such port: " + url.toStdString());
    const QList<std::pair<QByteArray, QByteArray>> headers{
        {"content-type", "application/octet-stream"},
        {"x-tovaro-file-name", encodeHeader(QFileInfo(path).fileName())},
        {"x-tovaro-sender", encodeHeader(displayName())}};
    const HttpClient::Answer answer = co_await HttpClient::postFile(
        peer.address(), quint16(peer.transferPort()), "/transfer", headers, path, connectTimeout);
    if (answer.status < 200 || answer.status > 299)
        throw std::runtime_error(
            (answerText(answer.body) + QStringLiteral(", uri = ") + url).toStdString());
}
