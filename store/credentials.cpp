/*
 * Keeps operator passwords as libsodium password hashes in TQ_Hasla and counts failed logins in
 * TQ_Logowania. Both jobs go to the secure-server functions when isSecureServer reports that the
 * connection is one. Passwords pass through textKey for the dialect before hashing and before
 * verifying, so both sides see the same folded text. hashPlainPasswords moves plain passwords out
 * of TQ_Personel.Haslo into hashes, leaving a random placeholder in their place. Every libsodium
 * call is preceded by ensureSodium.
 */
#include "store/credentials.h"

#include "store/secureserver.h"
#include "store/textkey.h"

#include <QSqlQuery>
#include <sodium.h>
#include <vector>

namespace store {

namespace {

// A leading control character marks a placeholder in TQ_Personel.Haslo; isPasswordPlaceholder
// looks only at this first character.
constexpr QChar PlaceholderMark(0x0001);

void ensureSodium()
{
    // sodium_init runs once and its result is kept, so after a failed start every later call
    // throws without trying again.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw DbError(QStringLiteral("Nie można uruchomić biblioteki szyfrującej (libsodium)."));
}

QVariant nullVariant()
{
    return QVariant(QMetaType::fromType<QString>());
}

}  // namespace

// Matches the two credential tables, ignoring case, and any name made of one of them plus an
// underscore and more. A copy named table_suffix, as copyStatement builds, therefore counts too.
bool isCredentialTable(const QString& table)
{
    const QString name = table.trimmed();
    for (const char* credential : {PasswordTable, LoginAttemptsTable}) {
        const QString c = QString::fromLatin1(credential);
        if (name.compare(c, Qt::CaseInsensitive) == 0 || name.startsWith(c + QLatin1Char('_'), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString hashPassword(Dialect::Kind kind, const QString& password)
{
    ensureSodium();
    // The folded text, not the raw password, is hashed, so verifyPassword must fold with the same
    // dialect kind for a match.
    const QByteArray folded = textKey(kind, password).toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // crypto_pwhash_str writes a NUL-terminated ASCII string carrying the algorithm, salt and
    // limits. That string alone is enough for crypto_pwhash_str_verify later.
    if (crypto_pwhash_str(out, folded.constData(), static_cast<unsigned long long>(folded.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw DbError(QStringLiteral("Za mało pamięci, by zabezpieczyć hasło."));
    return QString::fromLatin1(out);
}

bool verifyPassword(Dialect::Kind kind, const QString& hash, const QString& password)
{
    // An operator with no stored hash never verifies.
    if (hash.isEmpty())
        return false;
    ensureSodium();
    const QByteArray folded = textKey(kind, password).toUtf8();
    const QByteArray stored = hash.toLatin1();
    return crypto_pwhash_str_verify(stored.constData(), folded.constData(),
                                    static_cast<unsigned long long>(folded.size()))
           == 0;
}

QString passwordPlaceholder()
{
    ensureSodium();
    // Lower case only: the column's uniqueness ignores letter case.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString text(PlaceholderMark);
    // Grows to MaxPasswordLength characters: the mark plus random characters drawn uniformly.
    // sizeof alphabet - 1 leaves out the terminating NUL, giving 36 choices.
    while (text.size() < MaxPasswordLength)
        text += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return text;
}

bool isPasswordPlaceholder(const QVariant& haslo)
{
    const QString text = haslo.toString();
    return !text.isEmpty() && text.front() == PlaceholderMark;
}

QString storedPasswordHash(Database& db, const QString& operatorCode)
{
    return db.scalar(QStringLiteral("SELECT Skrot FROM TQ_Hasla WHERE Kod_operatora = ?"), {operatorCode}).toString();
}

void setOperatorPassword(Database& db, const QString& operatorCode, const QString& password)
{
    // On a secured server the role's verifier is the only copy.
    if (isSecureServer(db)) {
        setServerPassword(db, operatorCode, password);
        return;
    }
    // The deliberately slow hashing happens before the transaction opens, so it holds no
    // transaction open.
    const QString hash = hashPassword(db.kind(), password);
    Transaction tx(db);
    // Delete then insert replaces any earlier row for the code; both statements commit together.
    db.execute(QStringLiteral("DELETE FROM TQ_Hasla WHERE Kod_operatora = ?"), {operatorCode});
    db.execute(QStringLiteral("INSERT INTO TQ_Hasla (Kod_operatora, Skrot) VALUES (?, ?)"), {operatorCode, hash});
    tx.commit();
}

void renameOperatorPassword(Database& db, const QString& oldCode, const QString& newCode)
{
    // On a secured server the trigger of TQ_Personel moved it with the role.
    if (oldCode == newCode || isSecureServer(db))
        return;
    // A hash left under the new code by an operator removed elsewhere
    // (an older build) must not stand in the way.
    if (textKey(db, oldCode) != textKey(db, newCode))
        removeOperatorPassword(db, newCode);
    db.execute(QStringLiteral("UPDATE TQ_Hasla SET Kod_operatora = ? WHERE Kod_operatora = ?"), {newCode, oldCode});
}

void removeOperatorPassword(Database& db, const QString& operatorCode)
{
    db.execute(QStringLiteral("DELETE FROM TQ_Hasla WHERE Kod_operatora = ?"), {operatorCode});
}

QVariant loginPartOfOldPassword(Dialect::Kind kind, const QVariant& old, const QString& operatorCode,
                                const QString& password)
{
    if (old.isNull())
        return old;
    // Haslo_old keeps only a login part. That is the prefix matching the operator code, or the
    // text before a trailing password. For "ABCsecret" with code "ABC", "ABC" is returned. With
    // code "XY" and password "secret", "ABC" is returned as well. Anything else becomes a
    // string-typed null.
    const QString text = old.toString();
    const QString key = textKey(kind, text);
    const QString code = textKey(kind, operatorCode);
    if (!code.isEmpty() && key.startsWith(code))
        return text.left(operatorCode.size());
    const QString pass = textKey(kind, password);
    if (!pass.isEmpty() && key.endsWith(pass))
        return text.left(text.size() - password.size());
    return nullVariant();
}

int hashPlainPasswords(Database& db, const QString& onlyCode)
{
    struct Plain {
        QString code;
        QString password;
        QVariant old;
    };
    // Rows whose Haslo is not yet a placeholder, for every operator or only for onlyCode.
    auto readPlain = [&] {
        std::vector<Plain> rows;
        QString sql = QStringLiteral("SELECT Kod_operatora, Haslo, Haslo_old FROM TQ_Personel");
        QVariantList params;
        if (!onlyCode.isEmpty()) {
            sql += QStringLiteral(" WHERE Kod_operatora = ?");
            params << onlyCode;
        }
        QSqlQuery q = db.query(sql, params);
        while (q.next())
            if (!isPasswordPlaceholder(q.value(1)))
                rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2)});
        return rows;
    };
    // The usual case only reads.
    if (readPlain().empty())
        return 0;
    Transaction tx(db);
    // Read again inside the transaction, so the rows acted on are the ones current under it.
    const std::vector<Plain> rows = readPlain();
    int taken = 0;
    for (const Plain& p : rows) {
        // Another workstation may have taken it meanwhile: then its row no
        // longer holds the password and nothing is written here.
        const int changed = db.execute(
            QStringLiteral("UPDATE TQ_Personel SET Haslo = ?, Haslo_old = ? WHERE Kod_operatora = ? AND Haslo = ?"),
            {passwordPlaceholder(), loginPartOfOldPassword(db.kind(), p.old, p.code, p.password), p.code, p.password});
        if (changed == 0)
            continue;
        // The hash is stored only after this workstation's UPDATE changed the row, and only those
        // rows are counted.
        setOperatorPassword(db, p.code, p.password);
        ++taken;
    }
    tx.commit();
    return taken;
}

QDateTime serverNow(Database& db)
{
    const QString text = db.scalar(db.dialect().serverDateTimeQuery()).toString();
    // Only the first 19 characters are read as yyyy-MM-dd HH:mm:ss, so fractions of a second and
    // any zone suffix are dropped. Text in another shape gives an invalid QDateTime.
    return QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// Logins longer than an operator code name no operator and are not counted.
bool countable(const QString& login)
{
    return !login.isEmpty() && login.size() <= 10;
}

}  // namespace

int loginWait(Database& db, const QString& login)
{
    if (!countable(login))
        return 0;
    if (isSecureServer(db))
        return secureLoginWait(db, login);
    QSqlQuery q = db.query(QStringLiteral("SELECT Bledy, Ostatni_blad FROM TQ_Logowania WHERE Kod_operatora = ?"),
                           {login});
    // No row, or fewer than LoginAttemptsBeforeWait failures, means no wait.
    if (!q.next() || q.value(0).toInt() < LoginAttemptsBeforeWait)
        return 0;
    const QDateTime last = q.value(1).toDateTime();
    if (!last.isValid())
        return 0;
    const qint64 passed = last.secsTo(serverNow(db));
    // A clock set back counts as no time passed.
    if (passed < 0)
        return LoginWaitSeconds;
    // If LoginWaitSeconds were 60 and 45 seconds had passed, 15 would be returned; from 60 seconds
    // on, 0.
    return passed >= LoginWaitSeconds ? 0 : int(LoginWaitSeconds - passed);
}

void recordWrongPassword(Database& db, const QString& login)
{
    if (!countable(login))
        return;
    if (isSecureServer(db)) {
        secureRecordWrongPassword(db, login);
        return;
    }
    Transaction tx(db);
    // Server time, so loginWait compares two times from the same clock.
    const QDateTime now = serverNow(db);
    // The UPDATE runs first, and an INSERT with a count of 1 follows only when no row changed.
    // Both sit in one transaction.
    if (db.execute(QStringLiteral("UPDATE TQ_Logowania SET Bledy = Bledy + 1, Ostatni_blad = ? WHERE Kod_operatora = ?"),
                   {now, login})
        == 0)
        db.execute(QStringLiteral("INSERT INTO TQ_Logowania (Kod_operatora, Bledy, Ostatni_blad) VALUES (?, ?, ?)"),
                   {login, 1, now});
    tx.commit();
}

void clearWrongPasswords(Database& db, const QString& login)
{
    if (!countable(login))
        return;
    if (isSecureServer(db))
        secureClearWrongPasswords(db);
    else
        db.execute(QStringLiteral("DELETE FROM TQ_Logowania WHERE Kod_operatora = ?"), {login});
}

}  // namespace store
