#include "scripteddialogs.h"
#include "testdb.h"

#include "store/dataset.h"
#include "store/installer.h"
#include "store/sharedops.h"

#include <QtTest>

using namespace store;

class TestStore : public QObject {
    Q_OBJECT
private slots:
    void smoke_data() { QTest::addColumn<QString>("backend"); for (auto b : testBackends()) QTest::newRow(qPrintable(b)) << b; }
    void smoke()
    {
        QFETCH(QString, backend);
        TestDb t = makeTestDb(backend);
        QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Personel").toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
