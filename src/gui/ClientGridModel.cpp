/*
 * Presents a Dataset as a flat table in which each column names a field, and writes edits back
 * into the dataset. A column whose field is Boolean becomes a check cell. Other columns show and
 * edit the field as text and report the field's size under MaxLengthRole for the editor. The
 * dataset's signals drive the model: inserts, removals and control resets reset the whole model, a
 * changed row repaints that row, and a move of the current row is passed on as cursorMoved for the
 * grid to follow.
 */
#include "ClientGridModel.h"

#include "KavrinApplication.h"
#include "store/Dataset.h"

using kavrin::store::Dataset;
using kavrin::store::FieldType;

ClientGridModel::ClientGridModel(Dataset& dataset, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_dataset(dataset)
    , m_columns(std::move(columns))
{
    // The dataset changes first and tells us afterwards, so structural changes reset the
    // model rather than pretending to announce them beforehand.
    connect(&m_dataset, &Dataset::controlsReset, this, &ClientGridModel::reset);
    connect(&m_dataset, &Dataset::rowInserted, this, &ClientGridModel::reset);
    connect(&m_dataset, &Dataset::rowRemoved, this, &ClientGridModel::reset);
    connect(&m_dataset, &Dataset::rowChanged, this,
            [this](int row) { Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1)); });
    connect(&m_dataset, &Dataset::currentChanged, this, &ClientGridModel::cursorMoved);
}

void ClientGridModel::reset()
{
    beginResetModel();
    endResetModel();
    // A reset leaves the view without a current index, so the dataset's row is announced again for
    // the grid to restore it.
    Q_EMIT cursorMoved(m_dataset.currentRow());
}

int ClientGridModel::fieldOf(int column) const
{
    // A column whose field the dataset does not know gives a negative index; data, setData and
    // isCheckColumn then treat the cell as having no field.
    return m_dataset.fieldIndex(m_columns.at(column).field);
}

bool ClientGridModel::isCheckColumn(int column) const
{
    const int field = fieldOf(column);
    return field >= 0 && m_dataset.fields().at(field).type == FieldType::Boolean;
}

int ClientGridModel::rowCount(const QModelIndex& parent) const
{
    // An inactive dataset shows no rows, whatever its row count.
    return parent.isValid() || !m_dataset.isActive() ? 0 : m_dataset.rowCount();
}

int ClientGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ClientGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int field = fieldOf(index.column());
    if (field < 0)
        return {};
    // A check column answers only CheckStateRole, so no text is drawn beside the box.
    if (isCheckColumn(index.column())) {
        if (role == Qt::CheckStateRole)
            return m_dataset.value(index.row(), field).toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_dataset.value(index.row(), field).toString();
    case MaxLengthRole:
        // The field's size, which the delegate uses to cap the editor's length.
        return m_dataset.fields().at(field).size;
    default:
        return {};
    }
}

bool ClientGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int field = index.isValid() ? fieldOf(index.column()) : -1;
    if (field < 0)
        return false;
    const bool check = isCheckColumn(index.column());
    // A check column takes only CheckStateRole and a text column only EditRole; any other role is
    // refused before the dataset is touched.
    if (role != (check ? Qt::CheckStateRole : Qt::EditRole))
        return false;
    // The grid's editing calls in here: an error (of the move to the row, say) ends in
    // the error display rather than in the view.
    bool stored = false;
    // If setValue throws, stored stays false, so after the error is shown the view sees the edit
    // refused.
    kavrin::gui::toErrorDisplay([&] {
        m_dataset.setValue(index.row(), field,
                           check ? QVariant(value.toInt() == Qt::Checked) : QVariant(value.toString()));
        stored = true;
    })();
    return stored;
}

Qt::ItemFlags ClientGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Check cells are user-checkable but not editable, so no text editor opens on them.
    return isCheckColumn(index.column()) ? base | Qt::ItemIsUserCheckable : base | Qt::ItemIsEditable;
}

QVariant ClientGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_columns.value(section).header;
    return QString(); // the fixed column at the left carries no data
}
