#pragma once

#include <QTableView>

// A grid whose first visible columns (one unless told otherwise) stay in place while the others scroll
// horizontally (the operators list, and the result and history lists to come).
// A second view without scroll bars lies over the first column and shares the
// model and the selection.
class FrozenTableView : public QTableView {
    Q_OBJECT

public:
    explicit FrozenTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QTableView* frozenView() const { return m_frozen; }
    // How many leading visible columns stay in place; 0 for none.
    void setFrozenCount(int count);

protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    QList<int> frozenColumns() const;  // logical indexes, in visual order
    int frozenWidth() const;
    void syncFrozen();
    void scheduleSync();
    void updateFrozenGeometry();

    QTableView* m_frozen;
    int m_count = 1;
    bool m_syncPending = false;
};
