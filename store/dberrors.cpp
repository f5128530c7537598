/*
 * Turns database failures into DbError values of a known kind, naming the declared column when the
 * server's text allows, and turns kinds into Polish sentences for the user. classifySqlError picks
 * a parser by dialect. PostgreSQL errors are sorted by their SQLSTATE code, SQLite errors by the
 * wording of their message, and SQL Server errors by a few phrases. Column names found in a
 * message are mapped back to their schema spelling through the declared tables. checkValue uses
 * the same kinds before any SQL runs, checking and converting a typed value against its column, so
 * a refusal reads alike whether the grid or the server made it.
 */
#include "store/dberrors.h"

#include "store/datetext.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace store {

namespace {

// The declared name of a column mentioned in a server's text, if any.
QString declaredColumn(const QString& table, const QString& mentioned)
{
    // The named table is searched first, then every declared table. A name found nowhere is
    // returned as the server spelled it.
    if (const Table* t = findTable(table))
        if (const Column* c = t->column(mentioned))
            return c->name;
    for (const auto& t : schemaTables())
        if (const Column* c = t.column(mentioned))
            return c->name;
    return mentioned;
}

const Column* declaredColumnOf(const QString& name)
{
    // The first declared table with a column of that name wins.
    for (const auto& t : schemaTables())
        if (const Column* c = t.column(name))
            return c;
    return nullptr;
}

// A constraint named table_column_check / table_column_key: the longest
// declared column name that the constraint name contains after the table.
QString columnFromConstraint(const QString& constraint)
{
    // Tables are tried in schema order, and the first whose name prefix matches with some column
    // decides. For a table orders with columns total and total_value, orders_total_value_check
    // matches both, and the longer name, total_value, is returned.
    const QString lower = constraint.toLower();
    for (const auto& t : schemaTables()) {
        const QString prefix = t.name.toLower() + "_";
        if (!lower.startsWith(prefix))
            continue;
        QString best;
        for (const auto& c : t.columns)
            if (lower.mid(prefix.size()).startsWith(c.name.toLower() + "_") && c.name.size() > best.size())
                best = c.name;
        if (!best.isEmpty())
            return best;
    }
    return {};
}

QString firstMatch(const QString& text, const char* pattern, int group = 1)
{
    const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(pattern)).match(text);
    // No match gives an empty string.
    return m.hasMatch() ? m.captured(group) : QString();
}

DbError fromPostgres(const QString& state, const QString& text)
{
    // The table named in the message narrows the column lookup. It is empty when the message names
    // no relation.
    const QString table = firstMatch(text, R"(relation \"([^\"]+)\")");
    if (state == "23505") {
        // The column comes from the "Key (...)" detail when present, and otherwise from the
        // constraint's name.
        QString col = firstMatch(text, R"(Key \(([^)]+)\))");
        if (col.isEmpty())
            col = columnFromConstraint(firstMatch(text, R"(constraint \"([^\"]+)\")"));
        return DbError(text, DbErrorKind::Duplicate, declaredColumn(table, col));
    }
    if (state == "23502")
        return DbError(text, DbErrorKind::NotNull, declaredColumn(table, firstMatch(text, R"(column \"([^\"]+)\")")));
    if (state == "23514") {
        // A failed CHECK names no column directly, so the column is taken from the constraint
        // name. A text column's check counts as a width limit, and any other check as a range
        // limit.
        const QString col = columnFromConstraint(firstMatch(text, R"(constraint \"([^\"]+)\")"));
        // Our checks on texts keep widths; on numbers they keep types.
        const Column* c = declaredColumnOf(col);
        const DbErrorKind kind = c && c->type == ColumnType::Varchar ? DbErrorKind::TooLong : DbErrorKind::OutOfRange;
        return DbError(text, kind, col);
    }
    if (state == "22001")
        return DbError(text, DbErrorKind::TooLong);
    if (state == "22003")
        return DbError(text, DbErrorKind::OutOfRange);
    if (state == "22P02")
        return DbError(text, DbErrorKind::NotNumber);
    if (state == "22007" || state == "22008")
        return DbError(text, DbErrorKind::NotDate);
    if (state == "22021")
        return DbError(text, DbErrorKind::BadCharacter);
    // SQLSTATE class 08 and the listed 57P codes mean the server connection ended.
    if (state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03")
        return DbError(text, DbErrorKind::ConnectionLost);
    if (state == "3D000" || state == "28000" || state == "28P01" || state == "53300")
        return DbError(text, DbErrorKind::CannotOpen);
    if (state == "40P01" || state == "40001")
        return DbError(text, DbErrorKind::Deadlock);
    if (state == "55P03")
        return DbError(text, DbErrorKind::Busy);
    if (state == "53100")
        return DbError(text, DbErrorKind::DiskFull);
    if (state == "25006" || state == "42501")
        return DbError(text, DbErrorKind::ReadOnly);
    // Any other code keeps the server's text with the default kind.
    return DbError(text);
}

DbError fromSqlite(const QString& text)
{
    // "UNIQUE constraint failed: TQ_Personel.Kod_operatora"
    const QRegularExpressionMatch qualified =
        QRegularExpression(R"((UNIQUE|NOT NULL) constraint failed: (\w+)\.(\w+))").match(text);
    if (qualified.hasMatch()) {
        // The captured table and column are mapped to their declared spelling, and the first word
        // chooses Duplicate or NotNull.
        const QString col = declaredColumn(qualified.captured(2), qualified.captured(3));
        return DbError(text, qualified.captured(1) == "UNIQUE" ? DbErrorKind::Duplicate : DbErrorKind::NotNull, col);
    }
    if (text.contains("CHECK constraint failed")) {
        // The failed expression names its column; widths use length().
        const QString expr = text.mid(text.indexOf("failed") + 6);
        QString col;
        for (const QString& word : expr.split(QRegularExpression(R"(\W+)"), Qt::SkipEmptyParts)) {
            if (const Column* c = declaredColumnOf(word)) {
                col = c->name;
                break;
            }
        }
        const Column* c = declaredColumnOf(col);
        DbErrorKind kind = DbErrorKind::Other;
        if (c)
            kind = c->type == ColumnType::Varchar ? DbErrorKind::TooLong
                   : expr.contains("typeof")     ? DbErrorKind::NotNumber
                                                 : DbErrorKind::OutOfRange;
        if (c && c->type == ColumnType::Decimal && expr.contains("abs("))
            kind = DbErrorKind::OutOfRange;
        return DbError(text, kind, col);
    }
    if (text.contains("database is locked") || text.contains("database table is locked"))
        return DbError(text, DbErrorKind::Busy);
    if (text.contains("unable to open database") || text.contains("file is not a database")
        || text.contains("disk I/O error"))
        return DbError(text, DbErrorKind::CannotOpen);
    // SQLITE_BUSY and SQLITE_LOCKED: another connection kept its lock past our wait.
    if (text.contains("database is locked") || text.contains("database table is locked"))
        return DbError(text, DbErrorKind::Busy);
    if (text.contains("database or disk is full"))
        return DbError(text, DbErrorKind::DiskFull);
    if (text.contains("readonly database") || text.contains("read-only"))
        return DbError(text, DbErrorKind::ReadOnly);
    return DbError(text);
}

QString numberText(const QString& digits)
{
    QString t = digits;
    // The point becomes a comma when the Polish locale uses one, so a limit reads the way the user
    // writes numbers.
    return QLocale(QLocale::Polish).decimalPoint() == "," ? t.replace('.', ',') : t;
}

}  // namespace

bool hasControlCharacter(const QString& text)
{
    // The control category includes tab and newline, so those count too.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

DbError classifySqlError(const QSqlError& e, const QString& serverText, Dialect::Kind kind)
{
    // (Opening failures are told apart where the connection is opened; the
    // SQLite driver reports some statement failures as connection errors.)
    if (serverText.contains("server closed the connection") || serverText.contains("no connection to the server")
        || serverText.contains("terminating connection"))
        return DbError(serverText, DbErrorKind::ConnectionLost);
    switch (kind) {
    case Dialect::Kind::PostgreSQL:
        // A PostgreSQL connection error without a SQLSTATE is taken as a lost connection.
        if (e.nativeErrorCode().isEmpty() && e.type() == QSqlError::ConnectionError)
            return DbError(serverText, DbErrorKind::ConnectionLost);
        return fromPostgres(e.nativeErrorCode(), serverText);
    case Dialect::Kind::SQLite: return fromSqlite(serverText);
    // SQL Server falls through to phrase matching on its message.
    case Dialect::Kind::SqlServer: break;
    }
    if (serverText.contains("duplicate key") || serverText.contains("UNIQUE KEY"))
        return DbError(serverText, DbErrorKind::Duplicate);
    if (serverText.contains("truncated"))
        return DbError(serverText, DbErrorKind::TooLong);
    if (serverText.contains("Lock request time out", Qt::CaseInsensitive) || serverText.contains("deadlock"))
        return DbError(serverText, DbErrorKind::Busy);
    if (serverText.contains("Communication link failure"))
        return DbError(serverText, DbErrorKind::ConnectionLost);
    return DbError(serverText);
}

QString decimalLimitText(const Column& column)
{
    // decimal(10,3) holds up to 9999999,999.
    QString t(column.width - column.scale, '9');
    // With width 5 and scale 0, the limit is 99999, with no point.
    if (column.scale > 0)
        t += '.' + QString(column.scale, '9');
    return numberText(t);
}

QString refusalSentence(DbErrorKind kind, const QString& column, const Column* declared)
{
    // Without a declaration, the column is looked up by name in every table. An empty name is
    // replaced by a fixed word.
    if (!declared && !column.isEmpty())
        declared = declaredColumnOf(column);
    const QString name = column.isEmpty() ? QStringLiteral("pole") : column;
    switch (kind) {
    case DbErrorKind::Duplicate:
        return QString("Taki kod już istnieje: %1.").arg(name);
    case DbErrorKind::NotNull:
        return QString("Pole wymagane: %1.").arg(name);
    case DbErrorKind::TooLong:
        if (declared && declared->type == ColumnType::Varchar)
            return QString("Tekst za długi: %1 przyjmuje najwyżej %2 znaków.").arg(name).arg(declared->width);
        return QString("Tekst za długi: %1.").arg(name);
    case DbErrorKind::NotNumber:
        return QString("To nie jest liczba: %1.").arg(name);
    case DbErrorKind::OutOfRange:
        if (declared && declared->type == ColumnType::Decimal)
            return QString("Liczba za duża: %1 przyjmuje najwyżej %2.").arg(name, decimalLimitText(*declared));
        return QString("Liczba za duża: %1.").arg(name);
    case DbErrorKind::NotDate:
        return QString("To nie jest data: %1 (%2).").arg(name, QString::fromUtf8(TypedDateForms));
    case DbErrorKind::CannotOpen:
        return QStringLiteral("Nie można otworzyć bazy danych.");
    case DbErrorKind::ConnectionLost:
        return QStringLiteral("Utracono połączenie z bazą danych.");
    case DbErrorKind::Busy:
        // The column of a Busy error names the samples waited for, if any.
        if (column.contains(QLatin1Char(',')))
            return QString("Inna stacja robocza przelicza te próbki (%1). Spróbuj ponownie za chwilę.").arg(column);
        if (!column.isEmpty())
            return QString("Inna stacja robocza przelicza tę próbkę (%1). Spróbuj ponownie za chwilę.").arg(column);
        return QStringLiteral("Inna stacja robocza zajmuje teraz bazę danych. Spróbuj ponownie za chwilę.");
    case DbErrorKind::Deadlock:
        return QStringLiteral("Operację wycofano: dwa stanowiska czekały na siebie nawzajem. Spróbuj ponownie.");
    case DbErrorKind::DiskFull:
        return QStringLiteral("Brak miejsca na dysku: zmian nie zapisano.");
    case DbErrorKind::ReadOnly:
        return QString::fromUtf8(ReadOnlySentence);
    case DbErrorKind::BadCharacter:
        return QString("Niedozwolony znak sterujący w tekście: %1.").arg(name);
    // Conflict and Other have no sentence, so describeError shows the server's text alone.
    case DbErrorKind::Conflict:
    case DbErrorKind::Other:
        break;
    }
    return {};
}

QString describeError(const DbError& e)
{
    const QString sentence = refusalSentence(e.kind(), e.column());
    // The sentence and the server text are joined by a blank line. Either one is shown alone when
    // the other is empty, and only once when both are equal.
    if (sentence.isEmpty() || e.text().isEmpty() || e.text() == sentence)
        return sentence.isEmpty() ? e.text() : sentence;
    return sentence + "\n\n" + e.text();
}

void showError(Dialogs& d, const DbError& e)
{
    if (!e.repeatsLostConnection())
        d.error(describeError(e));
}

CheckedValue checkValue(const Column& column, const QVariant& typed)
{
    CheckedValue r;
    const bool isText = typed.typeId() == QMetaType::QString;
    const QString text = isText ? typed.toString().trimmed() : QString();
    // NULL and blank text both count as no value. This is refused only for a NOT NULL column;
    // otherwise NULL is returned with no error.
    if (typed.isNull() || (isText && text.isEmpty())) {
        if (column.notNull) {
            r.kind = DbErrorKind::NotNull;
            r.error = refusalSentence(r.kind, column.name, &column);
        }
        return r;  // NULL
    }
    // refuse sets the kind and the sentence and clears the value, so a refused value is never
    // returned converted.
    auto refuse = [&](DbErrorKind kind) {
        r.kind = kind;
        r.error = refusalSentence(kind, column.name, &column);
        r.value = QVariant();
        return r;
    };
    switch (column.type) {
    case ColumnType::Varchar: {
        // The untrimmed text is checked, so leading and trailing spaces count toward the width.
        const QString s = typed.toString();
        // PostgreSQL cannot hold a NUL and SQLite would keep one that no
        // other program reads back: refused the same way on both.
        if (s.contains(QChar(0)))
            return refuse(DbErrorKind::BadCharacter);
        if (s.size() > column.width)
            return refuse(DbErrorKind::TooLong);
        r.value = s;
        return r;
    }
    case ColumnType::Int: {
        bool ok = false;
        // Text must be plain integer digits, so "12.0" typed as text is NotNumber. A non-text
        // value that does not convert to an integer is tried as a double and taken only when it
        // has no fraction.
        qlonglong v = isText ? text.toLongLong(&ok) : typed.toLongLong(&ok);
        if (!ok && !isText) {
            const double d = typed.toDouble(&ok);
            ok = ok && d == std::floor(d);
            v = qlonglong(d);
        }
        if (!ok)
            return refuse(DbErrorKind::NotNumber);
        // The range of a 32-bit int.
        if (v > 2147483647LL || v < -2147483648LL)
            return refuse(DbErrorKind::OutOfRange);
        r.value = int(v);
        return r;
    }
    case ColumnType::Decimal: {
        bool ok = false;
        double d = 0;
        if (isText) {
            QString t = text;
            // A decimal comma is taken, so 12,5 becomes 12.5. Texts such as 1e3, 1 000 and 1.2.3
            // fail the pattern and are NotNumber.
            t.replace(',', '.');
            // Digits with one optional sign and point; no exponents or groups.
            static const QRegularExpression plain(R"(^[+-]?(\d+\.?\d*|\.\d+)$)");
            ok = plain.match(t).hasMatch();
            if (ok)
                d = t.toDouble(&ok);
        } else {
            d = typed.toDouble(&ok);
        }
        if (!ok || !std::isfinite(d))
            return refuse(DbErrorKind::NotNumber);
        // Rounding comes before the range test. With width 5 and scale 2 the limit is 10 to the
        // power 3, so 999.99 is taken and 1000 is OutOfRange.
        d = roundDecimal(d, column.scale);
        if (std::fabs(d) >= std::pow(10.0, column.width - column.scale))
            return refuse(DbErrorKind::OutOfRange);
        r.value = d;
        return r;
    }
    case ColumnType::DateTime: {
        // Date values are taken as they are; only text is parsed.
        if (typed.typeId() == QMetaType::QDateTime || typed.typeId() == QMetaType::QDate) {
            const QDateTime dt = typed.toDateTime();
            if (!dt.isValid())
                return refuse(DbErrorKind::NotDate);
            r.value = dt;
            return r;
        }
        // Text uses the typed forms, so 13.12.2026 14:05 parses and 13/12/2026 is NotDate.
        const QDateTime dt = parseTypedDateTime(text);
        if (!dt.isValid())
            return refuse(DbErrorKind::NotDate);
        r.value = dt;
        return r;
    }
    case ColumnType::Bit: {
        if (isText) {
            const QString t = text.toLower();
            // Text is matched without regard to case against digits and English and Polish words.
            // Anything else is refused as NotNumber.
            if (t == "1" || t == "true" || t == "tak")
                r.value = true;
            else if (t == "0" || t == "false" || t == "nie")
                r.value = false;
            else
                return refuse(DbErrorKind::NotNumber);
            return r;
        }
        r.value = typed.toBool();
        return r;
    }
    }
    // A column type that no case handles keeps the typed value unchanged.
    r.value = typed;
    return r;
}

}  // namespace store
