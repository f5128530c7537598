/*
 * Tests the laboratory and operator administration against every test backend: the laboratory
 * list's order and its hiding of reserved codes by assessment, the operator list SQL, adding an
 * operator through scripted answers, blocking by Status, editing one of two identical rows, and
 * passwords kept as hashes in the edit list. Each data function repeats its rows once per backend
 * from testBackends(). Fixture gives each test a fresh database, scripted dialogs and a session
 * whose year chooses the assessment.
 */
#include "scripteddialogs.h"
#include "testdb.h"

#include "admin/labs.h"
#include "store/credentials.h"
#include "store/dataset.h"
#include "store/sharedops.h"

#include <QSqlRecord>
#include <QtTest>

using namespace admin;

namespace {

// When no name is given, the laboratory is named "Lab " followed by its code.
void addLab(store::Database& db, int nr, const QString& code, int year, const QString& name = {})
{
    db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, ?)",
               {nr, code, name.isEmpty() ? "Lab " + code : name, year});
}

// The password is stored exactly as given, with class 3. editListKeepsPasswordsHashed hashes these
// rows before it uses them.
void addOperatorRow(store::Database& db, const QString& name, const QString& login, const QString& lab,
                 const QString& password)
{
    db.execute("INSERT INTO TQ_Personel (Operator, Kod_operatora, Kod_lab, Haslo, Klasa_up) VALUES (?, ?, ?, ?, 3)",
               {name, login, lab, password});
}

// Collects one field of every row as text, in the query's order.
QStringList column(store::Database& db, const QString& sql, const QVariantList& params, const QString& field)
{
    QStringList values;
    QSqlQuery q = db.query(sql, params);
    while (q.next())
        values << q.value(field).toString();
    return values;
}

struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    // The year goes through Session's setYear, so "2016" gives the Older assessment and "2021" the
    // Newer one.
    Fixture(const QString& backend, const QString& year = "2021")
        : t(makeTestDb(backend, false)), s(*t.db, d, year)
    {
        s.login.loginCode = "admin";
        // The login state is set directly, so no login runs against the database.
        s.login.permissionClass = 0;
    }
};

}  // namespace

class TestLabs : public QObject {
    Q_OBJECT
private slots:
    void laboratoryList_data();
    void laboratoryList();
    void operatorsList_data();
    void operatorsList();
    void addOperator_data();
    void addOperator();
    void blockingRefusesTheLogin_data() { backends(); }
    void blockingRefusesTheLogin();
    void labEditChangesOneRow_data() { backends(); }
    void labEditChangesOneRow();
    void editListKeepsPasswordsHashed_data();
    void editListKeepsPasswordsHashed();

private:
    // Adds one row per backend, named after it.
    void backends()
    {
        QTest::addColumn<QString>("backend");
        for (const auto& b : testBackends())
            QTest::newRow(qPrintable(b)) << b;
    }
};

void TestLabs::laboratoryList_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("year");
    QTest::addColumn<int>("sort");
    QTest::addColumn<QStringList>("codes");
    for (const auto& b : testBackends()) {
        const QString n = b + ": ";
        // By Nr, ZZZ (1), AAA (2) and MMM (3) come first, then the reserved rows in Lp order,
        // without [SD] and [RSD], which Newer hides.
        QTest::newRow(qPrintable(n + "newer assessment by Nr"))
            << b << "2021" << int(LabSort::ByNr)
            << QStringList{"ZZZ", "AAA", "MMM", "[X*]", "[S*]", "[Ux]", "[Ur]", "[RSD2]", "[Qpt]"};
        // Sorted by code, the reserved rows come first, ordered among themselves, and then the
        // laboratories.
        QTest::newRow(qPrintable(n + "newer assessment by code"))
            << b << "2021" << int(LabSort::ByCode)
            << QStringList{"[Qpt]", "[RSD2]", "[S*]", "[Ur]", "[Ux]", "[X*]", "AAA", "MMM", "ZZZ"};
        // 2016 is Older, so [RSD2] and [Qpt] are hidden. OLD is that year's only laboratory; ZZZ
        // shares its Nr but belongs to 2021.
        QTest::newRow(qPrintable(n + "older assessment"))
            << b << "2016" << int(LabSort::ByNr)
            << QStringList{"OLD", "[X*]", "[S*]", "[Ux]", "[Ur]", "[SD]", "[RSD]"};
        // 2019 has no rows at all, not even reserved ones, so the list is empty.
        QTest::newRow(qPrintable(n + "year without laboratories")) << b << "2019" << int(LabSort::ByNr)
                                                                    << QStringList{};
    }
}

void TestLabs::laboratoryList()
{
    QFETCH(QString, backend);
    QFETCH(QString, year);
    QFETCH(int, sort);
    QFETCH(QStringList, codes);
    Fixture f(backend, year);
    store::Database& db = *f.t.db;
    addLab(db, 3, "MMM", 2021);
    addLab(db, 1, "ZZZ", 2021);
    addLab(db, 2, "AAA", 2021);
    addLab(db, 1, "OLD", 2016);
    // Both years get every reserved code, numbered from 1001 in the order of reservedCodes().
    for (int y : {2016, 2021}) {
        int nr = 1001;
        for (const auto& c : store::reservedCodes())
            addLab(db, nr++, c, y);
    }
    // One list object serves both pages of a session.
    auto list = LaboratoryList::shared(f.s);
    // A second call for the same session gives back the same object.
    QCOMPARE(LaboratoryList::shared(f.s).get(), list.get());
    list->setSort(LabSort(sort));
    list->reload();
    QStringList got;
    for (int r = 0; r < list->model().size(); ++r)
        got << list->model().value(r, "Kod_lab").toString();
    QCOMPARE(got, codes);
    // After a reload the first row is current. On an empty list codes.value(0) is an empty string,
    // which matches the empty current code.
    QCOMPARE(list->currentCode(), codes.value(0));
}

void TestLabs::operatorsList_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("lab");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("logins");
    for (const auto& b : testBackends()) {
        const QString n = b + ": ";
        // Only LAB01's operators are listed, ordered by login.
        QTest::newRow(qPrintable(n + "one laboratory")) << b << "LAB01" << false << "Kod_operatora"
                                                        << QStringList{"a1", "c1"};
        // Ordered by operator name, c1's name sorts before a1's.
        QTest::newRow(qPrintable(n + "by name")) << b << "LAB01" << false << "Operator" << QStringList{"c1", "a1"};
        // With all set, every laboratory is listed: LAB01's operators by name, then LAB02's.
        QTest::newRow(qPrintable(n + "wszyscy by laboratory and name"))
            << b << "LAB01" << true << "Kod_lab,Operator" << QStringList{"c1", "a1", "b2"};
        // Haslo is asked for as the order, yet the rows are expected in login order.
        QTest::newRow(qPrintable(n + "order not in the list")) << b << "LAB01" << true << "Haslo"
                                                               << QStringList{"a1", "b2", "c1"};
        // An empty laboratory code must give no SQL at all, even with all set.
        QTest::newRow(qPrintable(n + "laboratory without a code")) << b << "" << true << "Operator"
                                                                   << QStringList{};
        // A code holding a quote must match just its own row.
        QTest::newRow(qPrintable(n + "code with a quote")) << b << "LAB'01" << false << "Operator"
                                                           << QStringList{"q1"};
    }
}

void TestLabs::operatorsList()
{
    QFETCH(QString, backend);
    QFETCH(QString, lab);
    QFETCH(bool, all);
    QFETCH(QString, order);
    QFETCH(QStringList, logins);
    Fixture f(backend);
    store::Database& db = *f.t.db;
    addOperatorRow(db, "Zenon Zych", "a1", "LAB01", "haslo0001");
    addOperatorRow(db, "Bogna Bąk", "b2", "LAB02", "haslo0002");
    addOperatorRow(db, "Adam Ast", "c1", "LAB01", "haslo0003");
    // q1 is added only to rows without all, so the all-laboratory expectations never include it.
    if (!all)
        addOperatorRow(db, "Quinn", "q1", "LAB'01", "haslo0004");
    QVariantList params;
    const QString sql = operatorsListSql(lab, all, order, params);
    // An empty expected list marks the row whose SQL must itself be empty.
    if (logins.isEmpty()) {
        QVERIFY(sql.isEmpty());
        return;
    }
    QCOMPARE(column(db, sql, params, "Kod_operatora"), logins);
    QVERIFY(!column(db, sql, params, "Kod_lab").isEmpty());
    // The list never shows passwords; the edit list does.
    QCOMPARE(db.query(sql, params).record().indexOf("Haslo"), -1);
    params.clear();
    // The edit SQL, unlike the list SQL, does carry the Haslo column.
    QVERIFY(db.query(operatorsEditSql(lab, params), params).record().indexOf("Haslo") >= 0);
}

void TestLabs::addOperator_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("answers");  // fewer than four: the next one is cancelled
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("serverError");
    QTest::addColumn<bool>("stored");
    // Every row whose answers pass the checks expects this warning as its only message, including
    // the rows that later fail at the server.
    const QString warning = EditWarning;
    for (const auto& b : testBackends()) {
        // The answers are, in order, the name, the login, the password and the class. A duplicate
        // login and an 11-character password are expected to fail at the server with one error
        // box, while a password shared with the existing operator is accepted.
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(b + ": " + name)); };
        *row("cancelled name") << b << QStringList{} << int(AddOperatorOutcome::Cancelled) << QStringList{} << false
                               << false;
        *row("empty name") << b << QStringList{""} << int(AddOperatorOutcome::Cancelled) << QStringList{} << false
                           << false;
        *row("empty login") << b << QStringList{"Ewa Nowa", ""} << int(AddOperatorOutcome::Cancelled)
                            << QStringList{} << false << false;
        *row("7 characters") << b << QStringList{"Ewa Nowa", "ewa", "1234567", "3"}
                             << int(AddOperatorOutcome::Refused) << QStringList{"Hasło za krótkie. Min. 8 znaków."}
                             << false << false;
        *row("class with a blank") << b << QStringList{"Ewa Nowa", "ewa", "12345678", " 1"}
                                   << int(AddOperatorOutcome::Refused) << QStringList{"Błędne dane."} << false
                                   << false;
        *row("class 0") << b << QStringList{"Ewa Nowa", "ewa", "12345678", "0"} << int(AddOperatorOutcome::Refused)
                        << QStringList{"Błędne dane."} << false << false;
        *row("class 5") << b << QStringList{"Ewa Nowa", "ewa", "12345678", "5"} << int(AddOperatorOutcome::Refused)
                        << QStringList{"Błędne dane."} << false << false;
        *row("8 characters, class 4") << b << QStringList{"Ewa Nowa", "ewa", "12345678", "4"}
                                      << int(AddOperatorOutcome::Added) << QStringList{warning} << false << true;
        *row("duplicate login") << b << QStringList{"Ewa Nowa", "jan", "12345678", "3"}
                                << int(AddOperatorOutcome::Failed) << QStringList{warning} << true << false;
        // Salted hashes cannot be compared: a password may be another operator's too.
        *row("password of another operator") << b << QStringList{"Ewa Nowa", "ewa", "janhaslo1", "3"}
                                             << int(AddOperatorOutcome::Added) << QStringList{warning} << false
                                             << true;
        *row("password too long") << b << QStringList{"Ewa Nowa", "ewa", "12345678901", "3"}
                                  << int(AddOperatorOutcome::Failed) << QStringList{warning} << true << false;
        *row("values with quotes") << b << QStringList{"Ewa O'Neil", "e'wa", "12'45^78", "2"}
                                   << int(AddOperatorOutcome::Added) << QStringList{warning} << false << true;
    }
}

void TestLabs::addOperator()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, answers);
    QFETCH(int, outcome);
    QFETCH(QStringList, messages);
    QFETCH(bool, serverError);
    QFETCH(bool, stored);
    Fixture f(backend);
    store::Database& db = *f.t.db;
    // The existing operator "jan" is what the duplicate-login and shared-password rows run
    // against.
    addOperatorRow(db, "Jan Stary", "jan", "LAB01", "janhaslo1");
    // Each answer goes to the next text prompt; a prompt left without an answer is cancelled.
    for (const auto& a : answers)
        f.d.texts.enqueue(a);

    // The new operator is always added to LAB02, so its stored row is found by that code.
    QCOMPARE(int(admin::addOperator(f.s, "LAB02")), outcome);
    QCOMPARE(f.d.messages, messages);
    // Only the rows that fail at the server show exactly one error, and its text must not be
    // empty.
    QCOMPARE(f.d.errors.size(), serverError ? 1 : 0);
    if (serverError)
        QVERIFY(!f.d.errors.first().isEmpty());
    // Two rows when the operator was stored; otherwise only the existing operator.
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Personel").toInt(), stored ? 2 : 1);
    if (stored) {
        QSqlQuery q = db.query("SELECT Operator, Kod_operatora, Kod_lab, Haslo, Haslo_old, Klasa_up, Status "
                               "FROM TQ_Personel WHERE Kod_lab = 'LAB02'");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), answers[0]);
        QCOMPARE(q.value(1).toString(), answers[1]);
        // The password only as a hash; Haslo_old keeps the login alone.
        QVERIFY(store::isPasswordPlaceholder(q.value(3)));
        QCOMPARE(q.value(4).toString(), answers[1]);
        // The hash is looked up by the new login and must accept the typed password.
        QVERIFY(store::verifyPassword(db.kind(), store::storedPasswordHash(db, answers[1]), answers[2]));
        QCOMPARE(q.value(5).toInt(), answers[3].toInt());
        // A new operator's Status is left NULL.
        QVERIFY(q.value(6).isNull());
    }
}

void TestLabs::blockingRefusesTheLogin()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    store::Database& db = *f.t.db;
    addOperatorRow(db, "Jan Stary", "jan", "LAB01", "janhaslo1");
    addOperatorRow(db, "Ola Nowa", "ola", "LAB01", "olahaslo1");
    // The operator must not be blocked before the edit.
    QVERIFY(!operatorBlocked(db, "jan"));

    // "Edycja", "b" typed into the Status cell of the row, "Zapisz".
    store::DataSet ops(db);
    QVariantList params;
    ops.open("TQ_Personel", operatorsEditSql("LAB01", params), params);
    // The edit list's first row for LAB01 is jan's, so the Status edit lands on him.
    QCOMPARE(ops.value("Kod_operatora").toString(), QString("jan"));
    ops.setValue("Status", "b");
    ScriptedDialogs d;
    // The post must succeed without showing any dialog.
    QVERIFY(ops.postOrReport(d));
    QVERIFY(d.shown.isEmpty());

    // Only the edited operator is blocked; the other operator and an unknown login are not.
    QVERIFY(operatorBlocked(db, "jan"));
    QVERIFY(!operatorBlocked(db, "ola"));
    QVERIFY(!operatorBlocked(db, "nobody"));
}

void TestLabs::labEditChangesOneRow()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    store::Database& db = *f.t.db;
    // Two identical rows: the table has no key.
    addLab(db, 5, "TWIN", 2021, "Bliźniak");
    addLab(db, 5, "TWIN", 2021, "Bliźniak");
    auto list = LaboratoryList::shared(f.s);
    list->reload();
    QCOMPARE(list->model().size(), 2);
    // The edit goes to the second of the two identical rows.
    list->model().setCurrent(1);
    list->model().setValue("Kierownik", "dr Nowy");
    list->model().setCurrent(0);  // moving on posts the edit
    QCOMPARE(list->model().state(), store::DataSet::State::Browse);
    // Only one of the identical rows changed; the other keeps a NULL Kierownik.
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Kierownik = 'dr Nowy'").toInt(), 1);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Kierownik IS NULL").toInt(), 1);
}

void TestLabs::editListKeepsPasswordsHashed_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("change");  // what is done in the edit list
    // Every backend is run with all eight kinds of change.
    for (const auto& b : testBackends())
        for (const char* c : {"password", "code", "code and password", "other field", "untouched editor", "delete",
                              "insert", "refused"})
            QTest::newRow(qPrintable(b + ": " + c)) << b << QString(c);
}

void TestLabs::editListKeepsPasswordsHashed()
{
    QFETCH(QString, backend);
    QFETCH(QString, change);
    Fixture f(backend);
    store::Database& db = *f.t.db;
    addOperatorRow(db, "Jan Stary", "jan", "LAB01", "janhaslo1");
    addOperatorRow(db, "Ola Nowa", "ola", "LAB02", "olahaslo1");
    // Both plain passwords are hashed before the edit list opens.
    QCOMPARE(store::hashPlainPasswords(db), 2);
    auto passwordIs = [&](const QString& login, const QString& password) {
        return store::verifyPassword(db.kind(), store::storedPasswordHash(db, login), password);
    };

    store::DataSet ops(db);
    // The guard is installed before the dataset is opened.
    guardOperatorsList(f.s, ops);
    QVariantList params;
    ops.open("TQ_Personel", operatorsEditSql("LAB01", params), params);
    // The dataset is made writable so that the cases below can edit, delete and insert.
    ops.setReadOnly(false);
    const int haslo = ops.fieldIndex("Haslo");
    // The grid shows no password, not even the placeholder.
    QCOMPARE(ops.data(ops.index(0, haslo), Qt::DisplayRole).toString(), QString());
    QCOMPARE(ops.data(ops.index(0, haslo), Qt::EditRole).toString(), QString());

    QString code = "jan", password = "janhaslo1";
    ScriptedDialogs d;
    if (change == "delete") {
        // Deleting jan's row removes his hash, while ola's hash stays.
        ops.remove();
        QCOMPARE(store::storedPasswordHash(db, "jan"), QString());
        QVERIFY(passwordIs("ola", "olahaslo1"));
        return;
    }
    if (change == "insert") {
        ops.append();
        // The new row is filled through setData, as the grid would fill it.
        for (const auto& [field, value] : {std::pair<QString, QString>{"Operator", "Ewa Nowa"}, {"Kod_lab", "LAB01"},
                                           {"Kod_operatora", "ewa"}, {"Haslo", "ewahaslo1"}})
            QVERIFY(ops.setData(ops.index(ops.current(), ops.fieldIndex(field)), value, Qt::EditRole));
        code = "ewa";
        password = "ewahaslo1";
    } else if (change == "untouched editor") {
        // An editor opened on Haslo and left gives back the empty text it showed.
        QVERIFY(ops.setData(ops.index(0, haslo), QString(), Qt::EditRole));
        // Giving back the empty text leaves the row in Browse, so nothing is pending.
        QCOMPARE(ops.state(), store::DataSet::State::Browse);
    } else if (change == "refused") {
        // Ola's name: the row is refused, what was typed stays, nothing is kept.
        ops.setValue("Operator", "Ola Nowa");
        ops.setValue("Haslo", "nowehaslo");
    } else {
        if (change.contains("code")) {
            ops.setValue("Kod_operatora", "janek");
            code = "janek";
        }
        if (change.contains("password")) {
            ops.setValue("Haslo", "nowehaslo");
            password = "nowehaslo";
        }
        if (change == "other field")
            ops.setValue("Status", "b");
    }
    if (change == "refused") {
        // The refused row keeps what was typed in the dataset, while the stored hash stays the old
        // one.
        QVERIFY(!ops.postOrReport(d));
        QCOMPARE(ops.value("Haslo").toString(), QString("nowehaslo"));
        QVERIFY(passwordIs("jan", "janhaslo1"));
        QVERIFY(!passwordIs("jan", "nowehaslo"));
        return;
    }
    QVERIFY(ops.postOrReport(d));
    QVERIFY(d.shown.isEmpty());

    QVERIFY(passwordIs(code, password));
    // The password in capitals is expected to be accepted as well.
    QVERIFY(passwordIs(code, password.toUpper()));
    // A renamed operator's hash went with the code; the others stay.
    if (change.contains("code"))
        QCOMPARE(store::storedPasswordHash(db, "jan"), QString());
    else
        QVERIFY(passwordIs("jan", change.contains("password") ? password : "janhaslo1"));
    QVERIFY(passwordIs("ola", "olahaslo1"));
    // Haslo holds a placeholder of its own, never what was typed.
    const QVariant stored = db.scalar("SELECT Haslo FROM TQ_Personel WHERE Kod_operatora = ?", {code});
    QVERIFY(store::isPasswordPlaceholder(stored));
    // The placeholder matches no other operator's Haslo.
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Personel WHERE Haslo = ?", {stored}).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestLabs)
#include "tst_labs.moc"
