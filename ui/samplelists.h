#pragma once

#include "calc/calculation.h"

#include <QObject>
#include <QStandardItemModel>
#include <memory>
#include <optional>

class QTableView;

namespace ui {

// The sample list and the component list of the year, shown on every page
// that calculates or presents results. Their current rows are the current
// sample and component of all those pages; the "RSD2 = 0" and "Test
// obliczeń" boxes travel with them, since every calculation reads them on
// whichever page it starts.
class SampleLists : public QObject {
    Q_OBJECT
public:
    explicit SampleLists(store::Session& session, QObject* parent = nullptr);
    // The session's one instance.
    static std::shared_ptr<SampleLists> shared(store::Session& session);

    QStandardItemModel* samples() { return &m_samples; }
    QStandardItemModel* components() { return &m_components; }

    // "Lista" of the "Obliczenia" page: rebuilds the sample list in the
    // order of the "Sort." box and makes its first row current. A database
    // error is shown and leaves the list empty.
    void reloadSamples(const QString& sort = QStringLiteral("Probka"));
    QString currentSample() const;
    std::optional<calc::Component> currentComponent() const;
    int sampleRow() const { return m_sampleRow; }
    int componentRow() const { return m_componentRow; }
    void setSampleRow(int row);
    void setComponentRow(int row);
    // Makes the sample current by its code; false when it is not listed.
    bool selectSample(const QString& sample);

    bool rsd2Zero() const { return m_rsd2Zero; }
    void setRsd2Zero(bool zero);
    // "Test obliczeń": the calculations work on TQ_Badania_test.
    bool testMode() const { return m_testMode; }
    void setTestMode(bool test);

    // Keeps a view's current row and the list's together.
    void bindSampleView(QTableView* view);
    void bindComponentView(QTableView* view);

signals:
    void currentSampleChanged();
    void currentComponentChanged();
    void rsd2ZeroChanged(bool zero);
    void testModeChanged(bool test);

private:
    void reloadComponents();
    void bind(QTableView* view, QStandardItemModel* model, bool samples);

    store::Session& m_session;
    QStandardItemModel m_samples;
    QStandardItemModel m_components;
    int m_sampleRow = -1;
    int m_componentRow = -1;
    bool m_rsd2Zero = false;
    bool m_testMode = false;
    QString m_sort = QStringLiteral("Probka");
};

}  // namespace ui
