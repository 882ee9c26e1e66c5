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
    // Debian's fonts-wine, face by face: a system with only the regular face would otherwise
    // draw the bold headings by smearing it. A missing file leaves Qt's nearest face in its place.
    if (!QFontDatabase::hasFamily(TahomaFamily))
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
    if (!QFontDatabase::styles(TahomaFamily).contains(QStringLiteral("Bold")))
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf"));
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
