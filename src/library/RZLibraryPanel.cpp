/*
 * Shows a floating palette whose table lists one of four categories of ready-made content, and
 * puts the chosen entry into a PDF document view. The current category and, for stamps, the family
 * picked in the combo box decide what a row number means; the table model keeps no copy and asks
 * the stores or the built-ins each time. Notifications from document views set the target view and
 * the selection that may be saved, while store notifications lead to a reload that resets the
 * model, clears the selection and refits the width. Insertion and drag data go through
 * RZLibraryTransfer, which is given the panel's stores first. On first show a short timer starts
 * the library store and then brings in older libraries, in that order.
 */
#include "library/RZLibraryPanel.h"

#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "widgets/RZFunctionButtonCell.h"
#include "widgets/RZMatrix.h"
#include "widgets/RZVectorIcon.h"
#include "kwpdf/KWPDFAnnotationStamp.h"
#include "editing/RZPDFDocDisplayContentImport.h"
#include "library/RZLibraryBuiltins.h"
#include "library/RZLibraryManager.h"
#include "library/RZLibraryMigration.h"
#include "library/RZLibraryTransfer.h"
#include "library/RZStampsManager.h"
#include "library/RZUserDefinedStampViewController.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "platform/Error.h"
#include "platform/FileKind.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platformwindow/WindowRoom.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPermissions.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// The position in this array is the category number: the constructor uses one loop index for the
// tooltip key, the icon and the cell's tag. Reordering the entries, or the cases in categoryIcon,
// would put the wrong label or picture on a button.
const char *const categoryKeys[] = {"LedrinLibraryBuiltIns", "LedrinLibraryCustom", "LedrinLibraryProofreader",
                                    "LedrinLibraryStamps"};
const QString categoryKey = QStringLiteral("libraryCategory");
// Holds the state of the "Large" box. Whoever changes this default, the panel's didChange handler
// picks it up and lays the table out again.
const QString tableSizeKey = QStringLiteral("LibraryTableSize");
// The frame is kept as "x y width height", split by spaces. showEvent restores the position and
// the height but not the width, which reloadTableView works out from the columns.
const QString frameKey = QStringLiteral("libraryPaletteRect");
// The panel is this much wider than its columns (frame and scroll bar).
constexpr int ChromeWidth = 18;
// A picture of 10000 by 10000 pixels is exactly at the limit and still accepted; one more column
// is refused. The product is taken in 64 bits, because two large int sides could overflow.
constexpr qint64 MaxDroppedImagePixels = 100LL * 1000 * 1000;
constexpr double PreviewDPI = 144;

// Small pictures of the categories: shapes, a star, a proofreader's
// caret, a stamp.
QIcon categoryIcon(int category)
{
    // The shapes are laid out in the coordinates of the 18 by 18 canvas asked for here, so another
    // size needs new numbers. The default case draws the stamp, for category 3 and for a number
    // outside the range.
    return RZVectorIcon(QSize(18, 18), [category](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(60, 60, 60), 1.2));
        switch (category) {
        case 0:
            p.drawRect(QRectF(2.5, 2.5, 8, 8));
            p.drawEllipse(QRectF(7.5, 7.5, 8, 8));
            break;
        case 1:
            p.drawPolygon(QPolygonF({{9, 2}, {11, 7}, {16, 7}, {12, 10.5}, {13.5, 16}, {9, 12.5}, {4.5, 16},
                                     {6, 10.5}, {2, 7}, {7, 7}}));
            break;
        case 2:
            p.drawPolyline(QPolygonF({{3, 14}, {9, 4}, {15, 14}}));
            break;
        default:
            p.drawRect(QRectF(3.5, 11.5, 11, 4));
            p.drawRect(QRectF(7.5, 3.5, 3, 8));
            break;
        }
    });
}

// Gives the paths of a stroke imprint, either as a list holding its one joined path or as its
// separate paths. Built-in shapes are asked for joined and proofreader marks separate. A null
// imprint or one of another class gives an empty list, since the cast then yields null.
RZBezierPathList pathsOf(const RZPDFImprintPtr &imprint, bool combined)
{
    const auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(imprint);
    if (!stroke)
        return {};
    return combined ? RZBezierPathList{stroke->bezierPath()} : stroke->bezierPaths();
}

// The icon of a proofreader cell; an empty cell shows a blank pixel.
QImage markIcon(int row, int column)
{
    // The marks are one flat list cut into rows, so row 2, column 1 is entry 2 * RowLength + 1. An
    // index past the end gives a null image, which the lines below turn into the blank one.
    const QImage icon =
        RZLibraryBuiltins::shared().proofreaderMarksLibraryIcons().value(row * RZLibraryBuiltins::RowLength + column);
    if (!icon.isNull())
        return icon;
    // One pixel wide on purpose for the table: IconDelegate skips images narrower than 2 pixels,
    // so the cell stays empty.
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    return blank;
}

// Icons centred in their cells, kept in proportion; only the selected cell
// is highlighted.
class IconDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class is not called, so neither its text nor its focus and hover drawing appears;
    // what a cell shows is the highlight and the icon painted here.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.color(QPalette::Highlight).lighter(150));
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        if (image.isNull() || image.width() < 2)
            return;
        const QRect box = option.rect.adjusted(2, 2, -2, -2);
        // Sizes are in device-independent pixels: an icon of 96 pixels with a pixel ratio of 2
        // counts as 48. Icons are shrunk to the box but never enlarged, so a 100 by 50 icon in a
        // 44 by 44 box becomes 44 by 22, and a 20 by 20 icon keeps its size.
        QSize size = image.deviceIndependentSize().toSize();
        if (size.width() > box.width() || size.height() > box.height())
            size.scale(box.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(box.center());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, image);
        painter->restore();
    }
};

} // namespace

// The table's content: what the current category lists.
class RZLibraryPanel::Model : public QAbstractTableModel {
public:
    explicit Model(RZLibraryPanel &panel) : QAbstractTableModel(&panel), m_panel(panel) {}

    // There is no cached content to refresh. The reset makes the view ask again for row count,
    // column count and images, which are read live from the panel's category and stores.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A table has no child rows, so a valid parent has to report 0 here and in columnCount.
        if (parent.isValid())
            return 0;
        RZLibraryBuiltins &builtins = RZLibraryBuiltins::shared();
        switch (m_panel.m_category) {
        case BuiltIns:
            return int(builtins.builtinsLibrary().size());
        case Saved:
            return m_panel.m_library ? m_panel.m_library->count() : 0;
        case Proofreader:
            // Integer division counts whole rows: 10 marks at 4 to a row would give 2 rows, and
            // the last 2 marks would have no cell.
            return int(builtins.proofreaderMarksLibrary().size()) / RZLibraryBuiltins::RowLength;
        case Stamps:
            return m_panel.m_stamps ? m_panel.m_stamps->countForStampFamily(m_panel.stampFamily()) : 0;
        default:
            return 0;
        }
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_panel.m_category == Proofreader ? RZLibraryBuiltins::RowLength : 1;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row check turns away an index left from before a list got shorter. It also covers a
        // missing store: rowCount is then 0, so the Saved and Stamps cases below are reached only
        // with a store and may use its pointer unchecked.
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (role == Qt::ToolTipRole && m_panel.m_category == Proofreader)
            return RZLibraryBuiltins::shared().proofreaderRowToolTips().value(index.row());
        if (role != Qt::DecorationRole)
            return {};
        RZLibraryBuiltins &builtins = RZLibraryBuiltins::shared();
        switch (m_panel.m_category) {
        case BuiltIns:
            return builtins.builtinsLibraryIcons().value(index.row());
        case Saved:
            return m_panel.m_library->thumbnailAtIndex(index.row());
        case Proofreader:
            return markIcon(index.row(), index.column());
        case Stamps:
            return m_panel.m_stamps->thumbnailAtIndex(index.row(), m_panel.stampFamily());
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Cells can be dragged, but no drop flag is given: an entry is dropped between rows, not
        // onto another entry.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
    }

private:
    // The panel is also the model's parent object, so the model does not outlive what this
    // reference names.
    RZLibraryPanel &m_panel;
};

// A store passed as null is replaced by the shared one. The widgets are built first and
// setCategory comes last, because it uses the category cells, the stamp box, the table and the
// buttons.
RZLibraryPanel::RZLibraryPanel(platform::UserDefaults &defaults, RZLibraryManager *library, RZStampsManager *stamps)
    : QWidget(nullptr, Qt::Tool | Qt::WindowDoesNotAcceptFocus), m_defaults(defaults),
      m_library(library ? library : RZLibraryManager::sharedManager()),
      m_stamps(stamps ? stamps : RZStampsManager::sharedManager())
{
    setObjectName(QStringLiteral("libraryPanel"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Library")));
    // A utility panel: it never takes the active window from the document.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // The stores are handed over already here, so transfers have them before the panel is first
    // shown; showEvent does it again.
    RZLibraryTransfer::install(m_library, m_stamps);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_matrix = new RZMatrix(this);
    m_matrix->setObjectName(QStringLiteral("libraryCategories"));
    m_matrix->setFixedHeight(BarHeight);
    for (int category = 0; category < CategoryCount; ++category) {
        auto *cell = new RZFunctionButtonCell(category, false, false, m_matrix);
        cell->setFixedSize(32, BarHeight);
        cell->setIcon(categoryIcon(category));
        cell->setToolTip(RZLocalizedString(QLatin1String(categoryKeys[category])));
        m_matrix->addCell(cell);
        // The tag is the category number, so a click leads straight to setCategory, which also
        // corrects the on and off state of the other cells.
        connect(cell, &RZFunctionButtonCell::cellSelected, this,
                [this](RZFunctionButtonCell *chosen) { setCategory(chosen->tag()); });
    }
    layout->addWidget(m_matrix, 0, Qt::AlignLeft);

    // Families by title, the engine's third chosen first.
    m_stampType = new QComboBox(this);
    m_stampType->setObjectName(QStringLiteral("stampType"));
    m_stampType->setFocusPolicy(Qt::NoFocus);
    m_stampType->setMinimumContentsLength(4);
    QList<std::pair<QString, int>> families;
    for (int family = 1; family <= RZStampsManager::UserFamily; ++family)
        families.append({family == RZStampsManager::UserFamily
                             ? RZLocalizedString(QStringLiteral("Custom Stamps"))
                             : RZLocalizedString(QStringLiteral("Stamps %1")).arg(family),
                         family});
    // Pairs sort by title first, then by number. Titles compare as text, so a "Stamps 10" would
    // come before "Stamps 2". As the position therefore says nothing about the family, the number
    // travels as the item's data.
    std::sort(families.begin(), families.end());
    for (const auto &[title, family] : families)
        m_stampType->addItem(title, family);
    // The first choice is made before the signal is connected: the handler below uses the table
    // and the model, which do not exist yet.
    setStampFamily(3);
    connect(m_stampType, &QComboBox::currentIndexChanged, this, [this] {
        reloadTableView();
        tableSelectionChanged();
    });
    layout->addWidget(m_stampType);

    m_model = new Model(*this);
    m_table = new RZLibraryTable(*this, this);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new IconDelegate(m_table));
    // This has to follow setModel, which gives the table a new selection model. Setting another
    // model later would leave this connection on the old one.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableSelectionChanged(); });
    layout->addWidget(m_table, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->setSpacing(2);
    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("libraryAdd"));
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setFocusPolicy(Qt::NoFocus);
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    m_addMenu = new QMenu(m_addButton);
    QAction *addSelection = m_addMenu->addAction(RZLocalizedString(QStringLiteral("Add Selection to Library")),
                                                 this, &RZLibraryPanel::libraryAddSelectedImprint);
    // The tag in the data lets addMenuItem find the entry again when it has to be enabled or
    // disabled.
    addSelection->setData(AddSelectionTag);
    // Enabled once a view announces a selection that may be saved.
    addSelection->setEnabled(false);
    QAction *insert = m_addMenu->addAction(RZLocalizedString(QStringLiteral("Insert Library Item")), this,
                                           &RZLibraryPanel::libraryInsertItem);
    insert->setData(InsertTag);
    m_addMenu->addSeparator();
    m_addMenu->addAction(RZLocalizedString(QStringLiteral("Add Image File to Library…")), this,
                         &RZLibraryPanel::libraryAddFromFile);
    m_addMenu->addAction(RZLocalizedString(QStringLiteral("Add Custom Stamp…")), this,
                         &RZLibraryPanel::libraryAddCustomStamp);
    m_addButton->setMenu(m_addMenu);
    buttons->addWidget(m_addButton);
    m_removeButton = new QToolButton(this);
    m_removeButton->setObjectName(QStringLiteral("libraryRemove"));
    m_removeButton->setText(QStringLiteral("−"));
    m_removeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_removeButton, &QToolButton::clicked, this, &RZLibraryPanel::remove);
    buttons->addWidget(m_removeButton);
    buttons->addStretch(1);
    m_sizeButton = new QCheckBox(RZLocalizedString(QStringLiteral("Large")), this);
    m_sizeButton->setObjectName(QStringLiteral("librarySize"));
    m_sizeButton->setFocusPolicy(Qt::NoFocus);
    m_sizeButton->setChecked(largeRows());
    // The toggle only writes the default. The layout follows in the didChange handler further
    // down, so a change made elsewhere takes the same path.
    connect(m_sizeButton, &QCheckBox::toggled, this, [this](bool on) { m_defaults.setBool(tableSizeKey, on); });
    buttons->addWidget(m_sizeButton);
    layout->addLayout(buttons);

    setMinimumHeight(140 + BarHeight);
    setMaximumHeight(800 + BarHeight);
    resize(BaseWidth, 300);

    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(RZPDFDocDisplaySelectionChangedNotification, nullptr,
                                             [this](const platform::Notification &note) { selectionChanged(note); }));
    m_observers.push_back(center.addObserver(RZPDFDocDisplayDocumentClosed, nullptr,
                                             [this](const platform::Notification &note) {
                                                 // A view other than the followed one may close
                                                 // without effect here. For the followed one the kept
                                                 // imprints are dropped too, and
                                                 // libraryAddSelectedImprint then stops at its check
                                                 // for an empty list.
                                                 if (note.object() && note.object() == m_view.data()) {
                                                     m_view = nullptr;
                                                     m_lastSelectedImprints.clear();
                                                 }
                                             }));
    for (const QString &update : {RZLibraryDidUpdateNotification, RZStampsDidUpdateNotification})
        m_observers.push_back(
            center.addObserver(update, nullptr, [this](const platform::Notification &) { reloadTableView(); }));
    connect(&m_defaults, &platform::UserDefaults::didChange, this, [this](const QString &key) {
        if (key != tableSizeKey)
            return;
        // Without the blocker, setChecked would emit toggled and write the same default again from
        // inside its own change handler.
        const QSignalBlocker quiet(m_sizeButton);
        m_sizeButton->setChecked(largeRows());
        reloadTableView();
    });

    // The document window in front is the one the panel stays above, as
    // the user brings one document window after another forward.
    const auto followFocus = [this](QWindow *focus) {
        // A window counts as a document window when it contains a RZPDFDocDisplay. Focus on a
        // dialog without one, or on no window at all, leaves the panel with the window it already
        // follows.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (focus && window->windowHandle() == focus && window->findChild<RZPDFDocDisplay *>())
                followDocumentWindow(window);
    };
    connect(qApp, &QGuiApplication::focusWindowChanged, this, followFocus);
    // Called once by hand, because a window that already has the focus sends no change signal.
    followFocus(QGuiApplication::focusWindow());

    bool ok = false;
    // The category is stored as text so that a missing or unreadable value, where ok is false, can
    // be told from category 0. A number outside the range is caught in setCategory.
    const int stored = m_defaults.stringForKey(categoryKey).toInt(&ok);
    setCategory(ok ? stored : BuiltIns);
}

RZLibraryPanel::~RZLibraryPanel()
{
    // The preview window is created without a parent, so no other object deletes it. Deleting
    // null, when no preview was ever opened, does nothing.
    delete m_preview;
}

// Finds a menu entry by the tag in its data. Entries without data, such as the separator, read as
// 0, so a tag has to differ from 0 to be found reliably.
QAction *RZLibraryPanel::addMenuItem(int tag) const
{
    for (QAction *action : m_addMenu->actions())
        if (action->data().toInt() == tag)
            return action;
    return nullptr;
}

RZPDFDocDisplay *RZLibraryPanel::lastSelectedDocument() const
{
    return m_view;
}

bool RZLibraryPanel::largeRows() const
{
    return m_defaults.boolForKey(tableSizeKey);
}

int RZLibraryPanel::stampFamily() const
{
    // Read from the item's data, not from its position, because the box is sorted by title.
    return m_stampType->currentData().toInt();
}

void RZLibraryPanel::setStampFamily(int family)
{
    // A family that is not in the box is ignored and the choice stays. A real change of index
    // fires the box's signal, which reloads the table.
    const int index = m_stampType->findData(family);
    if (index >= 0)
        m_stampType->setCurrentIndex(index);
}

// --- Categories and layout ----------------------------------------------------------------------

void RZLibraryPanel::setCategory(int category)
{
    // Covers a stored number that names no category; the built-in shapes are shown instead.
    if (category < 0 || category >= CategoryCount)
        category = BuiltIns;
    for (RZFunctionButtonCell *cell : m_matrix->cells())
        cell->setState(cell->tag() == category);
    // Set before the reload below, since the model and the column widths both depend on it.
    m_category = category;
    m_stampType->setVisible(category == Stamps);
    m_defaults.setObject(categoryKey, QString::number(category));
    reloadTableView();
    tableSelectionChanged();
}

void RZLibraryPanel::reloadTableView()
{
    const bool large = largeRows();
    m_table->verticalHeader()->setMinimumSectionSize(large ? 48 : 24);
    m_table->verticalHeader()->setDefaultSectionSize(large ? 48 : 24);
    const int base = BaseWidth - ChromeWidth;
    // With a base of 100, large rows make the column 150 wide. Proofreader marks keep 100, as they
    // already stand several to a row.
    const int column = large && m_category != Proofreader ? base * 3 / 2 : base;
    // New content, or another category: no cell is selected.
    m_model->reset();
    // The rows may now stand for other entries, so a remembered cell must not survive: insert or
    // remove would act on the wrong one.
    m_table->clearCellSelection();
    const int columns = m_model->columnCount();
    for (int c = 0; c < columns; ++c)
        m_table->setColumnWidth(c, column);
    // Stamps have a single column of double width. With a column of 150 the panel needs 2 * 150 +
    // 18 = 318; a proofreader table with 4 columns of 100 would need 418.
    const int width = (m_category == Stamps ? 2 * column : columns * column) + ChromeWidth;
    if (m_category == Stamps)
        m_table->setColumnWidth(0, 2 * column);
    // Wide enough for its columns and for its title in the bar the desktop
    // draws over it; the user may widen it.
    const int least = std::max(width, platform::WindowRoom::widthForTitle(windowTitle()));
    // The minimum goes first, because an older and larger minimum would keep resize from making
    // the panel narrower. Each reload brings the width back to this least value, while the height
    // stays.
    setMinimumWidth(least);
    resize(least, height());
    tableSelectionChanged();
}

void RZLibraryPanel::reloadCustomLibrary()
{
    // Shows the result of a change. From the built-in or proofreader list it goes over to the
    // saved items; Saved and Stamps, the lists that can be edited, stay in front and are just read
    // again.
    if (m_category != Saved && m_category != Stamps)
        setCategory(Saved);
    else
        reloadTableView();
}

void RZLibraryPanel::tableSelectionChanged()
{
    const bool selected = m_table->selectedRowIndex() >= 0;
    if (QAction *insert = addMenuItem(InsertTag))
        insert->setEnabled(selected);
    // The same condition as in remove(): built-in shapes, proofreader marks and the numbered stamp
    // families cannot be deleted from.
    m_removeButton->setEnabled(
        selected && (m_category == Saved || (m_category == Stamps && stampFamily() == RZStampsManager::UserFamily)));
}

// --- Following the document views ---------------------------------------------------------------

bool RZLibraryPanel::isSaveableSelection(const RZPDFImprintList &selection)
{
    using Kind = RZPDFImprint::Kind;
    // Needed because all_of is true for an empty list, which would make an empty selection count
    // as saveable.
    if (selection.empty())
        return false;
    // An image, a text or a free text may be saved only when it is alone. One text passes here,
    // two strokes pass in the check below, and a text together with a stroke is refused.
    if (selection.size() == 1 && selection.front()) {
        const Kind kind = selection.front()->kind();
        if (kind == Kind::Image || kind == Kind::Text || kind == Kind::AnnotationFreeText)
            return true;
    }
    return std::all_of(selection.begin(), selection.end(), [](const RZPDFImprintPtr &imprint) {
        if (!imprint)
            return false;
        const Kind kind = imprint->kind();
        // Lines, scribbles and plain strokes share the stroke class.
        return (dynamic_cast<const RZPDFStrokeImprint *>(imprint.get()) && (kind == Kind::Line || kind == Kind::Stroke))
            || kind == Kind::AnnotationLine || kind == Kind::AnnotationShape;
    });
}

void RZLibraryPanel::selectionChanged(const platform::Notification &note)
{
    // A notification without an object, or with one of another class, gives a null view. Insertion
    // then has no target and the add entry is disabled. The view is kept even if its selection
    // cannot be saved, since inserting needs only the view.
    m_view = qobject_cast<RZPDFDocDisplay *>(note.object());
    if (m_view)
        followDocumentWindow(m_view->window());
    m_lastSelectedImprints.clear();
    RZPDFImprintList selection;
    // An item that holds no imprint converts to a null pointer and is left out, so the list that
    // is kept has no null entries.
    if (m_view)
        for (const QVariant &item : note.userInfo.value(QStringLiteral("selection")).toList())
            if (const auto imprint = item.value<RZPDFImprintPtr>())
                selection.push_back(imprint);
    const bool saveable = isSaveableSelection(selection);
    if (saveable)
        m_lastSelectedImprints = selection;
    if (QAction *add = addMenuItem(AddSelectionTag))
        add->setEnabled(saveable);
}

// --- Commands -----------------------------------------------------------------------------------

void RZLibraryPanel::libraryAddSelectedImprint()
{
    // The list is filled only with a selection that passed isSaveableSelection, and is emptied
    // when the selection changes or the view closes, so it needs no second check of kinds here.
    if (m_lastSelectedImprints.empty() || !m_library)
        return;
    m_library->addImprints(m_lastSelectedImprints);
    reloadCustomLibrary();
}

void RZLibraryPanel::libraryAddFromFile()
{
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    const QString folder = prefs ? prefs->startFolder() : QString();
    QStringList patterns{QStringLiteral("*.pdf")};
    // PostScript is left out because addDataFromFileURLs refuses it too, and PDF because its
    // pattern already heads the list.
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        if (format != "eps" && format != "epsf" && format != "epsi" && format != "pdf")
            patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), folder,
        RZLocalizedString(QStringLiteral("Images and PDF files")) + QStringLiteral(" (%1)").arg(patterns.join(' ')));
    if (path.isEmpty())
        return;
    if (prefs)
        prefs->setLocalDocumentsPath(QFileInfo(path).absolutePath());
    addDataFromFileURLs({path});
}

bool RZLibraryPanel::addDataFromFileURLs(const QStringList &paths)
{
    // Becomes true as soon as one file was taken. A file that fails is skipped and the rest still
    // go in, so true does not mean that every path was added.
    bool added = false;
    for (const QString &path : paths) {
        // Only a regular file is read: a FIFO would hold the panel.
        if (platform::FileKind::of(path) != platform::FileKind::Regular)
            continue;
        RZPDFImprintPtr object;
        QFile file(path);
        // The PDF mark may stand anywhere in the first 1024 bytes. peek does not move the read
        // position, so readAll below still starts at the first byte. A file that cannot be opened
        // goes to the image branch and is turned away by canRead.
        if (file.open(QIODevice::ReadOnly) && file.peek(1024).contains("%PDF-")) {
            // A PDF file gives its first page, kept as drawn (not as a picture of it).
            if (file.size() <= RZPDFDocDisplayContentImport::MaxFileBytes)
                object = RZPDFDocDisplayContentImport::imprintWithPDFData(file.readAll(), nullptr);
        } else {
            QImageReader reader(path);
            // Format and size are asked before read() decodes any pixels, so a picture that
            // reports too large a size is dropped without unpacking it.
            const QByteArray format = reader.format().toLower();
            const QSize size = reader.size();
            // PostScript is no picture the library takes; huge pictures are refused.
            if (format.startsWith("eps") || format == "ps" || !reader.canRead()
                || qint64(size.width()) * size.height() > MaxDroppedImagePixels)
                continue;
            const QImage image = reader.read();
            object = image.isNull() ? nullptr : RZPDFImprint::imprintWithImageRep(image, nullptr);
        }
        if (object && m_library && m_library->addImprints({object}))
            added = true;
    }
    // One reload after the loop covers all files, and none happens if nothing was added.
    if (added)
        reloadCustomLibrary();
    return added;
}

void RZLibraryPanel::libraryAddCustomStamp()
{
    // The dialog is made on first use and then kept, with the panel as its parent.
    if (!m_customStampController)
        m_customStampController = new RZUserDefinedStampViewController(this);
    const KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    const QString author = prefs ? prefs->nameToAddToAnnotation() : QString();
    // The dialog starts from an arrow stamp with no text and an empty rectangle, carrying the
    // user's annotation name when preferences exist.
    const int arrow = KWPDFAnnotationStamp::StampTypeArrow;
    const auto stamp = KWPDFAnnotationStamp::annotationWithContents(QString(), QRectF(), arrow, author, nullptr);
    if (!stamp)
        return;
    m_customStampController->setCustomStamp(stamp);
    if (m_customStampController->exec() != RZUserDefinedStampViewController::AddTag)
        return;
    // Category and family are switched before the stamp is added, so a reload caused by the
    // store's update notification already lists the custom stamps.
    setCategory(Stamps);
    setStampFamily(RZStampsManager::UserFamily);
    if (m_stamps)
        m_stamps->addStamp(*stamp);
}

void RZLibraryPanel::libraryInsertItem()
{
    if (m_table->selectedRowIndex() >= 0)
        insertLibraryItemAtRow(m_table->selectedRowIndex(), m_table->selectedColumn());
}

void RZLibraryPanel::remove()
{
    const int row = m_table->selectedRowIndex();
    if (row < 0)
        return;
    // The category is checked again rather than relying on the button being disabled. In any other
    // list nothing is removed or reloaded.
    if (m_category == Saved && m_library)
        m_library->removeImprintsAtIndex(row);
    else if (m_category == Stamps && stampFamily() == RZStampsManager::UserFamily && m_stamps)
        m_stamps->removeStampAtIndex(row);
    else
        return;
    reloadCustomLibrary();
}

bool RZLibraryPanel::insertLibraryItemAtRow(int row, int column)
{
    RZPDFDocDisplay *view = m_view;
    if (!view || row < 0 || !view->document())
        return false;
    // As pasting the entry would: a document that may not be changed asks
    // for the owner password, and the same entry goes in once it is given.
    if (!view->document()->canModify()) {
        // The answer may come after the panel or the view is gone, hence the guarded pointers.
        // View, category and family must also be unchanged, because row 3 of another list is
        // another entry. The repeated call goes through all checks again, including canModify.
        QPointer<RZLibraryPanel> self(this);
        QPointer<RZPDFDocDisplay> target(view);
        const int category = m_category;
        const int family = stampFamily();
        view->permissions().showPermissionsDisallowDialog(QString(), [=] {
            if (self && target && self->m_view == target && self->m_category == category
                && self->stampFamily() == family)
                self->insertLibraryItemAtRow(row, column);
        });
        // False means that nothing was inserted by this call; the entry may still go in through
        // the callback.
        return false;
    }
    RZLibraryBuiltins &builtins = RZLibraryBuiltins::shared();
    switch (m_category) {
    case BuiltIns: {
        const RZPDFImprintList &shapes = builtins.builtinsLibrary();
        return row < int(shapes.size()) && RZLibraryTransfer::insertPaths(*view, pathsOf(shapes[row], true));
    }
    case Saved:
        return m_library && RZLibraryTransfer::insertLibraryItem(*view, *m_library, row);
    case Proofreader: {
        const RZPDFImprintList &marks = builtins.proofreaderMarksLibrary();
        const int index = row * RZLibraryBuiltins::RowLength + column;
        // The column has its own check because the flat index alone would not notice the error:
        // with 4 marks to a row, row 1, column 4 gives 8, which is the mark at row 2, column 0.
        if (column < 0 || column >= m_model->columnCount() || index >= int(marks.size()) || !marks[index])
            return false;
        const RZBezierPathList paths = pathsOf(marks[index], false);
        return !paths.empty() && RZLibraryTransfer::insertPaths(*view, paths);
    }
    case Stamps:
        return m_stamps && RZLibraryTransfer::insertStamp(*view, *m_stamps, row, stampFamily());
    default:
        return false;
    }
}

// --- The table ----------------------------------------------------------------------------------

void RZLibraryPanel::clickAction()
{
    const int row = m_table->selectedRowIndex();
    // A click inserts only while the target's window is on screen, so nothing changes in a
    // document the user cannot see.
    if (row >= 0 && m_view && m_view->window()->isVisible())
        insertLibraryItemAtRow(row, m_table->selectedColumn());
}

// Built-in shapes and marks travel as their paths, while saved items and stamps are named by row,
// stamps also by family. acceptDrop reads that row back when an entry is moved within its list. A
// row outside the list gives null.
QMimeData *RZLibraryPanel::dragData(int row, int column)
{
    RZLibraryBuiltins &builtins = RZLibraryBuiltins::shared();
    switch (m_category) {
    case BuiltIns: {
        const RZPDFImprintList &shapes = builtins.builtinsLibrary();
        return row < int(shapes.size()) ? RZLibraryTransfer::bezierData(pathsOf(shapes[row], true)) : nullptr;
    }
    case Saved:
        return m_library && row < m_library->count() ? RZLibraryTransfer::libraryData(row) : nullptr;
    case Proofreader: {
        const RZPDFImprintList &marks = builtins.proofreaderMarksLibrary();
        const int index = row * RZLibraryBuiltins::RowLength + column;
        if (column < 0 || column >= m_model->columnCount() || index >= int(marks.size()) || !marks[index])
            return nullptr;
        return RZLibraryTransfer::bezierData(pathsOf(marks[index], false));
    }
    case Stamps:
        return m_stamps && row < m_stamps->countForStampFamily(stampFamily())
            ? RZLibraryTransfer::stampData(row, stampFamily())
            : nullptr;
    default:
        return nullptr;
    }
}

bool RZLibraryPanel::validateDrop(const QMimeData *mime)
{
    // Only entries of this application reorder, and only saved items and
    // user stamps; other data is not taken here.
    if (!mime || !mime->hasFormat(RZLibraryTransfer::markerType))
        return false;
    // The data has to fit the list on show: a saved item is refused over the stamps and a stamp
    // over the saved items. The built-in lists take no drops.
    if (m_category == Saved)
        return mime->hasFormat(RZLibraryTransfer::libraryPBoardType);
    return m_category == Stamps && stampFamily() == RZStampsManager::UserFamily
        && mime->hasFormat(RZLibraryTransfer::stampPBoardType);
}

bool RZLibraryPanel::acceptDrop(const QMimeData *mime, int row)
{
    // The entry moved is the one the data names, not whatever is selected.
    const auto move = [row](int from, int count, const std::function<void(int, int)> &perform) {
        // The drop row names a gap between rows, so it may equal the count, meaning after the last
        // entry.
        if (from < 0 || from >= count || row < 0 || row > count)
            return false;
        // Taking out the entry shifts the later ones up by one. Moving 1 to gap 4 ends at index 3,
        // and moving 3 to gap 1 ends at 1. For entry 2 the gaps 2 and 3 both give 2, so nothing
        // moves, yet the drop counts as accepted.
        const int to = from < row ? row - 1 : row;
        if (to != from)
            perform(from, to);
        return true;
    };
    if (m_category == Saved && m_library)
        if (const std::optional<int> from = RZLibraryTransfer::libraryRow(mime))
            return move(*from, m_library->count(),
                        [this](int from, int to) { m_library->moveImprintsFromIndex(from, to); });
    // Both the dragged stamp and the list on show must belong to the custom family, because a row
    // from another family counts in a different list.
    if (m_category == Stamps && m_stamps)
        if (const auto stamp = RZLibraryTransfer::stampRow(mime);
            stamp && stamp->second == RZStampsManager::UserFamily && stampFamily() == RZStampsManager::UserFamily)
            return move(stamp->first, m_stamps->countForStampFamily(RZStampsManager::UserFamily),
                        [this](int from, int to) { m_stamps->moveStampFromIndex(from, to); });
    return false;
}

// --- Preview ------------------------------------------------------------------------------------

QImage RZLibraryPanel::previewImage(int row, int column) const
{
    RZLibraryBuiltins &builtins = RZLibraryBuiltins::shared();
    QString file;
    switch (m_category) {
    case BuiltIns:
        // Built-ins and marks have no item file, so their icon serves as the preview. Saved items
        // and stamps are drawn anew from the first page of their PDF file.
        return builtins.builtinsLibraryIcons().value(row);
    case Proofreader:
        return markIcon(row, column);
    case Saved:
        file = m_library ? m_library->itemURLAtIndex(row) : QString();
        break;
    case Stamps:
        file = m_stamps ? m_stamps->itemURLAtIndex(row, stampFamily()) : QString();
        break;
    default:
        break;
    }
    // An empty path, as for a missing store, gives a null image, and lookUp then opens no window.
    if (file.isEmpty())
        return {};
    const auto item = std::make_shared<RZPDFDocument>();
    if (!item->readFromUrl(QUrl::fromLocalFile(file), QStringLiteral("application/pdf"), nullptr)
        || item->pageCount() < 1)
        return {};
    return item->exports().imageDataForPage(item->pageAtIndex(0), PreviewDPI, 32);
}

void RZLibraryPanel::lookUp(int row, int column)
{
    // The cell is remembered before any return, so togglePreviewPanel later acts on the cell asked
    // for last, even if this call only hides the preview.
    m_previewRow = row;
    m_previewColumn = column;
    if (row < 0 || column < 0)
        return;
    // A visible preview is closed, not switched to the new cell; a second call then shows that
    // cell.
    if (m_preview && m_preview->isVisible()) {
        m_preview->hide();
        return;
    }
    if (!m_preview) {
        // The window has no parent, so it is placed independently of the panel; the destructor
        // deletes it.
        m_preview = new QWidget(nullptr, Qt::Tool);
        m_preview->setObjectName(QStringLiteral("libraryPreview"));
        m_preview->setWindowTitle(RZLocalizedString(QStringLiteral("Ledrin Library Item")));
        auto *layout = new QVBoxLayout(m_preview);
        m_previewLabel = new QLabel(m_preview);
        m_previewLabel->setAlignment(Qt::AlignCenter);
        m_previewLabel->setMinimumSize(64, 64);
        layout->addWidget(m_previewLabel);
    }
    const QImage image = previewImage(row, column);
    if (image.isNull())
        return;
    QImage shown = image;
    // Large images are only shrunk, in proportion: 1600 by 400 becomes 800 by 200, while 300 by
    // 200 is shown as it is.
    if (shown.width() > 800 || shown.height() > 800)
        shown = shown.scaled(800, 800, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_previewLabel->setPixmap(QPixmap::fromImage(shown));
    // Done after the pixmap is set, because the window takes its size from the label's new
    // content.
    m_preview->adjustSize();
    m_preview->show();
}

bool RZLibraryPanel::acceptsPreviewPanelControl() const
{
    return isVisible();
}

void RZLibraryPanel::togglePreviewPanel()
{
    lookUp(m_previewRow, m_previewColumn);
}

QWidget *RZLibraryPanel::previewWindow() const
{
    return m_preview && m_preview->isVisible() ? m_preview.data() : nullptr;
}

// --- Showing ------------------------------------------------------------------------------------

void RZLibraryPanel::initCategory()
{
    // The store has to be started before the upgrade, which adds items to it. If it cannot be
    // started the upgrade is left out and the table is still read again.
    if (m_library && !m_library->isStarted())
        m_library->localLibraryStart();
    if (m_library && m_library->isStarted()) {
        platform::Error error;
        RZLibraryMigration::upgradeLibrary(*m_library, m_defaults, &error);
    }
    reloadTableView();
}

void RZLibraryPanel::followDocumentWindow(QWidget *window)
{
    if (!window)
        return;
    // Kept even if one of the two windows has no native handle yet; showEvent uses it to set the
    // parent later.
    m_documentWindow = window;
    QWindow *handle = windowHandle();
    QWindow *above = window->windowHandle();
    // A window not on screen yet is taken once it comes to the front.
    if (!handle || !above || handle->transientParent() == above)
        return;
    // Reached only when the parent really changes, so repeated focus changes within one document
    // window do not hide and show the panel again.
    handle->setTransientParent(above);
    // The window system learns whom a window stays above as it is mapped:
    // a panel on screen is mapped again, where it was.
    if (isVisible()) {
        // The position is read before hiding and set before showing, so the window does not have
        // to be placed anew. Hiding and showing run hideEvent and showEvent; m_setupDone keeps the
        // latter from restoring the stored frame a second time.
        const QPoint at = pos();
        hide();
        move(at);
        show();
    }
}

void RZLibraryPanel::showEvent(QShowEvent *event)
{
    // The native handle exists by the time the panel is shown, which it may not have done when the
    // document window was first followed.
    if (QWindow *handle = windowHandle(); handle && m_documentWindow)
        handle->setTransientParent(m_documentWindow->windowHandle());
    // The panel shown is the one whose stores drops and pastes read, and
    // the one Quick Look hands over to.
    RZLibraryTransfer::install(m_library, m_stamps);
    RZLibraryPreviewControl::install(this);
    // The stored frame is applied on the first show only; later shows keep the place the user gave
    // the panel.
    if (!m_setupDone) {
        m_setupDone = true;
        const QStringList parts = m_defaults.stringForKey(frameKey).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool okX = false, okY = false, okH = false;
        // From "100 80 220 400" the panel moves to 100, 80 and takes the height 400; the 220 is
        // not used. Position and height are checked apart, so an unreadable height does not stop
        // the move. A height outside the limits is brought to the nearest one.
        if (parts.size() == 4) {
            const QPoint topLeft(parts[0].toInt(&okX), parts[1].toInt(&okY));
            const int height = parts[3].toInt(&okH);
            if (okX && okY)
                move(topLeft);
            if (okH)
                resize(width(), std::clamp(height, minimumHeight(), maximumHeight()));
        }
        // Older libraries come in once the panel is up.
        QTimer::singleShot(100, this, &RZLibraryPanel::initCategory);
    }
    QWidget::showEvent(event);
}

void RZLibraryPanel::saveFrame()
{
    const QRect frame = geometry();
    m_defaults.setObject(frameKey, QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width())
                                       .arg(frame.height()));
}

void RZLibraryPanel::hideEvent(QHideEvent *event)
{
    // Runs on every hide, including the short one in followDocumentWindow, so the stored frame
    // follows the panel's last place on screen.
    saveFrame();
    QWidget::hideEvent(event);
}

void RZLibraryPanel::closeEvent(QCloseEvent *event)
{
    saveFrame();
    QWidget::closeEvent(event);
}
