/*
 * Shows a list of named byte arrays, one at a time, in a single shared dialog. The data source
 * fills the list through reloadData(), an index picks the item, and showCurrent() displays it:
 * kindOf() chooses among the pages of a stacked widget, and a PDF that does not open or an image
 * that cannot be decoded falls back to the icon page. showCurrent() also keeps the title and the
 * Previous and Next buttons in step with the index. An event filter offers key presses to the
 * controller before the widgets get them.
 */
#include "editing/RZPreviewPanel.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"

#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The QPointer turns null by itself when the panel is deleted, so sharedPreviewPanel() can then
// make a new one instead of returning a dangling pointer.
QPointer<RZPreviewPanel> &sharedPanel()
{
    static QPointer<RZPreviewPanel> panel;
    return panel;
}

// Pages are drawn this wide, in pixels.
constexpr double previewPageWidth = 560;

// Gives a null image when the bytes cannot be decoded, which showCurrent() tests for. The buffer
// is declared before the reader because it has to outlive it.
QImage readImage(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

} // namespace

RZPreviewPanel *RZPreviewPanel::sharedPreviewPanel(bool create)
{
    if (!sharedPanel() && create)
        sharedPanel() = new RZPreviewPanel;
    return sharedPanel();
}

bool RZPreviewPanel::sharedPreviewPanelExists()
{
    return sharedPanel() != nullptr;
}

RZPreviewPanel::RZPreviewPanel(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RZPreviewPanel"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Preview")));
    // Closing the panel just hides it, so the shared pointer stays valid for the next use.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(640, 720);
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("previewTitle"));
    // Left to guess the format, a label would draw a file name that looks like HTML as rich text.
    m_title->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);

    m_stack = new QStackedWidget(this);
    m_pages = new QScrollArea(m_stack);
    m_pages->setObjectName(QStringLiteral("previewPages"));
    m_pages->setWidgetResizable(true);
    m_stack->addWidget(m_pages);
    m_image = new QLabel(m_stack);
    m_image->setObjectName(QStringLiteral("previewImage"));
    m_image->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_image);
    m_text = new QTextBrowser(m_stack);
    m_text->setObjectName(QStringLiteral("previewText"));
    m_text->setOpenLinks(false);
    m_text->setOpenExternalLinks(false);
    m_stack->addWidget(m_text);
    m_otherPage = new QWidget(m_stack);
    auto *otherColumn = new QVBoxLayout(m_otherPage);
    otherColumn->addStretch();
    m_otherIcon = new QLabel(m_otherPage);
    m_otherIcon->setAlignment(Qt::AlignCenter);
    m_otherIcon->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(64, 64));
    otherColumn->addWidget(m_otherIcon);
    m_other = new QLabel(m_otherPage);
    m_other->setObjectName(QStringLiteral("previewOther"));
    m_other->setAlignment(Qt::AlignCenter);
    m_other->setTextFormat(Qt::PlainText);
    otherColumn->addWidget(m_other);
    otherColumn->addStretch();
    m_stack->addWidget(m_otherPage);
    layout->addWidget(m_stack, 1);

    auto *buttons = new QHBoxLayout;
    m_previous = new QPushButton(RZLocalizedTitle(QStringLiteral("Previous")), this);
    m_previous->setObjectName(QStringLiteral("previewPrevious"));
    m_next = new QPushButton(RZLocalizedTitle(QStringLiteral("Next")), this);
    m_next->setObjectName(QStringLiteral("previewNext"));
    buttons->addWidget(m_previous);
    buttons->addStretch();
    buttons->addWidget(m_next);
    layout->addLayout(buttons);
    // Neither button checks the range, as setCurrentPreviewItemIndex() ignores an index outside
    // the list.
    connect(m_previous, &QPushButton::clicked, this, [this] { setCurrentPreviewItemIndex(m_index - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { setCurrentPreviewItemIndex(m_index + 1); });
    // A key goes to the widget with the focus: every one that can have it is watched.
    installEventFilter(this);
    // Comes after the widgets above are made, since findChildren() sees just those that exist. The
    // page labels added later take no focus by default.
    for (QWidget *child : findChildren<QWidget *>())
        if (child->focusPolicy() != Qt::NoFocus)
            child->installEventFilter(this);
}

// Both are replaced together, so a caller that passes no key handler also drops the previous
// caller's.
void RZPreviewPanel::setDataSource(DataSource source, KeyHandler keys)
{
    m_source = std::move(source);
    m_keys = std::move(keys);
    reloadData();
}

bool RZPreviewPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_keys) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Escape is not offered, so a handler cannot keep it from closing the dialog. A key the
        // handler refuses goes on to the watched widget as usual.
        if (key->key() != Qt::Key_Escape && m_keys(key))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void RZPreviewPanel::reloadData()
{
    // A missing source counts as an empty list, and an empty list gives index -1, which
    // showCurrent() takes as nothing to show. Otherwise the panel returns to the first item,
    // wherever it was before.
    m_items = m_source ? m_source() : std::vector<Item>{};
    m_index = m_items.empty() ? -1 : 0;
    showCurrent();
}

void RZPreviewPanel::setCurrentPreviewItemIndex(int index)
{
    if (index < 0 || index >= int(m_items.size()))
        return;
    m_index = index;
    showCurrent();
}

RZPreviewPanel::Kind RZPreviewPanel::kindOf(const Item &item)
{
    // The bytes decide first: a name is easily wrong.
    const QMimeDatabase types;
    QMimeType type = types.mimeTypeForData(item.data);
    // The default type means the bytes told nothing, and now the name is brought in as well.
    if (type.isDefault())
        type = types.mimeTypeForFileNameAndData(item.name, item.data);
    if (type.inherits(QStringLiteral("application/pdf")))
        return Kind::PDF;
    if (type.name().startsWith(QLatin1String("image/"))) {
        QBuffer buffer;
        buffer.setData(item.data);
        buffer.open(QIODevice::ReadOnly);
        // An image type counts as an image if Qt has a reader for these bytes. If not, the tests
        // go on: an SVG file, being XML, can still be shown as text.
        if (!QImageReader::imageFormat(&buffer).isEmpty())
            return Kind::Image;
    }
    if (type.inherits(QStringLiteral("text/plain")))
        return Kind::Text;
    return Kind::Other;
}

void RZPreviewPanel::showCurrent()
{
    m_previous->setEnabled(m_index > 0);
    // With three items, index 0 enables Next alone and index 2 Previous alone; index -1 disables
    // both.
    m_next->setEnabled(m_index >= 0 && m_index + 1 < int(m_items.size()));
    if (m_index < 0) {
        m_title->clear();
        m_kind = Kind::Other;
        m_other->setText(QString());
        m_stack->setCurrentWidget(m_otherPage);
        return;
    }
    const Item &item = m_items.at(size_t(m_index));
    m_title->setText(QStringLiteral("%1 (%2/%3)").arg(item.name).arg(m_index + 1).arg(m_items.size()));
    m_kind = kindOf(item);
    if (m_kind == Kind::PDF) {
        const KWPDFDocument::Ptr document = KWPDFDocument::initWithData(item.data);
        // Has no parent until setWidget() takes it over and deletes the pages shown before. When
        // there are no pages to show, it has to be deleted by hand below.
        auto *pages = new QWidget;
        auto *column = new QVBoxLayout(pages);
        // A document that did not open or is locked counts as having no pages, which leads to the
        // icon page.
        const int count = document && !document->isLocked() ? std::min(document->pageCount(), maximumPDFPages) : 0;
        for (int i = 0; i < count; ++i) {
            const std::shared_ptr<KWPDFPage> page = document->pageAtIndex(i);
            const QImage image = page ? page->image(1.0) : QImage();
            if (image.isNull())
                continue;
            auto *label = new QLabel(pages);
            label->setObjectName(QStringLiteral("previewPage"));
            // The height follows in proportion: an image of 1120 by 1400 becomes 560 by 700.
            label->setPixmap(QPixmap::fromImage(image.scaledToWidth(int(previewPageWidth), Qt::SmoothTransformation)));
            column->addWidget(label, 0, Qt::AlignHCenter);
        }
        if (count > 0) {
            m_pages->setWidget(pages);
            m_stack->setCurrentWidget(m_pages);
            return;
        }
        delete pages;
        // currentKind() has to tell what is really shown, so the kind is corrected before falling
        // through to the icon page.
        m_kind = Kind::Other;
    } else if (m_kind == Kind::Image) {
        const QImage image = readImage(item.data);
        if (!image.isNull()) {
            // The fixed size stands in while the stack has none. Larger images are shrunk to fit,
            // smaller ones are not enlarged: 1200 by 900 in a room of 600 by 600 becomes 600 by
            // 450.
            const QSize room = m_stack->size().isEmpty() ? QSize(600, 600) : m_stack->size();
            const QImage shown = image.width() > room.width() || image.height() > room.height()
                ? image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : image;
            m_image->setPixmap(QPixmap::fromImage(shown));
            m_stack->setCurrentWidget(m_image);
            return;
        }
        m_kind = Kind::Other;
    } else if (m_kind == Kind::Text) {
        // Cut before decoding, so a huge file costs no more than its first 1,048,576 bytes.
        m_text->setPlainText(QString::fromUtf8(item.data.left(maximumTextBytes)));
        m_stack->setCurrentWidget(m_text);
        return;
    }
    // Anything else: an icon, the file's name and its size.
    m_other->setText(QStringLiteral("%1\n%2").arg(item.name, QLocale().formattedDataSize(item.data.size())));
    m_stack->setCurrentWidget(m_otherPage);
}

// The label keeps its last text while a PDF, image or text item is shown, so read this together
// with currentKind().
QString RZPreviewPanel::otherText() const
{
    return m_other->text();
}
