/*
 * Keeps one sample list and one component list per session as item models, each with its own
 * current row. Moving the sample row reloads the components of that sample. Both lists are filled
 * through store::guarded, so a database error is shown and the list stays empty. Bound table views
 * and the stored rows follow each other through signals. The setters return early when nothing
 * changes, which stops the two connections from echoing each other.
 */
#include "ui/samplelists.h"

#include "store/dberrors.h"
#include "store/sharedops.h"

#include <QHeaderView>
#include <QTableView>

#include <map>

namespace ui {

SampleLists::SampleLists(store::Session& session, QObject* parent) : QObject(parent), m_session(session)
{
    m_samples.setHorizontalHeaderLabels({QStringLiteral("Runda")});
    m_components.setHorizontalHeaderLabels({QStringLiteral("Skladnik"), QStringLiteral("Nr")});
}

std::shared_ptr<SampleLists> SampleLists::shared(store::Session& session)
{
    // Weak pointers key by session address: the instance lives while some page holds it, and once
    // all release it the same slot is filled with a fresh one.
    static std::map<store::Session*, std::weak_ptr<SampleLists>> lists;
    auto& slot = lists[&session];
    if (auto existing = slot.lock())
        return existing;
    auto created = std::make_shared<SampleLists>(session);
    slot = created;
    return created;
}

void SampleLists::reloadSamples(const QString& sort)
{
    m_sort = sort;
    // Taken before the rows are removed, so a re-sort keeps the same sample current; a sample no
    // longer listed gives -1 from indexOf, and qMax turns that into row 0.
    const QString previous = currentSample();
    QStringList codes;
    store::guarded(m_session.dialogs, store::OnError::ServerText, [&] { codes = calc::sampleList(m_session, sort); });
    m_samples.removeRows(0, m_samples.rowCount());
    for (const QString& code : codes)
        m_samples.appendRow(new QStandardItem(code));
    // Forces setSampleRow to see a change. If the kept sample sits at row 2 both before and after
    // the re-sort, the setter would otherwise return early and leave the old components and no
    // signal.
    m_sampleRow = -1;
    const int keep = codes.indexOf(previous);
    setSampleRow(codes.isEmpty() ? -1 : qMax(0, keep));
    // With no codes, setSampleRow(-1) matches the reset -1 and returns early, so the components
    // are cleared and the signal is sent here instead.
    if (codes.isEmpty()) {
        reloadComponents();
        emit currentSampleChanged();
    }
}

QString SampleLists::currentSample() const
{
    return m_sampleRow >= 0 && m_sampleRow < m_samples.rowCount() ? m_samples.item(m_sampleRow)->text() : QString();
}

std::optional<calc::Component> SampleLists::currentComponent() const
{
    if (m_componentRow < 0 || m_componentRow >= m_components.rowCount())
        return std::nullopt;
    // The UserRole values keep the raw data, including a null number that the Nr column shows
    // blank.
    return calc::Component{m_components.item(m_componentRow, 0)->data(Qt::UserRole),
                     m_components.item(m_componentRow, 1)->data(Qt::UserRole)};
}

void SampleLists::setSampleRow(int row)
{
    if (row == m_sampleRow)
        return;
    m_sampleRow = row;
    emit currentSampleChanged();
    reloadComponents();
}

bool SampleLists::selectSample(const QString& sample)
{
    for (int i = 0; i < m_samples.rowCount(); ++i) {
        if (m_samples.item(i)->text() == sample) {
            setSampleRow(i);
            return true;
        }
    }
    return false;
}

void SampleLists::setComponentRow(int row)
{
    if (row == m_componentRow)
        return;
    m_componentRow = row;
    emit currentComponentChanged();
}

void SampleLists::reloadComponents()
{
    QVector<calc::Component> components;
    const QString sample = currentSample();
    if (!sample.isEmpty())
        store::guarded(m_session.dialogs, store::OnError::ServerText,
                       [&] { components = calc::componentList(m_session.db, sample); });
    m_components.removeRows(0, m_components.rowCount());
    for (const calc::Component& c : components) {
        auto* name = new QStandardItem(c.skladnik.toString());
        name->setData(c.skladnik, Qt::UserRole);
        auto* nr = new QStandardItem(c.nr.isNull() ? QString() : QString::number(c.nr.toInt()));
        nr->setData(c.nr, Qt::UserRole);
        m_components.appendRow({name, nr});
    }
    // Same reset as for samples, so row 0 of a new component list always emits.
    m_componentRow = -1;
    setComponentRow(components.isEmpty() ? -1 : 0);
    if (components.isEmpty())
        emit currentComponentChanged();
}

void SampleLists::setRsd2Zero(bool zero)
{
    if (zero == m_rsd2Zero)
        return;
    m_rsd2Zero = zero;
    emit rsd2ZeroChanged(zero);
}

void SampleLists::setTestMode(bool test)
{
    if (test == m_testMode)
        return;
    m_testMode = test;
    emit testModeChanged(test);
}

void SampleLists::bind(QTableView* view, QStandardItemModel* model, bool samples)
{
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    // Moves the view only when its row differs, so the currentRowChanged it causes finds the same
    // row and the setter stops.
    const auto follow = [this, view, model, samples] {
        const int row = samples ? m_sampleRow : m_componentRow;
        if (row >= 0 && row < model->rowCount()) {
            if (view->currentIndex().row() != row)
                view->setCurrentIndex(model->index(row, 0));
        } else {
            view->clearSelection();
        }
    };
    connect(this, samples ? &SampleLists::currentSampleChanged : &SampleLists::currentComponentChanged, view, follow);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, samples](const QModelIndex& current) {
                // An invalid index, as when the rows are removed, leaves the stored row as it is.
                if (!current.isValid())
                    return;
                if (samples)
                    setSampleRow(current.row());
                else
                    setComponentRow(current.row());
            });
    // Shows the stored row at once, before any signal arrives.
    follow();
}

void SampleLists::bindSampleView(QTableView* view)
{
    bind(view, &m_samples, true);
}

void SampleLists::bindComponentView(QTableView* view)
{
    bind(view, &m_components, false);
}

}  // namespace ui
