#pragma once
// The Appointment Manager's own pictures, drawn rather than shipped.

#include <QIcon>
#include <QPixmap>

namespace ManagerArt {
// A pale sky with soft panels behind the groups of controls, for a window of size.
QPixmap backgroundPicture(const QSize &size);
// A disc of colour with a white tick (save) or a white cross (close).
QIcon discIcon(const QColor &colour, bool tick);
} // namespace ManagerArt
