#pragma once

#include "store/database.h"
#include "store/schema.h"

#include <QLocale>
#include <QSqlError>
#include <QString>
#include <QVariant>

namespace store {

// The server's text of a driver's error, its continuation lines unindented.
QString serverErrorText(const QSqlError& e);

// Turns a driver's error into a DbError with its kind and column, read from
// the SQLSTATE (PostgreSQL, SQL Server) or the text (SQLite).
DbError classifySqlError(const QSqlError& e, const QString& serverText, Dialect::Kind kind);

// The Polish sentence for a refusal ("Tekst za długi: Laboratorium przyjmuje
// najwyżej 40 znaków."); empty when the kind has none.
QString refusalSentence(DbErrorKind kind, const QString& column, const Column* declared = nullptr);

// What the user is shown: the Polish sentence, and the server's text below it.
QString describeError(const DbError& e);

// A value typed for a column, checked against the column's declaration
// before the database has to refuse it. Texts of number columns take a
// decimal comma or point; an empty text is NULL.
struct CheckedValue {
    QVariant value;  // what is written (decimals rounded to the column's scale)
    QString error;   // the Polish refusal, empty when the value is taken
    DbErrorKind kind = DbErrorKind::Other;
};
CheckedValue checkValue(const Column& column, const QVariant& typed);
// Largest magnitude a decimal(p,s) column holds, as the user would type it.
QString decimalLimitText(const Column& column);

}  // namespace store
