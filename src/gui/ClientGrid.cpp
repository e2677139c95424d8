/*
 * A table view over ClientGridModel that keeps its current cell and the dataset's current row in
 * step, both ways. Moving the cell in the view moves the dataset through moveCursor. The model's
 * cursorMoved signal moves the cell back through followCursor, and the m_following flag stops that
 * echo from moving the dataset again. takeOverEdit commits and closes an open cell editor, so that
 * actions on the dataset see the typed value.
 */
#include "ClientGrid.h"

#include "ClientGridDelegate.h"
#include "ClientGridModel.h"
#include "KavrinApplication.h"
#include "store/Dataset.h"

#include <QApplication>
#include <QHeaderView>

namespace {
constexpr int gridRowHeight = 40;
constexpr int fixedColumnWidth = 20;
// Widths for the first three columns in order, applied by setClientModel.
constexpr int columnWidths[] = { 207, 106, 75 };
} // namespace

ClientGrid::ClientGrid(QWidget* parent)
    : QTableView(parent)
{
    setItemDelegate(new ClientGridDelegate(this));
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    QFont cells(QStringLiteral("Times New Roman"));
    cells.setPixelSize(21);
    setFont(cells);

    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setFixedHeight(gridRowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(gridRowHeight);
    verticalHeader()->setMinimumSectionSize(gridRowHeight);
    // The row header is only fixedColumnWidth wide, and the model gives it no text, so it shows as
    // a narrow empty column.
    verticalHeader()->setFixedWidth(fixedColumnWidth);
}

void ClientGrid::setClientModel(ClientGridModel* model)
{
    m_model = model;
    setModel(model);
    for (int column = 0; column < int(std::size(columnWidths)); ++column)
        setColumnWidth(column, columnWidths[column]);
    connect(model, &ClientGridModel::cursorMoved, this, &ClientGrid::followCursor);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // An error of the dataset's move goes to the error display instead of leaving the
        // selection model's signal.
        kavrin::gui::toErrorDisplay([this, current] { moveCursor(current); })();
    });
}

void ClientGrid::followCursor(int row)
{
    // A negative row, or one at or past the row count, is ignored.
    if (row < 0 || row >= model()->rowCount())
        return;
    // The cell's column is kept; without a current cell the first column is taken.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    m_following = true;
    setCurrentIndex(model()->index(row, column));
    m_following = false;
}

void ClientGrid::moveCursor(const QModelIndex& current)
{
    // Skips followCursor's echo and any move to the row the dataset is already on, so the dataset
    // is moved only by the user's own change of cell.
    if (m_following || !current.isValid() || m_model->dataset().currentRow() == current.row())
        return;
    m_model->dataset().moveTo(current.row());
}

void ClientGrid::takeOverEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget* editor = QApplication::focusWidget();
    // Only an editor inside this view is committed; if the focus is elsewhere there is no cell
    // editor to take over.
    if (editor && isAncestorOf(editor)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}
