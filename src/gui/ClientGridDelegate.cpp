/*
 * Draws and handles the grid's cells. Text cells use the standard delegate, with the editor's
 * length capped by the model's MaxLengthRole. Cells flagged user-checkable get a check box centred
 * in the cell instead. checkRect works out the box's place from the style's indicator size, and
 * both paint and editorEvent use it, so the box that is drawn and the area that toggles it are the
 * same.
 */
#include "ClientGridDelegate.h"

#include "ClientGridModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

bool ClientGridDelegate::isCheckCell(const QModelIndex& index)
{
    return index.flags().testFlag(Qt::ItemIsUserCheckable);
}

QRect ClientGridDelegate::checkRect(const QStyleOptionViewItem& option)
{
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    QStyleOptionButton box;
    const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, option.widget);
    // For example, a 13 by 13 indicator in a 100 by 40 cell at the origin lands at (43, 13), since
    // (100 - 13) / 2 rounds down to 43.
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, indicator.size(), option.rect);
}

QWidget* ClientGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        const int maxLength = index.data(ClientGridModel::MaxLengthRole).toInt();
        // A size of zero or less leaves the editor's length unlimited.
        if (maxLength > 0)
            line->setMaxLength(maxLength);
    }
    return editor;
}

void ClientGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!isCheckCell(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // The item is drawn without its own indicator, so the style's usual left-hand box does not
    // appear beside the centred one.
    cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);

    QStyleOptionViewItem box = cell;
    box.rect = checkRect(option);
    // Focus is taken out of the box's state so the focus frame stays on the cell; On or Off
    // follows the model's check state.
    box.state = (box.state & ~QStyle::State_HasFocus)
        | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
}

bool ClientGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (!isCheckCell(index))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const bool toggle = [&] {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            return mouse->button() == Qt::LeftButton && checkRect(option).contains(mouse->position().toPoint());
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            return key == Qt::Key_Space || key == Qt::Key_Select;
        }
        return false;
    }();
    // A press or double click on the box is reported as handled, so only the release toggles the
    // value; outside the box they go on to the view.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return checkRect(option).contains(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (!toggle)
        return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The opposite state goes back through the model's setData with CheckStateRole.
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
