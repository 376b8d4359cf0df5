#include "inspector/RZEditingBarViewController.h"

#include "app/MainMenu.h"

#include <QHBoxLayout>
#include <QLabel>

RZEditingBarViewController::RZEditingBarViewController(QWidget *parent) : RZViewController(parent)
{
    setTitle(MainMenu::title(QStringLiteral("Editing Bar")));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    auto *label = new QLabel(title(), this);
    label->setEnabled(false);
    layout->addWidget(label);
    layout->addStretch(1);
}
