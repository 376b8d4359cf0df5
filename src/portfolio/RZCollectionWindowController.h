#pragma once

#include "model/RZPDFDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/Responder.h"
#include "portfolio/RZCollectionExtraction.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class KWPDFFolder;
class KWPDFFSNode;
class QAbstractItemView;
class QColumnView;
class QComboBox;
class QListView;
class QStackedWidget;
class QToolBar;
class QTreeView;
class RZCollectionTreeModel;

// The user default holding the portfolio window's view mode: 0 icons,
// 1 list, 2 columns.
inline const QString RZCollectionCurrentViewModeKey = QStringLiteral("CollectionCurrentViewMode");

// The window of a portfolio document: one folder of the portfolio at a time
// in one of three views (icons, a list, columns) over one model, a folder
// pop-up that stacks the folders entered (newest first) with back and
// forward history, a preview of the selected files on the space bar (whose
// arrow keys move the selection), and the editing commands (add, new
// folder, remove, rename, extract, with an offer to open what was
// extracted). Every change goes through the document's portfolio edits, so
// each is one undo step of the document.
class RZCollectionWindowController : public QMainWindow, public platform::Responder {
    Q_OBJECT
public:
    using NodePtr = std::shared_ptr<KWPDFFSNode>;
    using FolderPtr = std::shared_ptr<KWPDFFolder>;
    using Stack = QList<FolderPtr>;
    enum ViewMode { Icons, List, Columns };

    explicit RZCollectionWindowController(RZPDFDocument *document, QWidget *parent = nullptr);
    ~RZCollectionWindowController() override;

    RZPDFDocument *document() const { return m_document; }
    RZCollectionTreeModel *model() const { return m_model; }

    // --- navigation ---
    FolderPtr currentFolder() const;
    // The folder pop-up's folders, the current one first.
    Stack folderStack() const { return m_stack; }
    QComboBox *foldersPopup() const { return m_popup; }
    const QList<Stack> &historyBack() const { return m_back; }
    const QList<Stack> &historyForward() const { return m_forward; }
    void switchToFolder(const FolderPtr &folder);
    // The pop-up item at `index` chosen: it becomes the current folder.
    void changeFolder(int index);
    void navigateBack();
    void navigateForward();
    void navigateToParentFolder();
    void navigateToSelectedFolder();

    // --- views ---
    int viewMode() const { return m_viewMode; }
    void changeViewModeTo(int mode);
    QListView *iconView() const { return m_icons; }
    QTreeView *listView() const { return m_list; }
    QColumnView *columnView() const { return m_columns; }
    QAbstractItemView *currentView() const;
    // The nodes selected in the view that reported last, in tree order.
    std::vector<NodePtr> selectedItems() const { return m_selected; }
    std::vector<NodePtr> selectedFiles() const;
    // The current view's first selected node.
    NodePtr selectedNode() const;
    void togglePreviewPanel();

    // --- editing ---
    void addFilesAtURLs(const QStringList &paths);
    FolderPtr addNewFolder();
    void removeSelected();
    void renameSelectedFolder();
    // Extract To of the selection into the chosen folder; each conflict is
    // asked about in the replace alert, a sheet on this window. With
    // `openAfter` the files written that the application reads are opened
    // once all are written, and this window comes back to the front.
    void extractToFolder(const QString &folder, bool openAfter = false);
    // Extract As of the first selected node to the chosen file, opened
    // afterwards as above when asked and the node is openable.
    bool extractAsFile(const QString &path, bool openAfter = false);
    // Opens every selected node the application reads as a new untitled,
    // changed document; any other gets the cannot-open alert.
    void openAsNew();
    // Whether the application opens a node of that name: PDF, Word and XML
    // documents and the pictures it reads (EPS aside).
    static bool isOpenable(const QString &name);

signals:
    void selectedItemsChanged();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar();
    void setUpViews();
    void showFolderInViews(const FolderPtr &folder);
    void rebuildPopup();
    QString rootTitle() const;
    void pushHistory();
    void restoreFrom(QList<Stack> &from, QList<Stack> &to);
    void refreshAfterChange();
    void reportSelection(QAbstractItemView *view);
    void itemActivated(QAbstractItemView *view, const QModelIndex &index);
    void updateControls();
    void openAddFilesPanel();
    void extractTo();
    void extractAs();
    void presentFailure(const QString &message);
    bool extractNodeAs(const KWPDFFSNode &node, const QString &path, bool openAfter);
    // Opens the files written as documents and brings this window back.
    void openExtracted(const QStringList &paths);
    // Goes on with the running extraction until it asks or ends.
    void continueExtraction();
    void askAboutConflict(const KWPDFFSNode &node);
    void registerCommands();
    // The selection's commands on a right click in the view.
    void addContextMenu(QAbstractItemView *view);

    QPointer<RZPDFDocument> m_document;
    RZCollectionTreeModel *m_model = nullptr;
    QStackedWidget *m_box = nullptr;
    QListView *m_icons = nullptr;
    QTreeView *m_list = nullptr;
    QColumnView *m_columns = nullptr;
    QComboBox *m_popup = nullptr;
    QToolBar *m_toolbar = nullptr;
    QToolBar *m_editingToolbar = nullptr;
    Stack m_stack;
    QList<Stack> m_back;
    QList<Stack> m_forward;
    int m_viewMode = Icons;
    std::vector<NodePtr> m_selected;
    bool m_showingFolder = false;
    platform::NotificationToken m_changed;
    std::unique_ptr<RZCollectionExtraction> m_extraction;
    bool m_openExtracted = false;
};
