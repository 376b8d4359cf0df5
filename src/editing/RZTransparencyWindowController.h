#pragma once

#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>

class RZTransparencyViewController;

// The make-transparent sheet: the user picks a colour in an image and sets a
// tolerance; confirming hands back the image with that colour made
// transparent.
class RZTransparencyWindowController : public QDialog {
    Q_OBJECT
public:
    // Receives the edited image when the user confirmed, nothing when they
    // cancelled. When nothing was picked, the image handed in comes back as it
    // was (the same QImage, cacheKey() equal).
    using Completion = std::function<void(std::optional<QImage>)>;

    explicit RZTransparencyWindowController(QWidget *parent = nullptr);

    RZTransparencyViewController *contentViewController() const { return m_contentViewController; }
    void setImageRep(const QImage &image);

    // Shows the sheet on `window` through platform::Sheet, which owns and
    // deletes the dialog once it ended; `completion` runs first.
    void beginSheet(QWidget *window, Completion completion);

private:
    RZTransparencyViewController *m_contentViewController = nullptr;
};
