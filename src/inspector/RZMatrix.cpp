/*
 * Lays cells out in a row without gaps, in the order they are added, and answers questions by
 * asking the cells each time.
 */
#include "inspector/RZMatrix.h"

#include "inspector/RZFunctionButtonCell.h"

#include <QHBoxLayout>

RZMatrix::RZMatrix(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
}

void RZMatrix::addCell(RZFunctionButtonCell *cell)
{
    // The matrix becomes the cell's parent and deletes it with itself; the list holds plain
    // pointers and does not own them.
    cell->setParent(this);
    layout()->addWidget(cell);
    m_cells.append(cell);
}

RZFunctionButtonCell *RZMatrix::cellWithTag(int tag) const
{
    for (RZFunctionButtonCell *cell : m_cells)
        if (cell->tag() == tag)
            return cell;
    return nullptr;
}

bool RZMatrix::isLocked() const
{
    for (const RZFunctionButtonCell *cell : m_cells)
        if (cell->isLocked())
            return true;
    return false;
}
