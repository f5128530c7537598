#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QFile;

namespace store {

// Limits on what the program reads from files it is given. No real input
// comes near them; beyond them the file is refused with a message naming
// the limit, before it can take the machine's memory or time.
inline constexpr qint64 kMaxTextFileBytes = 16ll << 20;        // a text file of results
inline constexpr qint64 kMaxWorkbookFileBytes = 256ll << 20;   // a workbook read whole (.xls)
inline constexpr qint64 kMaxPackagePartBytes = 128ll << 20;    // one part of a zip package, unpacked
inline constexpr int kMaxPackageRatio = 100;                   // unpacked bytes per packed byte
inline constexpr qint64 kRatioCheckedFrom = 1ll << 20;         // smaller parts may pack as they like
inline constexpr int kMaxImportRows = 2000;                    // the import's rectangle
inline constexpr int kMaxImportColumns = 256;

// "16 MB": a limit as the messages name it.
QString byteLimitText(qint64 bytes);

// Why a path cannot be read as an input file: missing, not a regular file
// (a pipe, a device, a directory: these could block or never end), or
// larger than `limit` bytes. Empty when it can.
QString inputFileRefusal(const QString& path, qint64 limit);

// Reads a regular file of at most `limit` bytes whole; the size is checked
// again while reading (the file may grow meanwhile). False with a Polish
// reason in `error` otherwise.
bool readInputFile(const QString& path, qint64 limit, QByteArray& out, QString* error);

// "Plik X jest za duży: ... najwyżej 16 MB."
QString fileTooLargeText(const QString& path, qint64 limit);
// "Skoroszyt X jest odrzucony: część Y po rozpakowaniu przekracza 128 MB."
QString packagePartTooLargeText(const QString& path, const QString& part);
// "... część Y rozpakowuje się ponad 100 razy ..."
QString packagePartRatioText(const QString& path, const QString& part);
// "Prostokąt importu może mieć najwyżej 2000 wierszy i 256 kolumn."
QString importRectangleText();

}  // namespace store
