// tovaro-cli: a headless Tovaro instance for scripts, servers and tests.
#include "cli_commands.h"
#include "cli_options.h"
#include "doctor.h"
#include "facilities/system_standard_folders.h"
#include "log.h"
#include "services/nearby_transfer_service.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace {

// Not a coroutine itself: it hands back the task of the chosen command. help and version are
// answered in main before any service exists, so they never arrive here.
QCoro::Task<int> runCommand(NearbyTransferService &service, const CliOptions &options)
{
    switch (options.command) {
    case CliCommand::receive:
        return runReceive(service, options.json);
    case CliCommand::peers:
        return runPeers(service, options);
    case CliCommand::send:
        return runSend(service, options);
    case CliCommand::doctor:
        return runDoctor(options.wait);
    case CliCommand::help:
    case CliCommand::version:
        break;
    }
    Q_UNREACHABLE();
}

// Options are taken by value, so the reference passed to runCommand points into this coroutine's
// own copy and outlives the caller's.
QCoro::Task<> runAndExit(NearbyTransferService &service, CliOptions options)
{
    const int code = co_await runCommand(service, options);
    QCoreApplication::exit(code);
}

// Turns a failed launch into an exception for the service that calls it through its dependencies.
void startDetached(const QString &program, const QStringList &arguments)
{
    if (!QProcess::startDetached(program, arguments))
        throw std::runtime_error("could not start " + program.toStdString());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Log::useBarePattern();
    // Its own name gives it a device_id of its own, apart from a desktop instance of the user.
    QCoreApplication::setApplicationName(QStringLiteral("tovaro-cli"));

    // mid(1) drops the program name.
    const auto parsed = parseCliArguments(app.arguments().mid(1));
    if (!parsed.options) {
        std::fputs(qPrintable(QStringLiteral("tovaro-cli: %1\n\n%2").arg(parsed.error, cliUsage())),
                   stderr);
        return CliExit::usage;
    }
    if (parsed.options->command == CliCommand::help) {
        std::fputs(qPrintable(cliUsage()), stdout);
        return CliExit::ok;
    }
    if (parsed.options->command == CliCommand::version) {
        std::fputs(qPrintable(cliVersion()), stdout);
        return CliExit::ok;
    }

    // Declared before the service, so the folders it points to outlive it.
    SystemStandardFolders folders;
    ServiceDependencies dependencies;
    dependencies.folders = &folders;
    dependencies.startDetached = startDetached;
    NearbyTransferService service(std::move(dependencies));

    // Held outside the lambda so the running task lives until exec returns.
    QCoro::Task<> command;
    // Started from the event loop, so that its exit code reaches a running loop.
    QTimer::singleShot(0, &app, [&] { command = runAndExit(service, *parsed.options); });
    // Returns the code that runAndExit passes to QCoreApplication::exit.
    return app.exec();
}
