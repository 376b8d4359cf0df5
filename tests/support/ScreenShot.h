#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace ledrintest {

// What `window` shows on the screen, once pending drawing has settled.
QImage grabScreen(QWidget *window);
// Saves a screenshot for a person to look at: in LEDRIN_SCREENSHOT_DIR when
// set, else in a private test folder.
void keepScreenShot(const QImage &shot, const QString &name);

} // namespace ledrintest
