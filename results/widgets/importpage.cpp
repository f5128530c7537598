/*
 * Reads a chosen rectangle of a results workbook into m_grid and shows it, then appends m_grid to
 * TQ_Badania through importGrid and lists what was appended. readSheet fills m_grid, the sheet
 * table and the sample field; importRows takes whatever m_grid and the sample field hold at that
 * moment, so a read comes first. The import runs on a worker via ui::runOperation, and each step
 * is shown in the walk fields on the window thread. A refusal for results already in the sample is
 * put to the user and, on a yes, run again with replaceExisting set; on success m_appended is
 * opened on the new Ids.
 */
#include "results/widgets/importpage.h"

#include "store/database.h"
#include "store/dataset.h"
#include "store/sharedops.h"
#include "ui/gridtools.h"
#include "ui/operationrunner.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace results {

ImportPage::ImportPage(store::Session& session, QWidget* parent) : ui::Page(session, parent)
{
    auto* page = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    page->addLayout(top);

    top->addWidget(new QLabel(QStringLiteral("nazwa arkusza Excela:"), this), 0, 0);
    // Starts at the home folder with a trailing separator, so the file dialog opens there and the
    // user types only the name.
    m_name = new QLineEdit(QDir::toNativeSeparators(QDir::homePath()) + QDir::separator(), this);
    m_name->setObjectName(QStringLiteral("nameField"));
    top->addWidget(m_name, 0, 1, 1, 3);
    auto* choose = new QPushButton(QStringLiteral("..."), this);
    choose->setObjectName(QStringLiteral("chooseButton"));
    top->addWidget(choose, 0, 4);
    auto* version = new QHBoxLayout;
    version->addWidget(new QLabel(QStringLiteral("ver. Excela"), this));
    m_xls = new QRadioButton(QStringLiteral(".xls"), this);
    m_xls->setObjectName(QStringLiteral("xlsButton"));
    m_xlsx = new QRadioButton(QStringLiteral(".xlsx"), this);
    m_xlsx->setObjectName(QStringLiteral("xlsxButton"));
    m_xlsx->setChecked(true);
    version->addWidget(m_xls);
    version->addWidget(m_xlsx);
    top->addLayout(version, 0, 5);
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Arkusz z wynikami"), m_name->text(),
                                                          QStringLiteral("Skoroszyty (*.xlsx *.xls)"));
        if (file.isEmpty())
            return;
        // The name field keeps the path without its last extension ("wyniki.v2.xlsx" gives
        // "wyniki.v2") while the radio buttons hold the extension; any suffix but "xls", in any
        // letter case, checks .xlsx, and fileName() joins the two again.
        const QFileInfo info(file);
        (info.suffix().toLower() == QLatin1String("xls") ? m_xls : m_xlsx)->setChecked(true);
        m_name->setText(QDir::toNativeSeparators(info.path() + QLatin1Char('/') + info.completeBaseName()));
    });

    // Makes the narrow entry fields for the rectangle's size and offsets.
    auto field = [this](const QString& name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(name);
        e->setMaximumWidth(70);
        return e;
    };
    m_rows = field(QStringLiteral("rowsField"), QString());
    m_columns = field(QStringLiteral("columnsField"), QString());
    // The offsets default to 0, so grid cell (1, 1) is the sheet's A1; rows and columns start
    // empty and readSheet refuses them while they are.
    m_rowOffset = field(QStringLiteral("rowOffsetField"), QStringLiteral("0"));
    m_columnOffset = field(QStringLiteral("columnOffsetField"), QStringLiteral("0"));
    top->addWidget(new QLabel(QStringLiteral("wierszy:"), this), 1, 0);
    top->addWidget(m_rows, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("kolumn"), this), 1, 2);
    top->addWidget(m_columns, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("wektor:"), this), 2, 0);
    top->addWidget(m_rowOffset, 2, 1);
    top->addWidget(m_columnOffset, 2, 3);
    auto* read = new QPushButton(QStringLiteral("Wczytaj arkusz"), this);
    read->setObjectName(QStringLiteral("readButton"));
    top->addWidget(read, 1, 4);
    connect(read, &QPushButton::clicked, this, [this] { readSheet(); });
    top->addWidget(new QLabel(QStringLiteral("Próbka"), this), 1, 5);
    m_sample = new QLineEdit(this);
    m_sample->setObjectName(QStringLiteral("sampleField"));
    top->addWidget(m_sample, 1, 6);
    // Read-only fields the import's walk writes into, each with a tooltip naming what it shows.
    auto walkField = [this](const QString& name, int width, const QString& tip) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setToolTip(tip);
        e->setReadOnly(true);
        e->setMaximumWidth(width);
        return e;
    };
    m_walkComponent = walkField(QStringLiteral("walkComponentField"), 260, QStringLiteral("Składnik"));
    m_walkLab = walkField(QStringLiteral("walkLabField"), 110, QStringLiteral("Kod laboratorium"));
    m_walkValue = walkField(QStringLiteral("walkValueField"), 110, QStringLiteral("Wynik"));
    auto* walk = new QHBoxLayout;
    walk->addWidget(m_walkComponent);
    walk->addWidget(m_walkLab);
    walk->addWidget(m_walkValue);
    walk->addStretch();
    top->addLayout(walk, 3, 4, 1, 3);
    m_uncertainty = new QCheckBox(QStringLiteral("z niepewnością"), this);
    m_uncertainty->setObjectName(QStringLiteral("uncertaintyBox"));
    m_uncertainty->setChecked(true);
    top->addWidget(m_uncertainty, 2, 4);
    // Its text, with the year, is set by yearChanged.
    m_import = new QPushButton(this);
    m_import->setObjectName(QStringLiteral("importButton"));
    top->addWidget(m_import, 2, 5);
    connect(m_import, &QPushButton::clicked, this, [this] { importRows(); });
    m_delete = new QPushButton(QStringLiteral("Usuń"), this);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    top->addWidget(m_delete, 2, 6);
    connect(m_delete, &QPushButton::clicked, this, [this] { askDelete(); });

    m_sheet = new QTableWidget(this);
    m_sheet->setObjectName(QStringLiteral("sheetGrid"));
    m_sheet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    page->addWidget(m_sheet, 3);
    page->addWidget(new QLabel(QStringLiteral("Tabela SQL:"), this));
    // The rows the import appended, looked at here, changed on the
    // calculation pages.
    m_appended = new store::DataSet(session.db, this);
    m_appended->setReadOnly(true);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("sqlGrid"));
    m_table->setModel(m_appended);
    ui::bindGrid(m_table, *m_appended, session.dialogs);
    page->addWidget(m_table, 2);
    page->addWidget(ui::makeNavigator(this, QStringLiteral("sqlNavigator"), *m_appended, session.dialogs, false));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    page->addWidget(m_progress);
    // Gives the import button its text for the session's current year before any year change
    // arrives.
    yearChanged(false);
}

void ImportPage::yearChanged(bool)
{
    m_import->setText(QStringLiteral("Import danych ") + session().year);
}

// Enabled for permission class 0 or below; any higher class disables the button.
void ImportPage::applyPermissions()
{
    // Deleting is for the organiser's administrators only.
    m_delete->setEnabled(session().login.permissionClass <= 0);
}

QString ImportPage::fileName() const
{
    // Native separators become '/' and the checked radio's extension is appended: "C:\dane\wyniki"
    // with .xls checked gives "C:/dane/wyniki.xls" on Windows.
    return QDir::fromNativeSeparators(m_name->text().trimmed()) + (m_xls->isChecked() ? ".xls" : ".xlsx");
}

bool ImportPage::readSheet()
{
    // The sample and walk fields are cleared before anything is checked, so a refused read leaves
    // no sample of the previous sheet on show.
    m_sample->clear();
    m_walkComponent->clear();
    m_walkLab->clear();
    m_walkValue->clear();
    // Empty size fields get their own message; text such as "12a" or "1,5" fails toInt below and
    // gets the second one. Size limits are left to readImportGrid.
    if (m_rows->text().trimmed().isEmpty() || m_columns->text().trimmed().isEmpty()) {
        session().dialogs.message(QStringLiteral("Brak wpisu ilości wierszy lub kolumn."));
        return false;
    }
    bool ok[4] = {};
    const int rows = m_rows->text().trimmed().toInt(&ok[0]);
    const int columns = m_columns->text().trimmed().toInt(&ok[1]);
    const int rowOffset = m_rowOffset->text().trimmed().toInt(&ok[2]);
    const int columnOffset = m_columnOffset->text().trimmed().toInt(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3]) {
        session().dialogs.message(QStringLiteral("Liczby wierszy, kolumn i wektora muszą być liczbami całkowitymi."));
        return false;
    }
    m_progress->setMaximum(rows);
    m_progress->setValue(0);
    QString error;
    // Keeps the bar within its maximum should the reader report a row past it, and passes the same
    // numbers to the session's progress dialog.
    const auto progress = [this](int row, int of) {
        m_progress->setValue(std::min(row, m_progress->maximum()));
        session().dialogs.progress(row, of);
    };
    // On failure readImportGrid leaves m_grid as it was, and the message shown is its Polish
    // reason.
    if (!readImportGrid(fileName(), rows, columns, rowOffset, columnOffset, m_grid, &error, progress)) {
        session().dialogs.message(error);
        return false;
    }
    // The displayed table is rebuilt only after a successful read; grid cells count from 1 and
    // table items from 0, hence i - 1 and j - 1.
    m_sheet->clear();
    m_sheet->setRowCount(rows);
    m_sheet->setColumnCount(columns);
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= columns; ++j)
            m_sheet->setItem(i - 1, j - 1, new QTableWidgetItem(m_grid.cell(i, j)));
        m_progress->setValue(i);
    }
    // sampleFromTitle drops the fixed prefix of the title in cell (1, 1); the user may still edit
    // the field before importing.
    m_sample->setText(sampleFromTitle(m_grid.cell(1, 1)));
    return true;
}

void ImportPage::importRows()
{
    if (!session().dialogs.askYesNo(QStringLiteral("Czy importować dane ?"), QStringLiteral("Import do tabeli")))
        return;
    // At least 1, since a bar whose minimum and maximum are both 0 shows a busy indicator instead
    // of a value; steps report their grid row, so the bar runs up to the last row.
    m_progress->setMaximum(std::max(1, m_grid.rows()));
    m_progress->setValue(0);
    const auto walk = [this](const ImportStep& step) {
        m_walkComponent->setText(step.component);
        m_walkLab->setText(step.lab);
        m_walkValue->setText(step.value);
        m_progress->setValue(step.row);
    };
    // replaceExisting keeps its default false for the first attempt; the sample is taken from the
    // field as it stands, trimmed.
    ImportRequest request{m_uncertainty->isChecked(), m_sample->text().trimmed(), session().login.operatorCode,
                          session().year};
    // Overwritten by each run; after a second run it holds that run's outcome only.
    ImportOutcome o;
    // On the worker: each value walked is shown by the window, and "Anuluj"
    // stops the import there, before anything is written.
    const auto run = [&] {
        // done is what store::guarded returns, false when importGrid threw, so run() tells whether
        // an outcome was produced at all.
        bool done = false;
        ui::runOperation(session(), [&](store::Session& s) {
            const auto step = [&](const ImportStep& st) {
                // Widget changes go through ui::onWindowThread, since this lambda runs on the
                // worker.
                ui::onWindowThread([&] { walk(st); });
                s.dialogs.progress(st.row, m_grid.rows());
            };
            // A refusal is not a throw: it comes back in o.error with done true.
            done = store::guarded(s.dialogs, store::OnError::ServerText, [&] { o = importGrid(s.db, m_grid, request, step); });
        });
        return done;
    };
    if (!run())
        return;
    // Results of these laboratories already in the sample: replaced, in the
    // import's transaction, only when the user says so; never doubled.
    if (!o.ok() && o.existing > 0) {
        // The refusal text is shown with a question; a yes reruns the whole import with
        // replaceExisting, which deletes those results in the same transaction before appending.
        if (!session().dialogs.askYesNo(o.error + QStringLiteral(" Importować mimo to?"),
                                        QStringLiteral("Import do tabeli")))
            return;
        request.replaceExisting = true;
        if (!run())
            return;
    }
    // Any refusal left, such as a cell that is no number, is shown; nothing has been written then.
    if (!o.ok()) {
        session().dialogs.message(o.error);
        return;
    }
    m_progress->setValue(m_progress->maximum());
    // What this import appended: its own ids, whatever other workstations add.
    store::guarded(session().dialogs, store::OnError::ServerText, [&] {
        // The half-open range [firstId, firstId + imported): firstId 120 and imported 15 select
        // Ids 120 to 134.
        m_appended->open(QStringLiteral("TQ_Badania"),
                         QStringLiteral("SELECT Id, Nr, Kod_lab, Skladnik, Probka, Wynik_wej, Niepewnosc, Rok, "
                                        "Kod_operatora FROM TQ_Badania WHERE Id >= ? AND Id < ? ORDER BY Id"),
                         {o.firstId, o.firstId + o.imported});
    });
    // Names the replaced count only when the outcome reports existing results.
    session().dialogs.message(o.existing > 0 ? QStringLiteral("Zaimportowano wierszy: %1. Zastąpiono poprzednich wyników: %2.")
                                                   .arg(o.imported)
                                                   .arg(o.existing)
                                             : QStringLiteral("Zaimportowano wierszy: %1.").arg(o.imported));
}

// The second question is asked only after a yes to the first, and its answer is not used.
void ImportPage::askDelete()
{
    const QString caption = QStringLiteral("Usunięcie badań.");
    if (session().dialogs.askYesNo(QStringLiteral("Czy usunąć dane?"), caption))
        session().dialogs.askYesNo(QStringLiteral("Chcesz zrezygnować ?"), caption);
    // Nothing is deleted whatever the answers.
}

}  // namespace results
