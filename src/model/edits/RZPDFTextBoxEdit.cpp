/*
 * Takes a text object's state at construction and hands it to the undo registration on commit; the
 * change itself happens between the two, outside this object. The text object is held weakly, so
 * once it is gone changed() returns false and commit() does nothing.
 */
#include "model/edits/RZPDFTextBoxEdit.h"

#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "text/RZAttributedString.h"
#include "text/RZTextStorage.h"

#include <QTextDocument>

RZPDFTextBoxEdit::RZPDFTextBoxEdit(RZPDFDocument &document, const std::shared_ptr<RZPDFTextImprint> &box,
                                   const QString &actionKey)
    : m_document(&document), m_box(box), m_actionKey(actionKey)
{
    if (box)
        m_start = RZPDFImprintAttributes::textStateOf(*box);
}

bool RZPDFTextBoxEdit::changed() const
{
    const auto box = m_box.lock();
    if (!box || !m_start.text || !box->textStorage())
        return false;
    const QTextDocument &now = *box->textStorage();
    return rztextstorage::getTextData(*m_start.text) != rztextstorage::getTextData(now)
        || rzattributedstring::alphaString(*m_start.text) != rzattributedstring::alphaString(now)
        || m_start.background != box->textBackgroundColor() || m_start.wrap != box->wrap();
}

void RZPDFTextBoxEdit::commit()
{
    // changed() is not consulted here; a caller that wants to skip an untouched object asks it
    // first.
    if (const auto box = m_box.lock(); box && m_document)
        RZPDFImprintAttributes::registerTextUndo(*m_document, box, m_start, m_actionKey);
}

void RZPDFTextBoxEdit::change(RZPDFDocument &document, const std::shared_ptr<RZPDFTextImprint> &box,
                              const QString &actionKey, const std::function<void(RZPDFTextImprint &)> &change)
{
    if (!box)
        return;
    // Built before the change runs, since the constructor takes the start state that undo brings
    // back.
    RZPDFTextBoxEdit edit(document, box, actionKey);
    change(*box);
    edit.commit();
}
