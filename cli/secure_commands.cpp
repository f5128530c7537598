/*
 * Runs two server security commands. secure-server works only on a PostgreSQL database. It calls
 * store::secureServer with an optional gate password and reports the organiser, laboratory and
 * gate roles, any roles created, tables skipped because another role owns them, and operators
 * still without a server password. operator-password sets one operator's password. It first checks
 * that the operator exists, then reads the password as one line from standard input and checks it
 * against the store's length limits.
 */
#include "cli/commands.h"

#include "store/credentials.h"
#include "store/dberrors.h"
#include "store/secureserver.h"

#include <QTextStream>
#include <cstdio>

namespace cli {

int runSecureServer(Context& c, const QStringList& args)
{
    QString gatePassword;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--gate-password" && i + 1 < args.size()) {
            gatePassword = args[++i];
            continue;
        }
        c.err << "secure-server: nieznany argument " << args[i] << "\n";
        return 2;
    }
    store::Database& db = c.session.db;
    // On any other kind of database the command prints the store's refusal text and returns 1
    // before anything is changed.
    if (db.kind() != store::Dialect::Kind::PostgreSQL) {
        c.err << QString::fromUtf8(store::SecureSqliteRefusal) << "\n";
        return 1;
    }
    const store::SecureServerReport r = store::secureServer(db, gatePassword);
    c.out << "Poufność wyników włączona w bazie " << db.params().database << ".\n";
    c.out << "Grupa organizatora (klasy 0-2): " << r.roles.organiser << "\n";
    c.out << "Grupa laboratoriów (klasy 3-4): " << r.roles.laboratory << "\n";
    c.out << "Rola bramki (login stanowisk w pliku ustawień): " << r.roles.gate
          << (gatePassword.isEmpty() ? "" : " (hasło nadane)") << "\n";
    if (!r.created.isEmpty())
        c.out << "Utworzono role operatorów: " << r.created.join(", ") << "\n";
    if (!r.skippedTables.isEmpty())
        c.out << "Pominięto tabele innego właściciela (bez praw dla grup): " << r.skippedTables.join(", ") << "\n";
    // Each operator still needing a password is listed with the server role name the store gives
    // for its code.
    if (r.needPassword.isEmpty()) {
        c.out << "Każdy operator ma hasło na serwerze.\n";
    } else {
        c.out << "Operatorzy bez hasła na serwerze (nadaje je organizator na stronie operatorów, "
                 "\"Dodaj operatora\" albo veltra-cli operator-password KOD):\n";
        for (const QString& code : r.needPassword)
            c.out << "  " << code << " (rola " << store::operatorRoleName(db, code) << ")\n";
    }
    return 0;
}

int runOperatorPassword(Context& c, const QStringList& args)
{
    if (args.size() != 1) {
        c.err << "operator-password: podaj kod operatora; hasło czytane jest ze standardowego wejścia.\n";
        return 2;
    }
    const QString code = args.first();
    store::Database& db = c.session.db;
    // The operator is checked before anything is read from standard input, so an unknown code
    // fails without waiting for input.
    if (db.scalar("SELECT count(*) FROM TQ_Personel WHERE Kod_operatora = ?", {code}).toInt() == 0) {
        c.err << "Nie ma operatora " << code << ".\n";
        return 1;
    }
    QTextStream in(stdin);
    // readLine reads up to the line ending and drops it, so only the first line of input becomes
    // the password.
    const QString password = in.readLine();
    // Length is counted in QString characters, that is UTF-16 units, against both limits.
    if (password.size() < store::MinPasswordLength) {
        c.err << "Hasło za krótkie. Min. 8 znaków.\n";
        return 1;
    }
    if (password.size() > store::MaxPasswordLength) {
        c.err << QStringLiteral("Hasło może mieć najwyżej %1 znaków.").arg(store::MaxPasswordLength) << "\n";
        return 1;
    }
    store::setOperatorPassword(db, code, password);
    c.out << "Hasło operatora " << code << " zapisane.\n";
    return 0;
}

}  // namespace cli
