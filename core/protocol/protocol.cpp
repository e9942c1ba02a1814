/*
 * Builds the discovery addresses from the protocol's constant strings and codes text headers.
 * encodeHeader writes UTF-8 as padded URL-safe base64. decodeHeader accepts either alphabet and
 * returns an empty string for a missing value, malformed base64 or invalid UTF-8.
 */
#include "protocol/protocol.h"

#include <QUtf8StringView>

namespace {

// Padded base64 in either alphabet, at most two "=" and only at the end.
bool isPaddedBase64(const QByteArray &value)
{
    if (value.isEmpty() || value.size() % 4 != 0)
        return false;
    // Only trailing padding is skipped in the scan, so an "=" anywhere else fails. A value whose
    // length is not a multiple of 4, such as one of six characters, is rejected before the scan.
    const qsizetype padding = value.endsWith("==") ? 2 : value.endsWith('=') ? 1 : 0;
    for (qsizetype i = 0; i < value.size() - padding; ++i) {
        const char c = value[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '-' ||
                              c == '_';
        if (!alphabet)
            return false;
    }
    return true;
}

} // namespace

QHostAddress Protocol::multicastAddress()
{
    return QHostAddress(QString::fromLatin1(multicastGroup));
}

QHostAddress Protocol::broadcastAddress()
{
    return QHostAddress(QString::fromLatin1(broadcast));
}

QByteArray Protocol::encodeHeader(const QString &text)
{
    return text.toUtf8().toBase64(QByteArray::Base64UrlEncoding);
}

QString Protocol::decodeHeader(const std::optional<QByteArray> &value)
{
    if (!value || !isPaddedBase64(*value))
        return {};
    QByteArray standard = *value;
    // Mapped to the standard alphabet before decoding, so a value mixing both alphabets is
    // accepted too.
    standard.replace('-', '+').replace('_', '/');
    const auto decoded =
        QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !QUtf8StringView(*decoded).isValidUtf8())
        return {};
    return QString::fromUtf8(*decoded);
}
