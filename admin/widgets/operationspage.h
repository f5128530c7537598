/*
 * Declares a page whose three sub-pages sit in a tab widget, with the widgets and two data sets
 * exposed through accessors. The button actions are public methods, so a test can call the same
 * code a click runs. The page holds one data set for the table preview and one for the history
 * list; each has its own grid. The constructor takes the session that the page's work runs on.
 */
#pragma once

#include "store/dataset.h"
#include "ui/page.h"

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;

// Forward-declared because the header only keeps a pointer to the history grid.
class FrozenTableView;

namespace admin {

// Page "Operacje": sub-pages "Archiwizacja danych", "Podgląd tabeli" and
// "Historia".
class OperationsPage : public ui::Page {
    Q_OBJECT
public:
    explicit OperationsPage(store::Session& session, QWidget* parent = nullptr);

    void reloadLists() override;

    QTabWidget* tabs() const { return m_tabs; }
    QListWidget* tableList() const { return m_tableList; }
    QLineEdit* suffixField() const { return m_suffix; }
    QList<QCheckBox*> archiveBoxes() const { return m_boxes; }
    QPushButton* previewButton() const { return m_previewButton; }
    QLineEdit* sortField() const { return m_sortField; }
    QLineEdit* historyDate() const { return m_historyDate; }
    QComboBox* historySort() const { return m_historySort; }
    // Returns a modifiable reference so a test can inspect or drive the preview rows directly.
    store::DataSet& preview() { return m_preview; }
    store::DataSet& history() { return m_history; }

    // The buttons' actions, also for tests.
    void listTables();          // "Podgląd tabel danych w systemie"
    void fillSuffix();          // "Rozszerzenie"
    void archive();             // "Wykonaj archiwizację"
    void tickAll(bool ticked);  // "Zaznacz wszystkie", "Wyczyść"
    // Takes a table name in place of the list click that would pick it.
    void chooseTable(const QString& name);
    void showPreview();         // the preview button
    void listHistory();         // "Lista"
    void listAllHistory();      // "wszystkie wpisy"

private:
    QWidget* buildArchivePage();
    QWidget* buildPreviewPage();
    QWidget* buildHistoryPage();

    // Both data sets are members by value, so they live exactly as long as the page.
    store::DataSet m_preview;
    store::DataSet m_history;
    QTabWidget* m_tabs = nullptr;
    QListWidget* m_tableList = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QLineEdit* m_suffix = nullptr;
    QList<QCheckBox*> m_boxes;
    QPushButton* m_previewButton = nullptr;
    QLineEdit* m_sortField = nullptr;
    QTableView* m_previewGrid = nullptr;
    QLineEdit* m_historyDate = nullptr;
    QComboBox* m_historySort = nullptr;
    FrozenTableView* m_historyGrid = nullptr;
};

}  // namespace admin
