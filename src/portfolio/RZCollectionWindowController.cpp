#include "portfolio/RZCollectionWindowController.h"

#include "kwpdf/KWPDFCollection.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFolder.h"
#include "model/RZPDFDocument.h"
#include "platform/CommandDispatcher.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMenuBar>
#include <QTreeWidget>

#include <functional>

RZCollectionWindowController::RZCollectionWindowController(RZPDFDocument *document, QWidget *parent)
    : QMainWindow(parent), m_document(document), m_list(new QTreeWidget(this))
{
    m_list->setHeaderHidden(true);
    m_list->setColumnCount(1);
    setCentralWidget(m_list);
    resize(480, 360);
    addCommand(QStringLiteral("performClose:"), {[this](QAction *) { close(); }, {}});
    platform::CommandDispatcher::instance().setWindowController(this, this);
    if (document) {
        setWindowTitle(document->displayName());
        connect(document, &platform::Document::displayNameChanged, this,
                [this] { setWindowTitle(m_document ? m_document->displayName() : QString()); });
    }
    reloadData();
}

RZCollectionWindowController::~RZCollectionWindowController()
{
    platform::CommandDispatcher::instance().setWindowController(this, nullptr);
}

void RZCollectionWindowController::reloadData()
{
    m_list->clear();
    if (!m_document || !m_document->pdfDocument())
        return;
    const std::shared_ptr<KWPDFCollection> collection = m_document->pdfDocument()->collection();
    if (!collection || !collection->rootFolder())
        return;
    std::function<void(const std::shared_ptr<KWPDFFolder> &, QTreeWidgetItem *)> add =
        [this, &add](const std::shared_ptr<KWPDFFolder> &folder, QTreeWidgetItem *parent) {
            for (const KWPDFFSNode::Ptr &node : folder->childItems()) {
                auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_list);
                item->setText(0, node->name());
                if (node->isFolder())
                    add(node->asFolder(), item);
            }
        };
    add(collection->rootFolder(), nullptr);
    m_list->expandAll();
}

void RZCollectionWindowController::closeEvent(QCloseEvent *event)
{
    auto *shell = dynamic_cast<RZPDFShellDocument *>(m_document.data());
    if (shell && !shell->shouldCloseWindow(this)) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
