#pragma once

#include "app/KWPreferencesViewController.h"

#include <QFont>
#include <QPointer>

class QFontDialog;
class QLabel;
class KWColorWell;

// The Editing preference pane: the default font of new text and the font
// and colour of page numbers, each shown in an example, the three custom
// highlight colours, and the editing settings.
class KWPreferencesEditingViewController : public KWPreferencesViewController {
    Q_OBJECT
public:
    explicit KWPreferencesEditingViewController(KWPreferencesManager *preferences, QWidget *parent = nullptr);
    ~KWPreferencesEditingViewController() override;

    // Highlight colours are always this opaque.
    static constexpr float HighlightAlpha = 0.4f;

    // Opens the font dialog on the default font, or on the page-number font.
    void selectFont();
    void selectPageNumberingFont();
    // The font dialog's choice for the font being edited.
    void changeFont(const QFont &font);
    // Stores the well's colour, made HighlightAlpha opaque first.
    void changeCustomHighlightColor(KWColorWell *well);
    void updateFontExample();

    QLabel *fontExample() const { return m_fontExample; }
    QLabel *pageNumberingFontExample() const { return m_pageNumberingFontExample; }
    KWColorWell *highlightColorExample(int index) const;
    QFontDialog *fontPanel() const;

    // The point size at which `text` in `font`, with 6 points of margin on
    // each side, fits `width` x `height`: one point smaller at a time, and
    // never below 1 point, so a field too small for any size still ends.
    static qreal fittedExampleSize(const QFont &font, const QString &text, qreal width, qreal height);
    // "Family 12.00": the example names the chosen size, whatever it is shown at.
    static QString exampleText(const QFont &font);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    enum class FontTarget { Default, PageNumbering };
    void openFontPanel(FontTarget target);
    void showExample(QLabel *example, const QFont &font);

    QLabel *m_fontExample = nullptr;
    QLabel *m_pageNumberingFontExample = nullptr;
    KWColorWell *m_highlightWells[3] = {};
    KWColorWell *m_pageNumberingColorWell = nullptr;
    QPointer<QFontDialog> m_fontPanel;
    FontTarget m_fontTarget = FontTarget::Default;
    int m_initialFontExampleHeight = 0;
};
