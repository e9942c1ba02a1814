// Any header value, and any decoded text, through the making of a stored file's (or a sent
// folder's) name: the result is always one path component inside the inbox, never "." or "..", with
// no "/" or NUL, short enough for the file system, whatever number the name gets to be unique.
#include "protocol/protocol.h"
#include "services/file_names.h"

#include <QDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString inbox = QStringLiteral("/inbox");

void check(const QString &safeName)
{
    for (const int n : {0, 1, 99, 2'000'000'000})
        for (const auto kind : {FileNames::Kind::file, FileNames::Kind::folder}) {
            const QString name = FileNames::candidateName(safeName, n, kind);
            const bool bad = name.isEmpty() || name == u"." || name == u".." ||
                             name.contains(u'/') || name.contains(QChar(u'\0')) ||
                             name.toUtf8().size() > FileNames::maxNameBytes ||
                             QDir::cleanPath(QDir(inbox).filePath(name)) != inbox + u'/' + name;
            if (bad) {
                std::fprintf(stderr, "bad name for candidate %d: %s (%lld UTF-8 bytes; path %s)\n",
                             n, qPrintable(name), qlonglong(name.toUtf8().size()),
                             qPrintable(QDir::cleanPath(QDir(inbox).filePath(name))));
                std::abort();
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'773'480'413'000);
    check(FileNames::safeFileName(Protocol::decodeHeader(raw), now));
    check(FileNames::safeFileName(QString::fromUtf8(raw), now));
    check(FileNames::safeFileName(
        QString::fromUtf16(reinterpret_cast<const char16_t *>(data), qsizetype(size / 2)), now));
    return 0;
}
