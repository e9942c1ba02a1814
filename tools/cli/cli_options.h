#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

enum class CliCommand { help, version, receive, peers, send };

// Process exit codes, so scripts can tell the failures apart.
namespace CliExit {
constexpr int ok = 0;
constexpr int failed = 1; // a transfer failed, or the service could not start
constexpr int usage = 2;  // bad command, option or file
constexpr int noPeer = 3; // nothing heard, or no peer matches --to
} // namespace CliExit

struct CliOptions
{
    CliCommand command = CliCommand::help;
    std::chrono::milliseconds wait{0};
    QString to; // a peer's name or id; empty picks the first listed peer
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
