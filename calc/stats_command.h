#pragma once

#include <QStringList>
#include <QTextStream>

namespace calc {

// `veltra-cli stats`: robust statistics of one sample and component read from
// standard input. Returns the process exit code.
int runStatsCommand(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err);

}
