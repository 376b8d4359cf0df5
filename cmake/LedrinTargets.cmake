# Shared settings of every target of the project.

function(ledrin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Qt headers almost every translation unit includes; precompiled once and
# reused by the libraries and test programs that link the application code.
set(LEDRIN_PCH_HEADERS
  <QtCore/QString>
  <QtCore/QStringList>
  <QtCore/QByteArray>
  <QtCore/QVariant>
  <QtCore/QVariantMap>
  <QtCore/QObject>
  <QtCore/QPointer>
  <QtCore/QRectF>
  <QtCore/QDebug>
  <QtGui/QColor>
  <QtGui/QImage>
  <QtGui/QPainter>
  <QtWidgets/QWidget>
  <memory>
  <functional>
  <vector>
  <string>
)
