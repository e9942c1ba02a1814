/*
 * Turns an argument list whose first element names the command into CliOptions, or into an error
 * message. The remaining elements are options and, for send only, file paths. Each option is
 * accepted only by the commands that use it. A value may be attached with '=' or given as the next
 * argument, and --wait is bounded to a day. The help and version texts printed by the tool are
 * also built here.
 */
#include "cli_options.h"

#include <cmath>

namespace {

using namespace std::chrono_literals;

// Defaults for --wait: the peers and doctor commands listen 3 s, and send waits up to 10 s for its
// peer.
constexpr auto defaultPeersWait = 3s;
constexpr auto defaultSendWait = 10s;
// The upper bound for --wait, in seconds: one day, 86400 s.
constexpr double longestWaitSeconds = 24 * 3600;

// Names are matched exactly and case-sensitively; help and version also accept their dashed
// spellings as the first word.
std::optional<CliCommand> commandNamed(const QString &name)
{
    if (name == QLatin1String("receive"))
        return CliCommand::receive;
    if (name == QLatin1String("peers"))
        return CliCommand::peers;
    if (name == QLatin1String("send"))
        return CliCommand::send;
    if (name == QLatin1String("doctor"))
        return CliCommand::doctor;
    if (name == QLatin1String("help") || name == QLatin1String("-h") ||
        name == QLatin1String("--help"))
        return CliCommand::help;
    if (name == QLatin1String("--version"))
        return CliCommand::version;
    return std::nullopt;
}

// Accepts fractional seconds and rounds them to the nearest millisecond: "1.5" becomes 1500 ms,
// and "0.0004" becomes 0 ms. Text that is not a number, a value that is not finite, a negative
// value and anything above a day are refused.
std::optional<std::chrono::milliseconds> parseSeconds(const QString &text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > longestWaitSeconds)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

CliParseResult failure(const QString &error)
{
    return {std::nullopt, error};
}

} // namespace

CliParseResult parseCliArguments(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return failure(QStringLiteral("no command given"));
    const auto command = commandNamed(arguments.first());
    if (!command)
        return failure(QStringLiteral("unknown command '%1'").arg(arguments.first()));

    CliOptions options;
    options.command = *command;
    // Every command except send starts with the shorter default, whether or not it accepts --wait.
    options.wait = *command == CliCommand::send ? defaultSendWait : defaultPeersWait;
    const bool takesWait = *command == CliCommand::peers || *command == CliCommand::send ||
                           *command == CliCommand::doctor;
    const bool isSend = *command == CliCommand::send;
    const bool isPeers = *command == CliCommand::peers;

    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        // A lone "-" and everything after "--" count as file names, so a file whose name begins
        // with a dash can be given after "--". Any positional argument is an error for commands
        // other than send.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) ||
            argument == QLatin1String("-")) {
            if (!isSend)
                return failure(QStringLiteral("unexpected argument '%1'").arg(argument));
            options.files.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Help or version anywhere ends parsing at once and succeeds, even if later arguments are
        // bad. Errors in earlier arguments have already been returned.
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            options.command = CliCommand::help;
            return {options, {}};
        }
        if (argument == QLatin1String("--version")) {
            options.command = CliCommand::version;
            return {options, {}};
        }
        // --json is known only to send and receive; for any other command it falls through to the
        // unknown-option error below.
        if (argument == QLatin1String("--json") && (isSend || *command == CliCommand::receive)) {
            options.json = true;
            continue;
        }
        // --name=value and --name value are both accepted.
        QString name = argument;
        std::optional<QString> value;
        // "--wait=5" splits into the name "--wait" and the value "5". "--to=" yields an empty
        // value that still counts as given, so the next argument is not taken.
        if (const auto equals = argument.indexOf(QLatin1Char('=')); equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        }
        const bool known = (name == QLatin1String("--wait") && takesWait) ||
                           (name == QLatin1String("--to") && isSend) ||
                           (name == QLatin1String("--to-address") && isSend) ||
                           (name == QLatin1String("--address") && isPeers);
        if (!known)
            return failure(QStringLiteral("unknown option '%1'").arg(name));
        // Without '=', the next argument is taken as the value even if it starts with a dash:
        // "--to --json" sets the peer to "--json".
        if (!value) {
            if (i + 1 >= arguments.size())
                return failure(QStringLiteral("option '%1' needs a value").arg(name));
            value = arguments[++i];
        }
        if (name == QLatin1String("--to")) {
            // A blank or whitespace-only peer is refused here; address values are passed on
            // unchecked.
            if (value->trimmed().isEmpty())
                return failure(QStringLiteral("option '--to' needs a peer name or id"));
            options.to = *value;
        } else if (name == QLatin1String("--to-address") || name == QLatin1String("--address")) {
            options.address = *value;
        } else {
            const auto wait = parseSeconds(*value);
            if (!wait)
                return failure(QStringLiteral("option '--wait' needs a number of seconds from 0 "
                                              "to %1, not '%2'")
                                   .arg(longestWaitSeconds)
                                   .arg(*value));
            options.wait = *wait;
        }
    }
    // These checks run after the loop, so options and files may come in any order.
    if (isSend && options.files.isEmpty())
        return failure(QStringLiteral("send: no files given"));
    // Both --to and --to-address choose the target, so giving both is refused; --wait may still
    // accompany either.
    if (isSend && !options.to.isEmpty() && !options.address.isEmpty())
        return failure(QStringLiteral("send: give --to or --to-address, not both"));
    return {options, {}};
}

QString cliUsage()
{
    return QStringLiteral(
        "usage: tovaro-cli COMMAND [OPTIONS]\n"
        "\n"
        "A headless Tovaro instance: it announces itself, hears the others and receives files\n"
        "into the Tovaro folder in Downloads while it runs.\n"
        "\n"
        "commands:\n"
        "  receive [--json]            receive files until interrupted; one line per file\n"
        "  peers [--wait SECONDS]      list the peers heard within SECONDS (default 3)\n"
        "  send FILE... [--to PEER] [--wait SECONDS] [--json]\n"
        "                              send the files to PEER (a name or an id), or to the\n"
        "                              first peer listed; waits up to SECONDS (default 10)\n"
        "                              for it to be heard; a folder goes whole, without its\n"
        "                              links and special files\n"
        "  send FILE... --to-address HOST:PORT\n"
        "                              send the files straight to the receiver at HOST:PORT\n"
        "                              (its port is shown in its window), past discovery\n"
        "  peers --address HOST:PORT   show the instance at HOST:PORT, past discovery\n"
        "  doctor [--wait SECONDS]     check what discovery sees on this computer and say\n"
        "                              what stands in its way (listens SECONDS, default 3)\n"
        "  --help, --version           print this help, or the version, and end\n"
        "\n"
        "send and receive draw a progress bar per file on standard error when it is a\n"
        "terminal. With --json, standard output gets one JSON object per line instead:\n"
        "  event           \"started\", \"progress\" (at most once a second), \"done\" or\n"
        "                  \"failed\"\n"
        "  id              the transfer's id; direction \"outgoing\" or \"incoming\"\n"
        "  file, peer      the file's name and the other side's name\n"
        "  bytes, total    bytes moved so far, and the file's size (null when unknown)\n"
        "  bytesPerSecond  the smoothed speed\n"
        "  message         why it failed (\"failed\" only)\n"
        "\n"
        "exit status: 0 done, 1 a transfer failed or the service could not start,\n"
        "2 bad command, option or file, 3 no peer heard, none matches --to, or no receiver\n"
        "at the given address\n");
}

// The version macro must expand to a string literal, since it is joined to the adjacent literals
// at compile time.
QString cliVersion()
{
    return QStringLiteral("tovaro-cli " TOVARO_VERSION "\n");
}
