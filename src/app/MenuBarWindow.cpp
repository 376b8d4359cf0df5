#include "app/MenuBarWindow.h"

#include "foundation/KWAppName.h"

#include <QCloseEvent>

namespace ledrin {

MenuBarWindow::MenuBarWindow(std::function<void()> onClose, QWidget *parent)
    : QMainWindow(parent), m_onClose(std::move(onClose))
{
    setWindowTitle(KWAppNameAppName);
    setCentralWidget(new QWidget(this));
    resize(640, 120);
}

void MenuBarWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_onClose)
        m_onClose();
}

} // namespace ledrin
