/*
 * Turns semicolon-separated text holding one laboratory's section-1 results into updates of that
 * sheet's stored rows. enterResults confines the selection and reads the stored rows (Id, Lp,
 * Skladnik, extraction code, approval). It refuses a missing, approved or unchangeable sheet, then
 * parses the header and every later line, gathering all problems instead of stopping at the first.
 * Only a text with no problem is written, by one prepared UPDATE per row inside guardSheetWrite,
 * which repeats the approval and deadline checks under the sheet's lock. enterResultsFromFile
 * first checks that the bytes are UTF-8, line by line.
 */
#include "sheets/sheetentry.h"

#include "sheets/cellinput.h"
#include "store/sharedops.h"
#include "store/dberrors.h"

#include <QHash>
#include <QStringDecoder>

namespace sheets {

namespace {

// The columns a header may name besides Lp and Skladnik. A header name is matched without regard
// to case and replaced by the spelling here, which then goes straight into the UPDATE's SET list.
const QStringList kWritable = {"zn1",      "Wynik1", "Niepewn1", "zn2",    "Wynik2",   "Niepewn2",          "zn3",
                               "Wynik3",   "Niepewn3", "Mineral_Ekstrakcja", "Detekcja", "Uwagi"};

// Splits one line at ";" outside double quotes.
QStringList splitFields(const QString& line)
{
    QStringList fields;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote gives one quote character and skips the second, so
            // "a""b" yields a"b.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cur += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == '"') {
            // A quote opens quoting anywhere in a field, not only at its start: ab"c;d" yields the
            // single field abc;d.
            quoted = true;
        } else if (c == ';') {
            fields << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last field is added even when empty, so "a;" gives two fields, an empty line gives one,
    // and an unclosed quote simply ends at the end of the line.
    fields << cur;
    return fields;
}

// What a line is matched against (Lp and component name) and what it may fall back on (the stored
// extraction code); id and lp stay as the QVariants read.
struct ComponentRow {
    QVariant id;
    QVariant lp;
    QString component;
    QString extraction;
};

QVariant textOrNull(const QString& s)
{
    // An empty field becomes a null string value, so it writes NULL and empties the cell instead
    // of storing "".
    return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

}  // namespace

EntryResult enterResults(store::Session& s, const SheetRef& sheet, const QString& text, const ServerToday& today)
{
    EntryResult result;
    auto problem = [&](int line, const QString& t) { result.problems << EntryProblem{line, t}; };
    const SheetType* type = sheetTypeByNr(sheet.nr);
    // For a laboratory login this replaces the laboratory code with its own and refuses templates;
    // an unknown sheet type is reported before any refusal.
    const ConfinedSelection c = confine(s.login, sheet.selection);
    if (!type || !c.refusal.isEmpty()) {
        problem(0, type ? c.refusal : QString("Nieznany typ arkusza %1.").arg(sheet.nr));
        return result;
    }

    // The sheet as stored.
    QVector<ComponentRow> stored;
    bool approved = false;
    // Approval is taken from the first row read, the same first row in Nr, Sek, Lp, Id order that
    // isApproved reads.
    for (const StoredRow& row :
         readSection1(s.db, c.selection, type->nr, {"Id", "Lp", "Skladnik", "Mineral_Ekstrakcja", "Zatwierdzil2"})) {
        if (stored.isEmpty())
            approved = row.value("zatwierdzil2").toString() == QLatin1String(ApprovedFlag);
        stored.push_back({row.value("id"), row.value("lp"), row.value("skladnik").toString(),
                          row.value("mineral_ekstrakcja").toString()});
    }
    if (stored.isEmpty()) {
        problem(0, QString("Laboratorium %1 nie ma arkusza „%2” tej rundy.").arg(c.selection.labCode, type->caption));
        return result;
    }
    if (approved) {
        problem(0, QString::fromUtf8(ApprovedSheetNotChanged));
        return result;
    }
    // These early refusals avoid parsing a text that could not be written; guardSheetWrite repeats
    // them under the lock.
    if (const SheetChange change = mayChangeSheet(s.db, s.login, c.selection, type->nr, today); !change.allowed) {
        problem(0, change.refusal);
        return result;
    }

    // The header.
    const QStringList lines = text.split('\n');
    int headerLine = 0;
    QStringList header;
    int lpColumn = -1, componentColumn = -1;
    // The first line that is neither blank nor a "#" comment is the header; splitFields gives it
    // at least one name, so the loop ends there.
    for (int i = 0; i < lines.size() && header.isEmpty(); ++i) {
        const QString line = QString(lines[i]).remove('\r');
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        headerLine = i + 1;
        for (const QString& raw : splitFields(line)) {
            const QString name = raw.trimmed();
            QString canonical;
            if (name.compare("Lp", Qt::CaseInsensitive) == 0)
                canonical = "Lp";
            else if (name.compare("Skladnik", Qt::CaseInsensitive) == 0)
                canonical = "Skladnik";
            for (const auto& w : kWritable)
                if (name.compare(w, Qt::CaseInsensitive) == 0)
                    canonical = w;
            // Detekcja is accepted only where the sheet type has that column; elsewhere it counts
            // as an unknown name.
            if (canonical == "Detekcja" && !type->column("Detekcja"))
                canonical.clear();
            if (canonical.isEmpty())
                problem(headerLine, QString("Nieznana kolumna „%1” w nagłówku.").arg(name));
            else if (header.contains(canonical))
                problem(headerLine, QString("Kolumna „%1” występuje w nagłówku dwa razy.").arg(canonical));
            // Unknown and repeated names are still appended, so header positions keep matching
            // field positions.
            header << canonical;
        }
        lpColumn = header.indexOf("Lp");
        componentColumn = header.indexOf("Skladnik");
    }
    if (header.isEmpty()) {
        problem(0, QStringLiteral("Brak nagłówka: pierwszy wiersz podaje nazwy kolumn, np. Lp;Skladnik;zn1;Wynik1;Niepewn1."));
        return result;
    }
    if (lpColumn < 0 || componentColumn < 0) {
        problem(headerLine, QStringLiteral("Nagłówek musi zawierać kolumny Lp i Skladnik."));
        return result;
    }
    // Header problems stop the parse before any line, since every line is read by the header's
    // positions.
    if (!result.problems.isEmpty())
        return result;

    // The lines.
    struct Update {
        QVariant id;
        QVariantList values;  // in header order, Lp and Skladnik left out
    };
    QVector<Update> updates;
    // Keyed by the row id as an integer; a second line that resolves to the same row is reported
    // with the first line's number.
    QHash<int, int> lineOfRow;  // sheet row id -> line that gives it
    QStringList columns;
    for (const auto& h : header)
        if (h != "Lp" && h != "Skladnik")
            columns << h;

    const store::Table& arkusze = *store::findTable(sourceTable(c.selection.source));
    for (int i = headerLine; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QString line = QString(lines[i]).remove('\r');
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        const QStringList fields = splitFields(line);
        if (fields.size() != header.size()) {
            problem(lineNo, QString("Liczba pól: %1, w nagłówku: %2.").arg(fields.size()).arg(header.size()));
            continue;
        }
        bool lpOk = false;
        // Lp must be an integer after trimming; "1.0" or "1a" is refused.
        const int lp = fields[lpColumn].trimmed().toInt(&lpOk);
        const QString component = fields[componentColumn].trimmed();
        if (!lpOk) {
            problem(lineNo, QString("Lp „%1” nie jest liczbą całkowitą.").arg(fields[lpColumn].trimmed()));
            continue;
        }
        // A row matches on Lp and on the component name, ignoring case. A null stored Lp converts
        // to 0, hence the isNull test, so a line with Lp 0 does not match it.
        QVector<const ComponentRow*> matches;
        for (const auto& r : stored)
            if (r.lp.toInt() == lp && !r.lp.isNull() && r.component.compare(component, Qt::CaseInsensitive) == 0)
                matches << &r;
        // No match or several matches (a sheet that holds the same Lp and component twice) refuses
        // the line.
        if (matches.size() != 1) {
            problem(lineNo, matches.isEmpty()
                                ? QString("Składnika „%1” z Lp %2 nie ma w arkuszu.").arg(component).arg(lp)
                                : QString("Składnik „%1” z Lp %2 występuje w arkuszu %3 razy.")
                                      .arg(component)
                                      .arg(lp)
                                      .arg(matches.size()));
            continue;
        }
        const ComponentRow& row = *matches.first();
        if (lineOfRow.contains(row.id.toInt())) {
            problem(lineNo, QString("Ten składnik podano już w wierszu %1.").arg(lineOfRow.value(row.id.toInt())));
            continue;
        }
        lineOfRow.insert(row.id.toInt(), lineNo);

        // Values are collected in header order without Lp and Skladnik, the order of columns and
        // of the SET list; the row id is appended last when writing.
        Update u{row.id, {}};
        for (int f = 0; f < header.size(); ++f) {
            const QString& col = header[f];
            if (col == "Lp" || col == "Skladnik")
                continue;
            const QString raw = fields[f];
            const QString where = QString("%1: ").arg(col);
            // Remembered so that the width check at the end runs only for a field that has raised
            // no problem yet.
            const qsizetype problemsBefore = result.problems.size();
            // Texts are refused here as the database would refuse them, and
            // the same way on every backend (PostgreSQL refuses a NUL that
            // SQLite would store).
            if (!isNumberField(col) && store::hasControlCharacter(raw)) {
                problem(lineNo, store::refusalSentence(store::DbErrorKind::BadCharacter, col));
                // A placeholder keeps the values aligned with the columns; nothing is written
                // anyway once a problem exists.
                u.values << QVariant();
                continue;
            }
            if (isNumberField(col)) {
                const CellInput in = parseCellText(col, raw);
                if (!in.accepted)
                    problem(lineNo, in.message + QString(" Wpisano: „%1”.").arg(raw));  // the message names the column
                // An empty number is written as a null double, so the cell becomes NULL.
                u.values << (in.value.isNull() ? QVariant(QMetaType::fromType<double>()) : in.value);
            } else if (col.startsWith("zn")) {
                // Keep a lone blank: it is how a plain result is sometimes marked.
                const QString sign = raw == " " ? raw : raw.trimmed();
                // The grid's rule; only the stored text differs (a lone blank kept).
                const CellInput in = parseSignText(col, sign, type->untestedSampleSigns);
                if (!in.accepted)
                    problem(lineNo, in.message);
                u.values << textOrNull(sign);
            } else if (col == "Uwagi") {
                u.values << textOrNull(raw.trimmed());
            } else {
                const QString code = raw.trimmed();
                const MethodList& list = type->methods(col == "Detekcja" ? MethodKind::Detection : MethodKind::Extraction);
                QString value = code;
                // Where methods are typed freely, any code is taken as given and only its width is
                // checked.
                if (!type->methodsTypedFreely) {
                    // The panel acts on this row when its method list exists and its rows include
                    // this row's Lp.
                    const bool actsHere = list.present() && list.rows.contains(row.lp);
                    if (col == "Mineral_Ekstrakcja" && !actsHere) {
                        // The template's method stays on rows the panel does not reach.
                        if (!code.isEmpty() && code != row.extraction)
                            problem(lineNo, where + QString("w tym wierszu metoda pochodzi z szablonu („%1”).")
                                                        .arg(row.extraction));
                        // On rows the panel does not reach the stored extraction code is written
                        // back, so an empty field keeps it and a different code is a problem.
                        value = row.extraction;
                    } else if (!code.isEmpty() && !list.find(code)) {
                        problem(lineNo, where + QString("kodu „%1” nie ma na liście metod arkusza „%2”.")
                                                    .arg(code, type->caption));
                    }
                }
                u.values << textOrNull(value);
            }
            // The width last, for a text taken so far.
            if (!isNumberField(col) && result.problems.size() == problemsBefore)
                if (const store::Column* declared = arkusze.column(col)) {
                    const store::CheckedValue checked = store::checkValue(*declared, u.values.last());
                    if (!checked.error.isEmpty() && checked.kind != store::DbErrorKind::NotNull)
                        problem(lineNo, checked.error);
                }
        }
        updates << u;
    }
    // A problem anywhere means no row is written; problems lists them all with their lines.
    if (!result.problems.isEmpty())
        return result;
    if (updates.isEmpty()) {
        problem(0, QStringLiteral("Plik nie zawiera żadnego wiersza z wynikami."));
        return result;
    }
    // A header with only Lp and Skladnik just locates the rows: written is true with rows 0.
    if (columns.isEmpty()) {
        result.written = true;  // nothing to write beyond finding the rows
        return result;
    }

    QStringList sets;
    for (const auto& col : columns)
        sets << col + " = ?";
    // A refusal from the guard or a failed UPDATE becomes one problem for the whole sheet; commit
    // is never reached, so no line is written.
    try {
        // Approval and deadline again, under the sheet's lock: an approval
        // given meanwhile is not written over.
        guardSheetWrite(s, sheet, false, [&] {
            store::PreparedStatement update(s.db, "UPDATE " + sourceTable(c.selection.source) + " SET "
                                                      + sets.join(", ") + " WHERE Id = ?");
            for (const auto& u : updates) {
                QVariantList params = u.values;
                params << u.id;
                // Each update must change exactly one row; otherwise the throw keeps the earlier
                // updates of this text from being committed.
                if (update.run(params) != 1)
                    throw store::DbError(QStringLiteral("Wiersz arkusza został usunięty na innym stanowisku."));
            }
        }, today);
    } catch (const store::DbError& e) {
        problem(0, store::describeError(e));
        return result;
    }
    result.written = true;
    result.rows = updates.size();
    return result;
}

// A leading UTF-8 byte-order mark (three bytes) is dropped before the check and before decoding.
EntryResult enterResultsFromFile(store::Session& s, const SheetRef& sheet, const QByteArray& bytes)
{
    // A file saved in the Windows code page would be stored as mojibake:
    // refused with the line of its first byte that is not UTF-8.
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= body.size(); ++i) {
        if (i < body.size() && body[i] != '\n')
            continue;
        // A fresh stateless decoder per line, so hasError reflects only this line.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)QString(decode(QByteArrayView(body).sliced(lineStart, i - lineStart)));
        if (decode.hasError()) {
            EntryResult r;
            r.problems << EntryProblem{line, QString::fromUtf8(NotUtf8Message)};
            return r;
        }
        ++line;
        lineStart = i + 1;
    }
    return enterResults(s, sheet, QString::fromUtf8(body));
}

}  // namespace sheets
