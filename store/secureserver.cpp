/*
 * Makes a PostgreSQL database one where the server itself keeps each laboratory's data
 * confidential, and provides the client calls that work inside such a database. secureServer()
 * does the setup in one transaction. It reads where the tables live and who owns them, installs
 * the role-naming SQL functions and creates the three group roles. It then installs the SECURITY
 * DEFINER functions with a fixed search path, grants rights on the database, schema, functions and
 * tables, adds row-level policies and a trigger on TQ_Personel, and finally syncs one role per
 * operator. foldedServerPassword() and scramVerifier() turn a password into a SCRAM-SHA-256
 * verifier on the client, so the readable password never reaches the server. The remaining calls
 * only invoke the installed server functions, so secureServer() must have run first.
 */
#include "store/secureserver.h"

#include "store/credentials.h"
#include "store/textkey.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QSqlQuery>
#include <sodium.h>

namespace store {

namespace {

bool isPostgres(const Database& db)
{
    return db.kind() == Dialect::Kind::PostgreSQL;
}

// RFC 3454 C.1.2: spaces other than U+0020, which SASLprep maps to it.
bool nonAsciiSpace(char32_t c)
{
    // The ranges are inclusive. 0x200B falls inside this range and also inside mappedToNothing.
    // foldedServerPassword checks mappedToNothing first, so a zero-width space is dropped, not
    // turned into a space.
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F
           || c == 0x3000;
}

// RFC 3454 B.1: characters SASLprep maps to nothing.
bool mappedToNothing(char32_t c)
{
    return c == 0x00AD || c == 0x034F || c == 0x1806 || (c >= 0x180B && c <= 0x180D)
           || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

// The key comes first and the message second, the reverse of Qt's argument order. PBKDF2 keys the
// HMAC with the password, and the SCRAM client and server keys are HMACs keyed with the salted
// password.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// PBKDF2-HMAC-SHA256 of one block: SCRAM's key is as long as the hash.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations)
{
    // The first round hashes the salt followed by the four-byte big-endian block index 1. The
    // explicit length keeps the embedded zero bytes. Only one block is needed because a SHA-256
    // output of 32 bytes is exactly the key length SCRAM uses.
    QByteArray u = hmacSha256(password, salt + QByteArray("\x00\x00\x00\x01", 4));
    QByteArray result = u;
    // Each later round feeds the previous U back in and XORs it into the result, so result = U1 ^
    // U2 ^ ... ^ Un. With 4096 iterations that is 4096 HMAC calls; an iteration count of 1 or less
    // returns U1 alone.
    for (int i = 1; i < iterations; ++i) {
        u = hmacSha256(password, u);
        for (int j = 0; j < result.size(); ++j)
            result[j] = char(result[j] ^ u[j]);
    }
    return result;
}

// This count is written into every verifier, and veltra_set_password only accepts verifiers
// starting 'SCRAM-SHA-256$4096:'. Changing one without the other makes every new password fail.
constexpr int ScramIterations = 4096;

// What the server knows of the schema it secures.
struct Place {
    QString schema;        // current_schema()
    // readPlace builds it as the quoted schema, then the citext extension's schema when that
    // differs, then pg_temp last. Putting pg_temp last stops a temporary object from shadowing a
    // table or function the definer functions use.
    QString searchPath;    // for the functions that run as the owner
    // Empty when tq_personel does not exist, in which case secureServer refuses to run.
    QString owner;         // owner of TQ_Personel
    QString database;
};

Place readPlace(Database& db)
{
    Place p;
    // One row answers all four questions. to_regclass gives NULL rather than an error when
    // tq_personel is missing, and the citext subquery is NULL when the extension is absent. These
    // NULLs become empty strings below.
    QSqlQuery q = db.query(
        "SELECT current_schema(), current_database(), "
        "(SELECT pg_get_userbyid(relowner) FROM pg_class WHERE oid = to_regclass('tq_personel')), "
        "(SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
        " WHERE e.extname = 'citext')");
    q.next();
    p.schema = q.value(0).toString();
    p.database = q.value(1).toString();
    p.owner = q.value(2).toString();
    QStringList path{quoteIdentifier(p.schema)};
    const QString citextSchema = q.value(3).toString();
    // The citext type and its operators must be on the definer path, or the citext comparisons in
    // the owner functions would not resolve. Example: schema public with citext in ext gives
    // "public", "ext", pg_temp.
    if (!citextSchema.isEmpty() && citextSchema != p.schema)
        path << quoteIdentifier(citextSchema);
    path << QStringLiteral("pg_temp");
    p.searchPath = path.join(QStringLiteral(", "));
    return p;
}

// The functions that name roles: plain SQL, the same answer for every caller.
QStringList nameFunctions()
{
    // These are created first because secureRoleNames and every owner function call them. They are
    // plain SQL without SECURITY DEFINER, so any role granted EXECUTE can compute names. Example:
    // a 50-byte ASCII database name gives its first 30 characters, '~' and 8 hex digits, 39 bytes
    // in all. That leaves room for '_laboratorium' (13 bytes) within the 63-byte limit.
    return {
        // Role names are at most 63 bytes: a long database name is cut and
        // told apart by a digest of the whole.
        "CREATE OR REPLACE FUNCTION veltra_role_prefix() RETURNS text LANGUAGE sql STABLE AS $f$ "
        "SELECT CASE WHEN octet_length(current_database()) <= 40 THEN current_database()::text "
        "ELSE left(current_database(), 30) || '~' || left(md5(current_database()), 8) END $f$",
        "CREATE OR REPLACE FUNCTION veltra_group_role(kind text) RETURNS text LANGUAGE sql STABLE AS $f$ "
        "SELECT veltra_role_prefix() || '_' || kind $f$",
        // Operator codes compare without regard to letter case: the role
        // takes the code in lower case.
        "CREATE OR REPLACE FUNCTION veltra_operator_role(code text) RETURNS text LANGUAGE sql STABLE AS $f$ "
        "SELECT veltra_role_prefix() || '/' || lower(code) $f$",
    };
}

// The functions that run as the owner. `path` is the fixed search path.
QStringList ownerFunctions(const QString& path)
{
    // Every owner function ends with this. SECURITY DEFINER runs the body with the owner's rights,
    // so rows hidden by row-level security are visible inside it. The pinned search_path stops a
    // caller from redirecting unqualified names such as TQ_Personel to objects of their own.
    const QString definer = QStringLiteral(" SECURITY DEFINER SET search_path = ") + path + QStringLiteral(" AS $f$ ");
    const QString wait = QString::number(LoginWaitSeconds);
    // veltra_login_wait returns 0 while fewer than this many errors are recorded. Otherwise it
    // returns the seconds left of the wait, counted from the last error. Example with a wait of
    // 60: an error 45 s ago gives 15, 60 s or more gives 0, and a last error in the future gives
    // the full 60.
    const QString attempts = QString::number(LoginAttemptsBeforeWait);
    QStringList f;
    // The connected login (session_user: a definer function runs as the owner).
    f << "CREATE OR REPLACE FUNCTION veltra_current_operator() RETURNS text LANGUAGE sql STABLE" + definer
             + "SELECT Kod_operatora::text FROM TQ_Personel WHERE veltra_operator_role(Kod_operatora) = session_user "
               "LIMIT 1 $f$";
    // A blocked operator (Status 'b' in either case) gets NULL here. Every laboratory policy
    // comparing Kod_lab to current_lab() then matches no row for them.
    f << "CREATE OR REPLACE FUNCTION current_lab() RETURNS citext LANGUAGE sql STABLE" + definer
             + "SELECT Kod_lab FROM TQ_Personel WHERE veltra_operator_role(Kod_operatora) = session_user "
               "AND (Status IS NULL OR lower(Status) <> 'b') LIMIT 1 $f$";
    // An organiser is a member of the organiser group or of the table owner's role. MEMBER also
    // counts indirect membership, and the owner is a member of itself, so the owner counts as an
    // organiser.
    f << "CREATE OR REPLACE FUNCTION veltra_is_organiser() RETURNS boolean LANGUAGE sql STABLE" + definer
             + "SELECT pg_has_role(session_user, veltra_group_role('organizator'), 'MEMBER') "
               "OR pg_has_role(session_user, (SELECT relowner FROM pg_class WHERE oid = 'tq_personel'::regclass), "
               "'MEMBER') $f$";
    // The login throttle, as store/credentials.cpp counts it, on the server's clock.
    f << "CREATE OR REPLACE FUNCTION veltra_login_wait(login text) RETURNS integer LANGUAGE plpgsql STABLE" + definer
             + "DECLARE b integer; last timestamp; passed double precision; "
               "BEGIN "
               "IF login IS NULL OR login = '' OR char_length(login) > 10 THEN RETURN 0; END IF; "
               "SELECT Bledy, Ostatni_blad INTO b, last FROM TQ_Logowania WHERE Kod_operatora = login::citext; "
               "IF NOT FOUND OR b IS NULL OR b < " + attempts + " OR last IS NULL THEN RETURN 0; END IF; "
               "passed := floor(extract(epoch FROM (localtimestamp(0) - last))); "
               "IF passed < 0 THEN RETURN " + wait + "; END IF; "
               "IF passed >= " + wait + " THEN RETURN 0; END IF; "
               "RETURN " + wait + " - passed::integer; "
               "END $f$";
    // Counts a wrong password by updating the row first and inserting one when none matched. Both
    // throttle functions ignore an empty login or one over ten characters, neither counting nor
    // checking it.
    f << "CREATE OR REPLACE FUNCTION veltra_wrong_password(login text) RETURNS void LANGUAGE plpgsql" + definer
             + "BEGIN "
               "IF login IS NULL OR login = '' OR char_length(login) > 10 THEN RETURN; END IF; "
               "UPDATE TQ_Logowania SET Bledy = coalesce(Bledy, 0) + 1, Ostatni_blad = localtimestamp(0) "
               "WHERE Kod_operatora = login::citext; "
               "IF NOT FOUND THEN INSERT INTO TQ_Logowania (Kod_operatora, Bledy, Ostatni_blad) "
               "VALUES (login, 1, localtimestamp(0)); END IF; "
               "END $f$";
    // Only the operator who got in clears their own count.
    f << "CREATE OR REPLACE FUNCTION veltra_clear_wrong_passwords() RETURNS void LANGUAGE sql" + definer
             + "DELETE FROM TQ_Logowania WHERE Kod_operatora = veltra_current_operator()::citext $f$";
    // Keeps the role of an operator in step with the row: its group by the
    // class, LOGIN only with a password and while not blocked.
    f << "CREATE OR REPLACE FUNCTION veltra_sync_role(code text, klasa integer, status text) RETURNS void "
         "LANGUAGE plpgsql" + definer
             + "DECLARE r text := veltra_operator_role(code); org text := veltra_group_role('organizator'); "
               "lab text := veltra_group_role('laboratorium'); want text; "
               "BEGIN "
               "IF code IS NULL OR code = '' THEN RETURN; END IF; "
               "want := CASE WHEN klasa IN (0, 1, 2) THEN org WHEN klasa IS NULL OR klasa IN (3, 4) THEN lab END; "
               "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = r) THEN "
               "EXECUTE format('CREATE ROLE %I NOLOGIN', r); END IF; "
               "IF status IS NOT NULL AND lower(status) = 'b' THEN EXECUTE format('ALTER ROLE %I NOLOGIN', r); "
               "ELSIF EXISTS (SELECT 1 FROM TQ_Hasla WHERE Kod_operatora = code::citext AND Skrot = '"
             + QString::fromLatin1(ServerPasswordMark)
             + "') THEN EXECUTE format('ALTER ROLE %I LOGIN', r); END IF; "
               "IF want IS DISTINCT FROM org AND pg_has_role(r, org, 'MEMBER') THEN "
               "EXECUTE format('REVOKE %I FROM %I', org, r); END IF; "
               "IF want IS DISTINCT FROM lab AND pg_has_role(r, lab, 'MEMBER') THEN "
               "EXECUTE format('REVOKE %I FROM %I', lab, r); END IF; "
               "IF want IS NOT NULL AND NOT pg_has_role(r, want, 'MEMBER') THEN "
               "EXECUTE format('GRANT %I TO %I', want, r); END IF; "
               "END $f$";
    // DROP ROLE fails with dependent_objects_still_exist while the role still owns objects. The
    // inner block catches that and removes the login, the password and both group memberships
    // instead. The function therefore does not fail for that reason, and a delete in TQ_Personel
    // still goes through.
    f << "CREATE OR REPLACE FUNCTION veltra_drop_role(r text) RETURNS void LANGUAGE plpgsql" + definer
             + "BEGIN "
               "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = r) THEN RETURN; END IF; "
               "BEGIN EXECUTE format('DROP ROLE %I', r); "
               // A role that still owns something stays, shut.
               "EXCEPTION WHEN dependent_objects_still_exist THEN "
               "EXECUTE format('ALTER ROLE %I NOLOGIN PASSWORD NULL', r); "
               "IF pg_has_role(r, veltra_group_role('organizator'), 'MEMBER') THEN "
               "EXECUTE format('REVOKE %I FROM %I', veltra_group_role('organizator'), r); END IF; "
               "IF pg_has_role(r, veltra_group_role('laboratorium'), 'MEMBER') THEN "
               "EXECUTE format('REVOKE %I FROM %I', veltra_group_role('laboratorium'), r); END IF; "
               "END; "
               "END $f$";
    // Runs after every change to TQ_Personel. On delete, the role goes and so does its TQ_Hasla
    // mark. On an update that changes the role name (the code compared in lower case), any mark
    // already under the new code is removed and the old mark is moved across. Any role already
    // under the new name is dropped before the old role is renamed, so the rename cannot collide.
    // Each insert and update ends in veltra_sync_role.
    f << "CREATE OR REPLACE FUNCTION veltra_personel_roles() RETURNS trigger LANGUAGE plpgsql" + definer
             + "DECLARE oldr text; newr text; "
               "BEGIN "
               "IF TG_OP = 'DELETE' THEN PERFORM veltra_drop_role(veltra_operator_role(OLD.Kod_operatora)); "
               "DELETE FROM TQ_Hasla WHERE Kod_operatora = OLD.Kod_operatora; "
               "RETURN OLD; END IF; "
               "IF TG_OP = 'UPDATE' THEN "
               "oldr := veltra_operator_role(OLD.Kod_operatora); newr := veltra_operator_role(NEW.Kod_operatora); "
               "IF oldr <> newr THEN "
               // The password (its mark) goes with the code, as the role does.
               "DELETE FROM TQ_Hasla WHERE Kod_operatora = NEW.Kod_operatora; "
               "UPDATE TQ_Hasla SET Kod_operatora = NEW.Kod_operatora WHERE Kod_operatora = OLD.Kod_operatora; "
               "IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = oldr) THEN "
               "PERFORM veltra_drop_role(newr); "
               "EXECUTE format('ALTER ROLE %I RENAME TO %I', oldr, newr); END IF; "
               "END IF; "
               "END IF; "
               "PERFORM veltra_sync_role(NEW.Kod_operatora, NEW.Klasa_up, NEW.Status); "
               "RETURN NEW; "
               "END $f$";
    // Only a verifier is taken: a readable password would reach the server.
    f << "CREATE OR REPLACE FUNCTION veltra_set_password(code text, verifier text) RETURNS void LANGUAGE plpgsql"
             + definer
             + "DECLARE r text; k integer; s text; "
               "BEGIN "
               "IF verifier IS NULL OR verifier !~ '^SCRAM-SHA-256\\$4096:[A-Za-z0-9+/=]+\\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$' "
               "THEN RAISE EXCEPTION 'Hasło nie jest weryfikatorem SCRAM-SHA-256.'; END IF; "
               "SELECT Klasa_up, Status INTO k, s FROM TQ_Personel WHERE Kod_operatora = code::citext; "
               "IF NOT FOUND THEN RAISE EXCEPTION 'Nie ma operatora %.', code; END IF; "
               "r := veltra_operator_role(code); "
               "IF session_user::text <> r AND NOT veltra_is_organiser() THEN "
               "RAISE EXCEPTION 'Brak uprawnień do zmiany hasła operatora %.', code USING ERRCODE = '42501'; END IF; "
               "DELETE FROM TQ_Hasla WHERE Kod_operatora = code::citext; "
               "INSERT INTO TQ_Hasla (Kod_operatora, Skrot) VALUES (code, '"
             + QString::fromLatin1(ServerPasswordMark)
             + "'); "
               "PERFORM veltra_sync_role(code, k, s); "
               "EXECUTE format('ALTER ROLE %I PASSWORD %L', r, verifier); "
               "END $f$";
    // The gate's password, by the owner only (no grant).
    f << "CREATE OR REPLACE FUNCTION veltra_gate_password(verifier text) RETURNS void LANGUAGE plpgsql" + definer
             + "BEGIN "
               "IF verifier IS NULL OR verifier !~ '^SCRAM-SHA-256\\$4096:' THEN "
               "RAISE EXCEPTION 'Hasło nie jest weryfikatorem SCRAM-SHA-256.'; END IF; "
               "EXECUTE format('ALTER ROLE %I LOGIN PASSWORD %L', veltra_group_role('bramka'), verifier); "
               "END $f$";
    // A laboratory writes entries under its own login only.
    f << "CREATE OR REPLACE FUNCTION veltra_append_history(data timestamp, status text, login text) "
         "RETURNS integer LANGUAGE plpgsql" + definer
             + "DECLARE n integer; "
               "BEGIN "
               "IF NOT veltra_is_organiser() AND lower(login) IS DISTINCT FROM lower(veltra_current_operator()) THEN "
               "RAISE EXCEPTION 'Wpis historii innego operatora.' USING ERRCODE = '42501'; END IF; "
               "LOCK TABLE TQ_Historia IN SHARE ROW EXCLUSIVE MODE; "
               "SELECT coalesce(max(Lp), 0) + 1 INTO n FROM TQ_Historia; "
               "INSERT INTO TQ_Historia (Lp, Data, Status, Operator) VALUES (n, data, status, login); "
               "RETURN n; "
               "END $f$";
    // SQL-language bodies are parsed when created, so the functions and tables they name must
    // already exist. This is why veltra_current_operator comes before
    // veltra_clear_wrong_passwords, and nameFunctions runs before this list.
    return f;
}

// What a laboratory's window reads and writes (the registration page, the
// control row, its own operator row, the login and the history entry).
struct LabGrant {
    const char* table;
    const char* select;  // columns, "*" for all
    const char* update;  // columns, empty for none
    // The USING expression of the laboratory's SELECT policy.
    const char* readRows;
    // Null means no UPDATE policy. Because row-level security is forced, the laboratory then
    // updates no row of that table even where it holds a column grant.
    const char* writeRows;  // USING of the UPDATE policy
    // The WITH CHECK of that policy, which the row after the change must satisfy. For tq_arkusze
    // this means a laboratory cannot move a sheet to another Kod_lab.
    const char* writeCheck;
};

// A table not listed here gets no laboratory grant and no laboratory policy, so laboratory roles
// can neither read nor write it. Names are in lower case because they are compared with
// pg_class.relname.
const LabGrant kLabGrants[] = {
    // The control row: the login's first read.
    {"tq_pilot", "*", "", "true", nullptr, nullptr},
    // Rounds are no laboratory's data: deadlines and status. The round of a
    // sheet is locked (SELECT ... FOR UPDATE) while it is written, which
    // needs an UPDATE right; the policy lets no change through.
    {"tq_probki", "*", "Status", "true", "true", "false"},
    {"tq_laboratoria", "*", "", "Kod_lab = (SELECT current_lab())", nullptr, nullptr},
    {"tq_personel", "Operator, Kod_operatora, Kod_lab, Klasa_up, Status", "",
     "veltra_operator_role(Kod_operatora) = session_user", nullptr, nullptr},
    // Results, methods, remarks and the approval of its own sheets.
    {"tq_arkusze", "*",
     "zn1, zn2, zn3, Wynik1, Wynik2, Wynik3, Niepewn1, Niepewn2, Niepewn3, Mineral_Ekstrakcja, Detekcja, Uwagi, "
     "Zatwierdzil2, Data_zatw",
     "Kod_lab = (SELECT current_lab())", "Kod_lab = (SELECT current_lab())", "Kod_lab = (SELECT current_lab())"},
};

// Every policy secureServer creates. Each is dropped before being recreated, so a rerun replaces
// them rather than failing on duplicates.
const char* const kPolicies[] = {"veltra_wlasciciel", "veltra_organizator", "veltra_laboratorium_odczyt",
                                 "veltra_laboratorium_zapis"};

bool roleExists(Database& db, const QString& role)
{
    return db.scalar("SELECT count(*) FROM pg_roles WHERE rolname = ?", {role}).toInt() > 0;
}

void execute(Database& db, const QString& sql)
{
    db.execute(sql);
}

}  // namespace

// Example: ab"c becomes "ab""c". Quoting every time keeps letter case and allows the '/' and '~'
// that generated role names contain.
QString quoteIdentifier(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// textKey's login folding comes first, so passwords the login treats as equal give the same
// verifier. SASLprep's mapping step then runs on each UCS-4 character, and NFKC comes last.
// Example: a no-break space becomes ' ', and a soft hyphen (0x00AD) disappears.
QString foldedServerPassword(const QString& password)
{
    const QString folded = textKey(Dialect::Kind::PostgreSQL, password);
    QString mapped;
    for (char32_t c : folded.toUcs4()) {
        if (mappedToNothing(c))
            continue;
        if (nonAsciiSpace(c))
            c = U' ';
        mapped += QString::fromUcs4(&c, 1);
    }
    return mapped.normalized(QString::NormalizationForm_KC);
}

// An empty salt means 16 fresh random bytes from libsodium. The result has the form
// SCRAM-SHA-256$4096:salt$StoredKey:ServerKey, all base64. StoredKey is the SHA-256 of ClientKey,
// so the server can check a client's proof without holding ClientKey.
QString scramVerifier(const QString& password, const QByteArray& givenSalt)
{
    QByteArray salt = givenSalt;
    if (salt.isEmpty()) {
        if (sodium_init() < 0)
            throw DbError(QStringLiteral("Nie można uruchomić biblioteki szyfrującej (libsodium)."));
        salt.resize(16);
        randombytes_buf(salt.data(), size_t(salt.size()));
    }
    // The password is hashed exactly as given. The callers in this file pass the output of
    // foldedServerPassword.
    const QByteArray salted = pbkdf2Sha256(password.toUtf8(), salt, ScramIterations);
    const QByteArray clientKey = hmacSha256(salted, QByteArrayLiteral("Client Key"));
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    const QByteArray serverKey = hmacSha256(salted, QByteArrayLiteral("Server Key"));
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(ScramIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
             QString::fromLatin1(serverKey.toBase64()));
}

// Checks for two functions that only secureServer installs. to_regprocedure yields NULL rather
// than an error, so an unsecured PostgreSQL database answers false.
bool isSecureServer(Database& db)
{
    if (!isPostgres(db))
        return false;
    return db.scalar("SELECT to_regprocedure('current_lab()') IS NOT NULL "
                     "AND to_regprocedure('veltra_operator_role(text)') IS NOT NULL")
        .toBool();
}

// USAGE membership means the login is the owner or inherits its rights. A missing tq_personel
// counts as owned through the coalesce, and a non-PostgreSQL database always answers true.
bool ownsTables(Database& db)
{
    if (!isPostgres(db))
        return true;
    return db.scalar("SELECT coalesce((SELECT pg_has_role(relowner, 'USAGE') FROM pg_class "
                     "WHERE oid = to_regclass('tq_personel')), true)")
        .toBool();
}

// Needs veltra_group_role on the server. If the query returns no row, all three names stay empty.
SecureRoles secureRoleNames(Database& db)
{
    QSqlQuery q = db.query("SELECT veltra_group_role('organizator'), veltra_group_role('laboratorium'), "
                           "veltra_group_role('bramka')");
    SecureRoles r;
    if (q.next()) {
        r.organiser = q.value(0).toString();
        r.laboratory = q.value(1).toString();
        r.gate = q.value(2).toString();
    }
    return r;
}

// The server computes the name, so it matches what the trigger and policies compute. Example:
// database 'lab' with code 'AB1' gives 'lab/ab1'.
QString operatorRoleName(Database& db, const QString& operatorCode)
{
    return db.scalar("SELECT veltra_operator_role(?)", {operatorCode}).toString();
}

SecureServerReport secureServer(Database& db, const QString& gatePassword)
{
    if (!isPostgres(db))
        throw DbError(QString::fromUtf8(SecureSqliteRefusal));
    SecureServerReport report;
    // Everything up to commit runs in this transaction. Functions, grants, policies and CREATE
    // ROLE are all transactional in PostgreSQL, so a throw anywhere undoes the whole run.
    Transaction tx(db);
    // One run at a time; the schema's own lock serves.
    if (const QString lock = db.dialect().schemaLock(); !lock.isEmpty())
        db.execute(lock);
    const Place place = readPlace(db);
    // The current user must own tq_personel and be allowed to create roles; rolsuper also counts.
    // With no tq_personel the owner is empty, and the message names the current user instead.
    const bool mayCreateRoles = db.scalar("SELECT rolcreaterole OR rolsuper FROM pg_roles WHERE rolname = current_user")
                                    .toBool();
    const QString me = db.scalar("SELECT current_user").toString();
    if (place.owner.isEmpty() || place.owner != me || !mayCreateRoles)
        throw DbError(QString::fromUtf8(SecureOwnerRefusal).arg(place.owner.isEmpty() ? me : place.owner),
                      DbErrorKind::Other);

    // These must exist before secureRoleNames below and before the owner functions, which both
    // call them.
    for (const QString& f : nameFunctions())
        execute(db, f);
    const SecureRoles roles = secureRoleNames(db);
    report.roles = roles;
    // Only missing groups are created, so a rerun keeps the existing groups and their members.
    for (const QString& group : {roles.organiser, roles.laboratory, roles.gate})
        if (!roleExists(db, group))
            execute(db, "CREATE ROLE " + quoteIdentifier(group) + " NOLOGIN");
    const QString org = quoteIdentifier(roles.organiser);
    const QString lab = quoteIdentifier(roles.laboratory);
    const QString gate = quoteIdentifier(roles.gate);
    const QString owner = quoteIdentifier(place.owner);
    const QString schema = quoteIdentifier(place.schema);
    const QString database = quoteIdentifier(place.database);

    for (const QString& f : ownerFunctions(place.searchPath))
        execute(db, f);
    // The gate password is folded and turned into a verifier here, and only the verifier reaches
    // the owner-only function. An empty password leaves the gate role as it was.
    if (!gatePassword.isEmpty())
        db.execute("SELECT veltra_gate_password(?)", {scramVerifier(foldedServerPassword(gatePassword))});

    // The database and the schema: only the three groups come in.
    execute(db, "REVOKE ALL ON DATABASE " + database + " FROM PUBLIC");
    execute(db, "GRANT CONNECT ON DATABASE " + database + " TO " + org + ", " + lab + ", " + gate);
    // The organiser's bulk updates stage rows in temporary tables.
    execute(db, "GRANT TEMPORARY ON DATABASE " + database + " TO " + org);
    execute(db, "REVOKE CREATE ON SCHEMA " + schema + " FROM PUBLIC");
    execute(db, "GRANT USAGE ON SCHEMA " + schema + " TO " + org + ", " + lab + ", " + gate);
    // Archives, copies and the new year's working table.
    execute(db, "GRANT CREATE ON SCHEMA " + schema + " TO " + org);
    // Without FOR ROLE, these defaults cover only tables that the current user, the owner, creates
    // later in this schema.
    execute(db, "ALTER DEFAULT PRIVILEGES IN SCHEMA " + schema
                    + " GRANT SELECT, INSERT, UPDATE, DELETE, TRUNCATE ON TABLES TO " + org);

    // Functions: nobody but whom each serves.
    QSqlQuery fq = db.query("SELECT p.oid::regprocedure::text FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                            "WHERE n.nspname = current_schema() AND (p.proname LIKE 'veltra\\_%' OR p.proname = 'current_lab')");
    // Collects every veltra_ function and current_lab in the schema as regprocedure text, so each
    // REVOKE names an exact signature.
    QStringList functions;
    while (fq.next())
        functions << fq.value(0).toString();
    // New functions are executable by PUBLIC by default. After this revoke, only the grants below
    // allow calls.
    for (const QString& f : functions)
        execute(db, "REVOKE ALL ON FUNCTION " + f + " FROM PUBLIC");
    const QString everyone = org + ", " + lab + ", " + gate;
    // The gate gets only the naming functions and the throttle. The rest depend on an operator
    // identity and go to the two operator groups.
    execute(db, "GRANT EXECUTE ON FUNCTION veltra_role_prefix(), veltra_group_role(text), veltra_operator_role(text), "
                "veltra_login_wait(text), veltra_wrong_password(text) TO " + everyone);
    execute(db, "GRANT EXECUTE ON FUNCTION veltra_current_operator(), current_lab(), veltra_is_organiser(), "
                "veltra_clear_wrong_passwords(), veltra_set_password(text, text), "
                "veltra_append_history(timestamp, text, text) TO " + org + ", " + lab);

    // Every table: rights and row-level security. The owner and the
    // organisers see every row; a laboratory only what kLabGrants gives.
    QSqlQuery tq = db.query("SELECT c.relname, pg_get_userbyid(c.relowner) FROM pg_class c "
                            "JOIN pg_namespace n ON n.oid = c.relnamespace "
                            "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') ORDER BY c.relname");
    // The names are read into a list before any statement runs in the loop.
    QList<QPair<QString, QString>> tables;
    while (tq.next())
        tables.push_back({tq.value(0).toString(), tq.value(1).toString()});
    for (const auto& [name, tableOwner] : tables) {
        // This login cannot alter tables it does not own, so these are reported and left unchanged
        // rather than failing the whole transaction.
        if (tableOwner != place.owner) {
            report.skippedTables << name;
            continue;
        }
        const QString t = quoteIdentifier(name);
        // Rights of PUBLIC, laboratories and the gate are cleared on each table before kLabGrants
        // grants them again, so a rerun rebuilds them from that list.
        execute(db, "REVOKE ALL ON " + t + " FROM PUBLIC, " + lab + ", " + gate);
        execute(db, "GRANT SELECT, INSERT, UPDATE, DELETE, TRUNCATE ON " + t + " TO " + org);
        execute(db, "ALTER TABLE " + t + " ENABLE ROW LEVEL SECURITY");
        // FORCE makes the policies bind the owner too. Without the always-true owner policy
        // created next, the owner would see no rows.
        execute(db, "ALTER TABLE " + t + " FORCE ROW LEVEL SECURITY");
        for (const char* p : kPolicies)
            execute(db, QStringLiteral("DROP POLICY IF EXISTS %1 ON %2").arg(QLatin1String(p), t));
        execute(db, "CREATE POLICY veltra_wlasciciel ON " + t + " TO " + owner + " USING (true) WITH CHECK (true)");
        execute(db, "CREATE POLICY veltra_organizator ON " + t + " TO " + org + " USING (true) WITH CHECK (true)");
        // Each table matches at most one entry.
        for (const LabGrant& g : kLabGrants) {
            if (name != QLatin1String(g.table))
                continue;
            const QString select = QLatin1String(g.select);
            // Example: tq_personel gives GRANT SELECT (Operator, Kod_operatora, Kod_lab, Klasa_up,
            // Status), while "*" gives a plain table-wide GRANT SELECT.
            execute(db, "GRANT SELECT" + (select == QLatin1String("*") ? QString() : " (" + select + ")") + " ON " + t
                            + " TO " + lab);
            if (*g.update)
                execute(db, "GRANT UPDATE (" + QLatin1String(g.update) + ") ON " + t + " TO " + lab);
            execute(db, "CREATE POLICY veltra_laboratorium_odczyt ON " + t + " FOR SELECT TO " + lab + " USING ("
                            + QLatin1String(g.readRows) + ")");
            if (g.writeRows)
                execute(db, "CREATE POLICY veltra_laboratorium_zapis ON " + t + " FOR UPDATE TO " + lab + " USING ("
                                + QLatin1String(g.writeRows) + ") WITH CHECK (" + QLatin1String(g.writeCheck) + ")");
        }
    }

    // The trigger is dropped and recreated so a rerun attaches it again. Being AFTER, it sees the
    // row change already made when it syncs roles.
    execute(db, "DROP TRIGGER IF EXISTS veltra_personel_roles ON tq_personel");
    execute(db, "CREATE TRIGGER veltra_personel_roles AFTER INSERT OR UPDATE OR DELETE ON tq_personel "
                "FOR EACH ROW EXECUTE FUNCTION veltra_personel_roles()");

    // The server's verifier is the only copy of a password from now on: the
    // hashes go, and whoever had one gets a new password.
    db.execute("DELETE FROM TQ_Hasla WHERE Skrot <> ?", {QString::fromLatin1(ServerPasswordMark)});
    // The EXISTS is evaluated after the delete above, so only a server mark counts as a password.
    // Operators whose old hash was removed appear in needPassword.
    QSqlQuery oq = db.query("SELECT Kod_operatora, Klasa_up, Status, veltra_operator_role(Kod_operatora), "
                            "EXISTS (SELECT 1 FROM TQ_Hasla h WHERE h.Kod_operatora = p.Kod_operatora) "
                            "FROM TQ_Personel p ORDER BY Kod_operatora");
    struct Op {
        QString code;
        QVariant klasa, status;
        QString role;
        bool hasPassword;
    };
    QList<Op> ops;
    while (oq.next())
        ops.push_back({oq.value(0).toString(), oq.value(1), oq.value(2), oq.value(3).toString(), oq.value(4).toBool()});
    for (const Op& o : ops) {
        // Existence is checked before the sync, so created lists exactly the roles this run makes.
        if (!roleExists(db, o.role))
            report.created << o.code;
        // veltra_sync_role creates the role NOLOGIN if it is missing. Status 'b' makes it NOLOGIN,
        // and a server mark in TQ_Hasla gives it LOGIN. It puts classes 0 to 2 in the organiser
        // group and NULL, 3 or 4 in the laboratory group, while any other class gets no group.
        // Memberships that do not match the class are revoked.
        db.execute("SELECT veltra_sync_role(?, ?, ?)", {o.code, o.klasa, o.status});
        if (!o.hasPassword)
            report.needPassword << o.code;
    }
    tx.commit();
    return report;
}

// The server function accepts only the operator themselves or an organiser, and replaces the
// TQ_Hasla row with the mark. It then syncs the role, which can now get LOGIN, and stores the
// verifier as the role's password.
void setServerPassword(Database& db, const QString& operatorCode, const QString& password)
{
    const QString folded = foldedServerPassword(password);
    db.execute("SELECT veltra_set_password(?, ?)", {operatorCode, scramVerifier(folded)});
    // Connections opened later (a worker's) log in with the new password.
    if (db.params().user == operatorRoleName(db, operatorCode))
        db.setConnectionPassword(folded);
}

int secureLoginWait(Database& db, const QString& login)
{
    // 0 also for an empty login, one over ten characters, or one never counted.
    return db.scalar("SELECT veltra_login_wait(?)", {login}).toInt();
}

void secureRecordWrongPassword(Database& db, const QString& login)
{
    // Adds one error and restarts the wait from the server's clock.
    db.execute("SELECT veltra_wrong_password(?)", {login});
}

void secureClearWrongPasswords(Database& db)
{
    // Only the row of the operator that session_user maps to is deleted. With no matching operator
    // the comparison is NULL and nothing is deleted.
    db.execute("SELECT veltra_clear_wrong_passwords()");
}

QString currentOperator(Database& db)
{
    // Empty when no TQ_Personel row maps to this connection's session_user.
    return db.scalar("SELECT veltra_current_operator()").toString();
}

int secureAppendHistory(Database& db, const QDateTime& when, const QString& status, const QString& login)
{
    // The server locks TQ_Historia and numbers the entry max(Lp) + 1, so concurrent appends get
    // distinct numbers; an empty table gives 1. A laboratory may append only under its own login.
    return db.scalar("SELECT veltra_append_history(CAST(? AS timestamp), ?, ?)", {when, status, login}).toInt();
}

void workAsOrganiserGroup(Database& db)
{
    // Does nothing for a laboratory, and nothing for an owner login that matches no operator row
    // even though the owner counts as an organiser.
    if (!db.scalar("SELECT veltra_is_organiser() AND veltra_current_operator() IS NOT NULL").toBool())
        return;
    db.setWorkingRole(secureRoleNames(db).organiser);
}

ConnectionParams operatorConnection(Database& gate, const QString& login, const QString& password)
{
    // Keeps the gate connection's remaining settings and replaces the user and password. The role
    // name comes from the server, which the gate may ask because veltra_operator_role is granted
    // to it.
    ConnectionParams p = gate.params();
    p.user = operatorRoleName(gate, login);
    p.password = foldedServerPassword(password);
    return p;
}

}  // namespace store
