#pragma once

// What instances say to each other, in one place: where beacons go, the HTTP paths and header
// names of a transfer, and how header values carry text.

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <optional>

namespace Protocol {

// Discovery: every beacon goes to this UDP port of the group, of the limited broadcast
// address and of each network's broadcast address.
inline constexpr quint16 discoveryPort = 47872;
inline constexpr char multicastGroup[] = "239.72.78.70";
inline constexpr char broadcast[] = "255.255.255.255";
// The "protocol" member every beacon carries; any other value is a foreign datagram.
inline constexpr char beaconTag[] = "tovaro-v1";

// The receiver's HTTP surface.
inline constexpr char healthPath[] = "/health";
inline constexpr char transferPath[] = "/transfer";
inline constexpr char fileNameHeader[] = "x-tovaro-file-name";
inline constexpr char senderHeader[] = "x-tovaro-sender";
// A file of a sent folder: its path from the folder's parent ("photos/2024/a.jpg"), encoded like
// the name, and a token that the sender makes once per sent folder, sent as it is.
inline constexpr char relativePathHeader[] = "x-tovaro-relative-path";
inline constexpr char folderIdHeader[] = "x-tovaro-folder-id";
// The answer to a file of a folder the receiving user cancelled: the sender sends no more of
// that folder.
inline constexpr int folderRefusedStatus = 410;

QHostAddress multicastAddress();
QHostAddress broadcastAddress();

// Header values carry UTF-8 text as padded base64url, so any name survives a header line.
QByteArray encodeHeader(const QString &text);
// The text a header carries, or "" when it is absent or is not padded base64 (either
// alphabet) of UTF-8 text.
QString decodeHeader(const std::optional<QByteArray> &value);

} // namespace Protocol
