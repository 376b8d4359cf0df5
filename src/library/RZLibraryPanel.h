#pragma once

#include "editing/RZLibraryPreviewControl.h"
#include "library/RZLibraryTable.h"
#include "model/RZPDFPage.h"
#include "platform/NotificationToken.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class RZLibraryManager;
class RZMatrix;
class RZPDFDocDisplay;
class RZStampsManager;
class RZUserDefinedStampViewController;
namespace platform {
struct Notification;
class UserDefaults;
}

// The floating library panel: one category at a time of things the user
// puts on pages, shown as a table of icons: 0 the built-in shapes, 1 the
// saved items (the library store), 2 the proofreader marks, three to a row,
// 3 the stamps of the family chosen in the pop-up (4 is the user's own). A
// double click or a drag onto a page puts the entry on the page being edited
// in the document view that last announced its selection, as one step of
// Undo. It saves that selection as a new item, adds pictures and PDF pages
// from files and new custom stamps, removes and reorders saved items and
// user stamps, and previews an entry in a window of its own (also for
// Quick Look in a document window without attachments selected). It never
// becomes the active window, and it stays above the document window active
// when it is shown (its transient parent, which the window manager keeps it
// over). Its category and row size live in the user defaults
// ("libraryCategory", "LibraryTableSize"), its place in "libraryPaletteRect".
class RZLibraryPanel : public QWidget, private RZLibraryTable::Source, private RZLibraryPreviewControl {
    Q_OBJECT
public:
    enum Category { BuiltIns = 0, Saved = 1, Proofreader = 2, Stamps = 3 };
    static constexpr int CategoryCount = 4;
    static constexpr int BarHeight = 22;
    static constexpr int BaseWidth = 150;
    // Menu tags of the add button's items.
    static constexpr int AddSelectionTag = 1;
    static constexpr int InsertTag = 2;

    // Over the application's stores unless given others (tests).
    explicit RZLibraryPanel(platform::UserDefaults &defaults, RZLibraryManager *library = nullptr,
                            RZStampsManager *stamps = nullptr);
    ~RZLibraryPanel() override;

    int popupCategory() const { return m_category; }
    // Shows the category (one outside 0-3 shows the built-in shapes) and keeps it.
    void setCategory(int category);
    int stampFamily() const;
    void setStampFamily(int family);
    RZLibraryTable *tableView() const { return m_table; }
    RZMatrix *matrix() const { return m_matrix; }
    QAction *addMenuItem(int tag) const;
    QToolButton *removeButton() const { return m_removeButton; }
    QComboBox *stampTypeButton() const { return m_stampType; }
    RZPDFDocDisplay *lastSelectedDocument() const;
    // The document window the panel stays above; none before one was active.
    QWidget *documentWindow() const { return m_documentWindow; }
    bool canAddSelection() const { return !m_lastSelectedImprints.empty(); }
    // Whether a selection may be saved as an item.
    static bool isSaveableSelection(const RZPDFImprintList &selection);

    // The commands.
    void libraryAddSelectedImprint();
    void libraryAddFromFile();
    // Picture files, and the first page of PDF files, as new items (EPS
    // refused); true when one was added.
    bool addDataFromFileURLs(const QStringList &paths);
    void libraryAddCustomStamp();
    void libraryInsertItem();
    void remove();
    // Puts the entry on the followed view's page; false when nothing went in
    // (also while a document that may not be changed asks for its owner
    // password, after which the entry goes in).
    bool insertLibraryItemAtRow(int row, int column);
    // The preview window of an entry, open while it shows one.
    QWidget *previewWindow() const;

    void reloadTableView();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    class Model;

    // RZLibraryTable::Source
    void clickAction() override;
    QMimeData *dragData(int row, int column) override;
    bool validateDrop(const QMimeData *mime) override;
    bool acceptDrop(const QMimeData *mime, int row) override;
    void lookUp(int row, int column) override;
    // RZLibraryPreviewControl
    bool acceptsPreviewPanelControl() const override;
    void togglePreviewPanel() override;

    void selectionChanged(const platform::Notification &note);
    void followDocumentWindow(QWidget *window);
    void tableSelectionChanged();
    void reloadCustomLibrary();
    void initCategory();
    void saveFrame();
    bool largeRows() const;
    // The picture of an entry, for the preview.
    QImage previewImage(int row, int column) const;

    platform::UserDefaults &m_defaults;
    RZLibraryManager *m_library;
    RZStampsManager *m_stamps;
    Model *m_model = nullptr;
    RZMatrix *m_matrix = nullptr;
    RZLibraryTable *m_table = nullptr;
    QToolButton *m_addButton = nullptr;
    QMenu *m_addMenu = nullptr;
    QToolButton *m_removeButton = nullptr;
    QComboBox *m_stampType = nullptr;
    QCheckBox *m_sizeButton = nullptr;
    int m_category = -1;
    bool m_setupDone = false;
    QPointer<RZPDFDocDisplay> m_view;
    QPointer<QWidget> m_documentWindow;
    RZPDFImprintList m_lastSelectedImprints;
    QPointer<QWidget> m_preview;
    QLabel *m_previewLabel = nullptr;
    // The entry the look-up gesture last found (-1: none); Quick Look
    // previews the first one before any.
    int m_previewRow = 0;
    int m_previewColumn = 0;
    RZUserDefinedStampViewController *m_customStampController = nullptr;
    std::vector<platform::NotificationToken> m_observers;
};
