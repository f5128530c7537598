#pragma once

#include <QString>
#include <QStringList>

// Runs the built veltra-cli as a separate process, as on a workstation
// without configuration and without a display: no VELTRA_* settings, HOME
// and the data folder inside `folder`, which is also the working folder.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// `env`: extra KEY=VALUE settings. `stdinFile` empty: no input; "-": the
// standard input closed altogether.
CliRun runCli(const QString& program, const QString& folder, const QStringList& args,
              const QStringList& env = {}, const QString& stdinFile = {});
