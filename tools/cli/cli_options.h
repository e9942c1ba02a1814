#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

enum class CliCommand { help, version, receive, peers, send, doctor };

// Process exit codes, so scripts can tell the failures apart.
namespace CliExit {
constexpr int ok = 0;
constexpr int failed = 1; // a transfer failed, or the service could not start
constexpr int usage = 2;  // bad command, option or file
constexpr int noPeer = 3; // nothing heard, no peer matches --to, or none at the given address
} // namespace CliExit

struct CliOptions
{
    CliCommand command = CliCommand::help;
    std::chrono::milliseconds wait{0};
    QString to; // a peer's name or id; empty picks the first listed peer
    // HOST:PORT of a receiver to reach directly, past discovery (send --to-address, peers
    // --address); checked when the command runs.
    QString address;
    bool json = false; // send, receive: events as JSON lines instead of text
    QStringList files;
};

struct CliParseResult
{
    std::optional<CliOptions> options;
    QString error; // set when options is absent
};

// Reads the arguments after the program name.
CliParseResult parseCliArguments(const QStringList &arguments);
QString cliUsage();
QString cliVersion();
