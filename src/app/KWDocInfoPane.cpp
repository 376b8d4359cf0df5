/*
 * Shows one document's information as a form and passes edits of its text back to the model. The
 * constructor builds the rows once; afterwards setModel and documentLoaded only refill them, and
 * refreshPageFields redoes just the two page rows. Edits go the other way: a finished field
 * reaches textFieldDidChange, which compares the texts with the model before handing them over.
 * All of it accepts a null model, which leaves the rows blank and the text fields disabled.
 */
#include "app/KWDocInfoPane.h"

#include "model/KWDocInfoPaneModel.h"
#include "foundation/RZLocalizedString.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>

namespace {

QString dateText(const QDateTime &date)
{
    return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString(QLatin1String(""));
}

// Creator and producer are never edited: they read like labels (no frame,
// the window's background) so nobody types into a field that ignores it,
// while their text can still be selected and copied.
void showAsReadOnly(QLineEdit *field)
{
    field->setReadOnly(true);
    field->setFrame(false);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field->setPalette(palette);
    // Tab skips the field, but a click still gives it the focus needed to select and copy.
    field->setFocusPolicy(Qt::ClickFocus);
}

} // namespace

KWDocInfoPane::KWDocInfoPane(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(RZLocalizedString(QStringLiteral("Document Info")));
    auto *form = new QFormLayout(this);
    // The order is shared by index with the texts in documentLoaded, the entries in
    // textFieldDidChange and the accessors in the header. Indexes 0 to 3 are the editable fields,
    // 4 and 5 the read-only ones, so a new row must be added in all these places.
    const char *labels[6] = {"DocInfoTitle", "DocInfoAuthor", "DocInfoSubject", "DocInfoKeywords", "DocInfoApplication",
                             "DocInfoProducer"};
    for (int i = 0; i < 6; ++i) {
        m_fields[i] = new QLineEdit;
        form->addRow(RZLocalizedString(QString::fromLatin1(labels[i])), m_fields[i]);
        if (i < 4)
            connect(m_fields[i], &QLineEdit::editingFinished, this, &KWDocInfoPane::textFieldDidChange);
        else
            showAsReadOnly(m_fields[i]);
    }
    const auto addLabel = [form](const char *key) {
        auto *label = new QLabel;
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(RZLocalizedString(QString::fromLatin1(key)), label);
        return label;
    };
    m_created = addLabel("DocInfoCreated");
    m_modified = addLabel("DocInfoModified");
    m_fileSize = addLabel("DocInfoFileSize");
    m_pageCount = addLabel("DocInfoPageCount");
    m_pageSize = addLabel("DocInfoPageSize");
    documentLoaded();
}

KWDocInfoPane::~KWDocInfoPane() = default;

void KWDocInfoPane::setModel(KWDocInfoPaneModel *model)
{
    m_model = model;
    documentLoaded();
}

void KWDocInfoPane::documentLoaded()
{
    const KWDocInfoPaneModel *m = m_model;
    const QString texts[6] = {m ? m->title() : QString(),       m ? m->author() : QString(),
                              m ? m->subject() : QString(),     m ? m->keywords() : QString(),
                              m ? m->application() : QString(), m ? m->producer() : QString()};
    for (int i = 0; i < 6; ++i) {
        // setText does not emit editingFinished, so filling the pane never comes back as an edit.
        m_fields[i]->setText(texts[i]);
        // setText leaves the cursor at the end, which would scroll a long text to its tail; this
        // shows its beginning.
        m_fields[i]->setCursorPosition(0);
    }
    m_created->setText(m ? dateText(m->createdDate()) : QString());
    m_modified->setText(m ? dateText(m->modifiedDate()) : QString());
    m_fileSize->setText(m ? m->fileSize() : QString());
    refreshPageFields();
    const bool editable = m && m->canModify();
    for (int i = 0; i < 4; ++i)
        m_fields[i]->setEnabled(editable);
}

void KWDocInfoPane::refreshPageFields()
{
    m_pageCount->setText(m_model ? QString::number(m_model->pageCount()) : QString());
    m_pageSize->setText(m_model ? m_model->pageSize() : QString());
}

void KWDocInfoPane::textFieldDidChange()
{
    // Losing the focus also ends editing, so this can run with no model or with a document that
    // may not be changed.
    if (!m_model || !m_model->canModify())
        return;
    // Application and producer go along as shown, because the model takes all six at once; they
    // play no part in the comparison below.
    const KWDocInfoPaneModel::Entries entries{m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text(),
                                              m_fields[3]->text(), m_fields[4]->text(), m_fields[5]->text()};
    // Leaving a field unchanged is not an edit of the document.
    if (entries.title == m_model->title() && entries.author == m_model->author()
        && entries.subject == m_model->subject() && entries.keywords == m_model->keywords())
        return;
    m_model->setEntries(entries);
}
