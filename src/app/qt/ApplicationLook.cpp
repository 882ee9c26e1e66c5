#include "app/qt/ApplicationLook.h"

#include "integration/Constants.h"

#include <QApplication>
#include <QFontDatabase>
#include <QString>

namespace kestrio {
namespace {

const QString TahomaFamily = QStringLiteral("Tahoma");

} // namespace

void SetUpApplicationLook()
{
    QApplication::setApplicationName(
        QString::fromUtf8(ApplicationTitle.data(), static_cast<qsizetype>(ApplicationTitle.size())));
    // The fixed layout was measured with this style; a desktop's own style may pad controls more.
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (QFontDatabase::hasFamily(TahomaFamily))
        return;
    // Debian's fonts-wine; a missing file leaves Qt's nearest sans-serif face in its place.
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QString::fromUtf8(file));
}

QFont TahomaFont(int pixelSize, bool bold)
{
    QFont font(TahomaFamily);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace kestrio
