#pragma once

#include "store/database.h"
#include "store/dialogs.h"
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

// The notice of a database that can only be read.
inline constexpr const char* ReadOnlySentence = "Baza danych jest tylko do odczytu: zmian nie można zapisać.";

// What the user is shown: the Polish sentence, and the server's text below it.
QString describeError(const DbError& e);

// Shows describeError(e) in the error box, except for a statement refused
// only because the connection was lost earlier: the loss is told once.
void showError(Dialogs& d, const DbError& e);

// A value typed for a column, checked against the column's declaration
// before the database has to refuse it. Texts of number columns take a
// decimal comma or point; an empty text is NULL.
struct CheckedValue {
    QVariant value;  // what is written (decimals rounded to the column's scale)
    QString error;   // the Polish refusal, empty when the value is taken
    DbErrorKind kind = DbErrorKind::Other;
};
// Whether a text holds a control character (NUL, tab, line break, ...):
// texts read from files refuse them. checkValue() refuses only a NUL, which
// no backend keeps alike; typed tabs and line breaks are kept.
bool hasControlCharacter(const QString& text);
CheckedValue checkValue(const Column& column, const QVariant& typed);
// Largest magnitude a decimal(p,s) column holds, as the user would type it.
QString decimalLimitText(const Column& column);

}  // namespace store
