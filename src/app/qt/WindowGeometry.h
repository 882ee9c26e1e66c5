#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace kestrio {

// A window of one fixed client size in logical pixels, centred on the screen it opens on.
inline void FixAndCentre(QWidget& window, int width, int height)
{
    window.setFixedSize(width, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(), screen->availableGeometry()).topLeft());
}

} // namespace kestrio
