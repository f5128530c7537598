/*
 * Starts the program as a child process with VELTRA_* and display settings removed and HOME, data
 * and config paths inside the folder, then waits up to two minutes and returns its exit code,
 * output and errors.
 */
#include "clirun.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

CliRun runCli(const QString& program, const QString& folder, const QStringList& args, const QStringList& env,
              const QString& stdinFile)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& key : e.keys())
        if (key.startsWith("VELTRA_"))
            e.remove(key);
    for (const char* key : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        e.remove(key);
    const QDir dir(folder);
    e.insert("VELTRA_CONFIG", dir.filePath("none.ini"));
    e.insert("HOME", folder);
    e.insert("XDG_DATA_HOME", dir.filePath("data"));
    // Each KEY=VALUE splits at its first '=' ("A=b=c" sets A to "b=c") and, inserted last,
    // overrides the settings above.
    for (const QString& kv : env)
        e.insert(kv.section('=', 0, 0), kv.section('=', 1));

    QProcess p;
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(folder);
    if (stdinFile == "-") {
        p.setProgram("/bin/sh");
        // The shell closes stdin with <&- and execs the program as $0 with the args as $@, so it
        // starts with no standard input.
        p.setArguments(QStringList{"-c", "exec \"$0\" \"$@\" <&-", program} + args);
    } else {
        p.setProgram(program);
        p.setArguments(args);
        p.setStandardInputFile(stdinFile.isEmpty() ? QProcess::nullDevice() : stdinFile);
    }
    p.start();
    CliRun r;
    // A guard against a process that never ends, not a measure of speed.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = "did not end";
        return r;
    }
    // A crash reports -1 instead of an exit code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
