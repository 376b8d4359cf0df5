#include "inspector/RZEditingBarViewController.h"

#include "foundation/RZLocalizedString.h"

#include <QHBoxLayout>
#include <QLabel>

RZEditingBarViewController::RZEditingBarViewController(QWidget *parent) : RZViewController(parent)
{
    setTitle(RZLocalizedTitle(QStringLiteral("Editing Bar")));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    auto *label = new QLabel(title(), this);
    label->setEnabled(false);
    layout->addWidget(label);
    layout->addStretch(1);
}
