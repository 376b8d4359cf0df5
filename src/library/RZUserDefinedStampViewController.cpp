/*
 * A dialog that keeps the edited label, shape and colour in its widgets and redraws a preview
 * whenever one of them changes. Shape and colour are handled as tags, which are also the combo box
 * indexes, and the four static functions translate between tags and engine numbers. setCustomStamp
 * copies a stamp into the widgets, and doClose copies the widgets back and ends the dialog. Until
 * then the preview works on temporary stamps.
 */
#include "library/RZUserDefinedStampViewController.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationStamp.h"
#include "library/RZLibraryFiles.h"
#include "library/RZStampsManager.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The custom shapes have consecutive type numbers from here on, so tag and type differ only by
// this offset.
constexpr int FirstCustomType = KWPDFAnnotationStamp::StampTypeBox;
constexpr int ShapeCount = 3;
constexpr int ColorCount = 6;
// Must stay a valid tag for both shapes and colours, since both conversions to tags return it.
constexpr int FallbackTag = 2;
// Preview pictures are drawn at this resolution before being scaled down.
constexpr double PreviewPixelsPerPoint = 2;
} // namespace

RZUserDefinedStampViewController::RZUserDefinedStampViewController(QWidget *parent)
    : QDialog(parent), m_labelField(new QLineEdit(this)), m_typePopUp(new QComboBox(this)),
      m_colorPopUp(new QComboBox(this)), m_preview(new QLabel(this)), m_scale(RZLibraryFiles::mainScreenScale())
{
    setWindowTitle(RZLocalizedString(QStringLiteral("Custom Stamp")));
    setObjectName(QStringLiteral("RZUserDefinedStampViewController"));
    m_labelField->setObjectName(QStringLiteral("label"));
    m_typePopUp->setObjectName(QStringLiteral("typeTag"));
    m_colorPopUp->setObjectName(QStringLiteral("colorTag"));
    m_preview->setObjectName(QStringLiteral("image"));
    // Items are added in tag order so that index and tag agree; typeTag() and colorTag() return
    // the index and would be wrong after sorting or inserting.
    for (int tag = 0; tag < ShapeCount; ++tag)
        m_typePopUp->addItem(RZLocalizedString(KWPDFAnnotationStamp::nameForStampType(stampTypeFromTypeTag(tag))), tag);
    for (int tag = 0; tag < ColorCount; ++tag)
        m_colorPopUp->addItem(RZLocalizedString(KWPDFAnnotationStamp::nameForStampColor(stampColorFromColorTag(tag))),
                              tag);
    m_preview->setMinimumHeight(52);
    m_preview->setAlignment(Qt::AlignCenter);

    auto *form = new QFormLayout;
    form->addRow(RZLocalizedString(QStringLiteral("Label:")), m_labelField);
    form->addRow(RZLocalizedString(QStringLiteral("Shape:")), m_typePopUp);
    form->addRow(RZLocalizedString(QStringLiteral("Color:")), m_colorPopUp);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *add = buttons->addButton(RZLocalizedString(QStringLiteral("Add")), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(RZLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    add->setObjectName(QStringLiteral("add"));
    cancel->setObjectName(QStringLiteral("cancel"));
    add->setDefault(true);
    // Both buttons end in doClose, so the fields are written back either way and the caller tells
    // add from cancel by the result.
    connect(add, &QPushButton::clicked, this, [this] { doClose(AddTag); });
    connect(cancel, &QPushButton::clicked, this, [this] { doClose(CancelTag); });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_preview);
    layout->addWidget(buttons);

    // Connected after the combo boxes are filled, because adding the first item already changes
    // the current index and would draw previews too early.
    connect(m_labelField, &QLineEdit::textChanged, this, &RZUserDefinedStampViewController::updateUserDefinedStampPreview);
    connect(m_typePopUp, &QComboBox::currentIndexChanged, this,
            &RZUserDefinedStampViewController::updateUserDefinedStampPreview);
    connect(m_colorPopUp, &QComboBox::currentIndexChanged, this,
            &RZUserDefinedStampViewController::updateUserDefinedStampPreview);
}

RZUserDefinedStampViewController::~RZUserDefinedStampViewController() = default;

int RZUserDefinedStampViewController::stampTypeFromTypeTag(int tag)
{
    // Tag 1 gives the second custom shape. A tag outside the range, such as the -1 of a combo box
    // without a selection, gives the arrow.
    return tag >= 0 && tag < ShapeCount ? FirstCustomType + tag : KWPDFAnnotationStamp::StampTypeArrow;
}

int RZUserDefinedStampViewController::typeTagFromStampType(int type)
{
    // The reverse of stampTypeFromTypeTag for the three custom shapes. Every other type, built-in
    // ones included, shows as tag 2, and closing the editor then writes the arrow type into the
    // stamp.
    return type >= FirstCustomType && type < FirstCustomType + ShapeCount ? type - FirstCustomType : FallbackTag;
}

int RZUserDefinedStampViewController::stampColorFromColorTag(int tag)
{
    // Colour tags equal the engine's colour numbers, so only the range is checked: 5 stays 5,
    // while 6 and -1 become 2.
    return tag >= 0 && tag < ColorCount ? tag : FallbackTag;
}

int RZUserDefinedStampViewController::colorTagFromStampColor(int color)
{
    return color >= 0 && color < ColorCount ? color : FallbackTag;
}

void RZUserDefinedStampViewController::setCustomStamp(const std::shared_ptr<KWPDFAnnotationStamp> &stamp)
{
    m_customStamp = stamp;
    // With a null stamp the fields and preview stay as they were, and doClose has nothing to write
    // to.
    if (!stamp)
        return;
    // Without the blockers each field set would redraw the preview from a mix of old and new
    // values. They silence only the three widgets, so the single update below still emits
    // imageChanged.
    const QSignalBlocker blockLabel(m_labelField), blockType(m_typePopUp), blockColor(m_colorPopUp);
    m_labelField->setText(stamp->contents());
    m_typePopUp->setCurrentIndex(typeTagFromStampType(stamp->stampType()));
    m_colorPopUp->setCurrentIndex(colorTagFromStampColor(stamp->stampColor()));
    updateUserDefinedStampPreview();
}

QString RZUserDefinedStampViewController::label() const { return m_labelField->text(); }
void RZUserDefinedStampViewController::setLabel(const QString &label) { m_labelField->setText(label); }
int RZUserDefinedStampViewController::typeTag() const { return m_typePopUp->currentIndex(); }
// A tag that differs from the current one redraws the preview through currentIndexChanged; setting
// the same tag again does nothing.
void RZUserDefinedStampViewController::setTypeTag(int tag) { m_typePopUp->setCurrentIndex(tag); }
int RZUserDefinedStampViewController::colorTag() const { return m_colorPopUp->currentIndex(); }
void RZUserDefinedStampViewController::setColorTag(int tag) { m_colorPopUp->setCurrentIndex(tag); }

void RZUserDefinedStampViewController::updateUserDefinedStampPreview()
{
    QImage image;
    if (!label().isEmpty()) {
        // Drawn from a stamp of its own, so the stamp edited changes only on closing.
        const auto stamp = KWPDFAnnotationStamp::annotationWithContents(label(), QRectF(),
                                                                        stampTypeFromTypeTag(typeTag()), QString(), nullptr);
        if (stamp) {
            stamp->setStampColor(stampColorFromColorTag(colorTag()));
            image = RZLibraryFiles::thumbnailImage(RZStampsManager::pictureOfStamp(*stamp, PreviewPixelsPerPoint), m_scale);
        }
    }
    // Stored before the signal, so a slot on imageChanged can read the new picture through
    // image().
    m_image = image;
    if (m_image.isNull()) {
        m_preview->clear();
    } else {
        QPixmap pixmap = QPixmap::fromImage(m_image);
        // Makes the label show the picture at its logical size: at scale 2 a pixmap 80 pixels wide
        // takes 40 units.
        pixmap.setDevicePixelRatio(m_scale);
        m_preview->setPixmap(pixmap);
    }
    emit imageChanged();
}

void RZUserDefinedStampViewController::doClose(int tag)
{
    hide();
    // The stamp is written before done(), so code reacting to the dialog's end already sees the
    // new values.
    if (m_customStamp) {
        m_customStamp->setContents(label());
        m_customStamp->setStampType(stampTypeFromTypeTag(typeTag()));
        m_customStamp->setStampColor(stampColorFromColorTag(colorTag()));
    }
    // The tags 1 and 0 equal QDialog's Accepted and Rejected, so done() also emits the matching
    // signal.
    done(tag);
}
