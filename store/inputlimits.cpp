/*
 * Builds the Polish refusal texts for oversized or unusable input and reads a file within a byte
 * limit. readInputFile first asks inputFileRefusal, which checks existence, regular-file status
 * and size, then opens and reads the file itself.
 */
#include "store/inputlimits.h"

#include <QFile>
#include <QFileInfo>

namespace store {

QString byteLimitText(qint64 bytes)
{
    // Shifting by 20 gives whole mebibytes rounded down: 1,572,864 bytes shows as "1 MB".
    return QStringLiteral("%1 MB").arg(bytes >> 20);
}

QString fileTooLargeText(const QString& path, qint64 limit)
{
    return QStringLiteral("Plik %1 jest za duży: wczytywany plik może mieć najwyżej %2.").arg(path, byteLimitText(limit));
}

QString packagePartTooLargeText(const QString& path, const QString& part)
{
    return QStringLiteral("Skoroszyt %1 jest odrzucony: część %2 po rozpakowaniu przekracza %3.")
        .arg(path, part, byteLimitText(kMaxPackagePartBytes));
}

QString packagePartRatioText(const QString& path, const QString& part)
{
    return QStringLiteral("Skoroszyt %1 jest odrzucony: część %2 rozpakowuje się do ponad %3 razy większej "
                          "objętości, niż zajmuje w pliku.")
        .arg(path, part)
        .arg(kMaxPackageRatio);
}

QString importRectangleText()
{
    return QStringLiteral("Prostokąt importu może mieć najwyżej %1 wierszy i %2 kolumn.")
        .arg(kMaxImportRows)
        .arg(kMaxImportColumns);
}

QString inputFileRefusal(const QString& path, qint64 limit)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("Brak pliku %1.").arg(path);
    // A pipe or a device would block or never end; a directory holds no data.
    if (!info.isFile())
        return QStringLiteral("%1 nie jest zwykłym plikiem (potok, urządzenie albo katalog są odrzucane).").arg(path);
    if (info.size() > limit)
        return fileTooLargeText(path, limit);
    // An empty text means the file is accepted.
    return QString();
}

bool readInputFile(const QString& path, qint64 limit, QByteArray& out, QString* error)
{
    QString why = inputFileRefusal(path, limit);
    if (why.isEmpty()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("Nie można otworzyć pliku %1: %2").arg(path, f.errorString());
        } else {
            // Reading one byte past the limit catches a file that grew after the size check,
            // without reading all of it.
            QByteArray data = f.read(limit + 1);
            if (data.size() > limit)
                why = fileTooLargeText(path, limit);
            else
                out = std::move(data);
        }
    }
    // `error` may be null. On any refusal `out` is left unchanged.
    if (!why.isEmpty() && error)
        *error = why;
    return why.isEmpty();
}

}  // namespace store
