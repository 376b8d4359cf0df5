#pragma once

#include "model/RZPDFPage.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class RZPDFDocDisplay;
class RZPDFDocument;
namespace platform {
class UserDefaults;
}

// The Forms pane of the properties panel: the properties of the one form
// field selected in a document view (name, default or export value, tool
// tip, character limit, flags, mark style, choice items, a submit button's
// label and target). Every change goes to the field as one undoable edit
// of its document; a document that forbids changing its fields shows the
// pane read-only.
class RZFormFieldPane : public QWidget {
    Q_OBJECT
public:
    explicit RZFormFieldPane(QWidget *parent = nullptr);
    ~RZFormFieldPane() override;

    // Shows the field when `selection` is exactly one text, button, choice
    // or signature field of `view`; the empty state otherwise.
    void reflectSelection(RZPDFDocDisplay *view, const RZPDFImprintList &selection);
    // Fills the controls again from the field shown.
    void reflect();
    RZPDFImprintPtr field() const { return m_field.lock(); }
    RZPDFDocDisplay *docDisplay() const;

    // Whether `name` may not be given to the field shown: another field of
    // the document, of a different kind, has it.
    bool isNameRepeatedForSelectedWidget(const QString &name) const;
    // The field being typed in sends what it holds.
    void commitEditing();

    // Where the mark styles chosen for new buttons go (the application's
    // defaults unless set).
    void setUserDefaults(platform::UserDefaults *defaults) { m_defaults = defaults; }

    QLineEdit *nameField() const { return m_nameField; }
    QList<QToolButton *> styleButtons() const { return m_styleButtons; }

private:
    enum class Kind { None, Text, Button, Choice, Signature };
    Kind kindShown() const;
    RZPDFDocument *document() const;
    bool editable() const;
    void showEmpty();
    void refusedName();
    void changedName();
    void changed(int property, const QVariant &value);
    void changedCharacterLimit();
    void changedHasCharacterLimit(bool on);
    void changedOptions();
    void addOption();
    void removeOption();
    void styleButtonPressed(int tag);
    void buttonAdvancedClicked();
    void fillOptions();
    void watchUndo();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<RZPDFDocDisplay> m_view;
    platform::UserDefaults *m_defaults = nullptr;
    std::weak_ptr<RZPDFImprint> m_field;
    QLabel *m_nameText = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLabel *m_defaultText = nullptr;
    QLineEdit *m_defaultField = nullptr;
    QLabel *m_tooltipText = nullptr;
    QLineEdit *m_tooltipField = nullptr;
    QCheckBox *m_hasCharacterLimit = nullptr;
    QLineEdit *m_characterLimitField = nullptr;
    QCheckBox *m_requiredButton = nullptr;
    QCheckBox *m_sizeToFitButton = nullptr;
    QCheckBox *m_multiLineButton = nullptr;
    QCheckBox *m_scrollTextButton = nullptr;
    QCheckBox *m_checkByDefaultButton = nullptr;
    QWidget *m_choices = nullptr;
    QTableWidget *m_choicesTable = nullptr;
    QPushButton *m_choicesAdd = nullptr;
    QPushButton *m_choicesRemove = nullptr;
    QWidget *m_submit = nullptr;
    QLineEdit *m_buttonLabelField = nullptr;
    QPushButton *m_buttonAdvanced = nullptr;
    QWidget *m_styles = nullptr;
    QList<QToolButton *> m_styleButtons;
    QList<QWidget *> m_editors;
    QList<QMetaObject::Connection> m_undoConnections;
    bool m_filling = false;
    bool m_alertShown = false;
};
