#pragma once

#include "results/confirmations.h"
#include "ui/page.h"

class QComboBox;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace results {

// Page "Statystyka": the confirmation list of a round chosen by its prefix
// and number. Unlocked ("Odblokuj Statystykę"), `Zatwierdzil` and
// `Data_zatw` can be edited; an edit is written to the approval row.
class StatisticsPage : public ui::Page {
    Q_OBJECT
public:
    explicit StatisticsPage(store::Session& session, QWidget* parent = nullptr);

    void showConfirmations();  // "Potwierdzenia"
    void unlock();             // "Odblokuj Statystykę": asks, then unlocks
    void setUnlocked(bool unlocked);
    QString round();
    QTableView* grid() const { return m_grid; }
    const QVector<Confirmation>& list() const { return m_list; }

signals:
    // The round-number selector changed: the registration page refreshes.
    void roundNumberChanged();

private:
    void edited(int row, int column);
    void paintRow(int row);

    QComboBox* m_prefix = nullptr;
    QComboBox* m_number = nullptr;
    QPushButton* m_confirm = nullptr;
    QTableView* m_grid = nullptr;
    QStandardItemModel* m_model = nullptr;
    QVector<Confirmation> m_list;
    bool m_unlocked = false;
    bool m_filling = false;
};

}  // namespace results
