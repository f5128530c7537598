#pragma once

#include <QString>
#include <QStringList>

namespace store {

// The folders the program's own files (print and report templates, the
// manual, translations) are looked up in, in this order: the program's own
// folder (a build tree, or an installation that keeps everything together),
// then the shared data folder of an installation, <prefix>/share/veltra
// beside <prefix>/bin.
QStringList programDataFolders();

// The first of `folders` holding a file called `name`, as an absolute path;
// empty when none does.
QString findFileIn(const QStringList& folders, const QString& name);

}  // namespace store
