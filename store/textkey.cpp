/*
 * Builds the case-folded key under which each database finds two texts equal: servers lowercase
 * every letter, while SQLite folds only A to Z.
 */
#include "store/textkey.h"

#include "store/database.h"

namespace store {

QString textKey(Dialect::Kind kind, const QString& text)
{
    if (kind != Dialect::Kind::SQLite)
        return text.toLower();
    QString key = text;
    for (QChar& ch : key)
        if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            ch = QChar(ch.unicode() + ('a' - 'A'));
    return key;
}

QString textKey(const Database& db, const QString& text)
{
    return textKey(db.dialect().kind(), text);
}

}  // namespace store
