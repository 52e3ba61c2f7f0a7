/*
 * Supplies the program's artwork from compiled-in resources: the window icon at two sizes, the
 * chart cursor, and toolbar images looked up by number in a table ended by a negative entry. An
 * entry with a theme name prefers the desktop theme's image and falls back to the bundled file.
 */
#include "shell/icons.h"

#include <QPixmap>

// Outside any namespace, as the resource initialiser requires.
static void InitQurveResources() { Q_INIT_RESOURCE(qurve); }

namespace qurve {

namespace {

struct ImageSource {
  int image;
  const char* themeName;  // null: always our own
  const char* resource;
};

// Ended by image -1.
const ImageSource kImageSources[] = {
    {0, nullptr, ":/icons/animate.png"},
    {1, nullptr, ":/icons/bridge.png"},
    {2, nullptr, ":/icons/sine3d.png"},
    {3, nullptr, ":/icons/atan.png"},
    {4, nullptr, ":/icons/help.png"},
    {11, "document-new", ":/icons/new.png"},
    {12, "document-open", ":/icons/open.png"},
    {13, "document-save", ":/icons/save.png"},
    {15, "document-properties", ":/icons/properties.png"},
    {-1, nullptr, nullptr},
};

}  // namespace

void InitShellResources() { InitQurveResources(); }

QIcon ProgramIcon() {
  // The same picture the desktop entry shows.
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/qurve-app-48.png"), QSize(48, 48));
  icon.addFile(QStringLiteral(":/icons/qurve-app-256.png"), QSize(256, 256));
  return icon;
}

// The hot spot (14, 14) is the pixel of the image that marks where a click lands.
QCursor ChartCursor() { return QCursor(QPixmap(QStringLiteral(":/cursors/turn.png")), 14, 14); }

QIcon ToolbarImage(int image) {
  for (const ImageSource* source = kImageSources; source->image >= 0; ++source) {
    if (source->image != image) continue;
    QIcon own(QString::fromLatin1(source->resource));
    if (!source->themeName) return own;
    return QIcon::fromTheme(QString::fromLatin1(source->themeName), own);
  }
  // An unknown number, including any negative one, gives an empty QIcon.
  return {};
}

}  // namespace qurve
