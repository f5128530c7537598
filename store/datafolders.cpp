/*
 * Builds the list of folders the program's files are looked up in, starting with the executable's
 * own folder and then the shared data folder one level up, and finds a named file in them.
 * findFileIn walks the list in order, so an earlier folder's copy always wins.
 */
#include "store/datafolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace store {

QStringList programDataFolders()
{
    const QDir own(QCoreApplication::applicationDirPath());
    // cleanPath removes the "..", so a program in /opt/x/bin gives /opt/x/share/veltra.
    return {own.absolutePath(), QDir::cleanPath(own.absoluteFilePath(QStringLiteral("../share/veltra")))};
}

QString findFileIn(const QStringList& folders, const QString& name)
{
    for (const QString& folder : folders) {
        const QFileInfo f(QDir(folder), name);
        if (f.isFile())
            return f.absoluteFilePath();
    }
    return {};
}

}  // namespace store
