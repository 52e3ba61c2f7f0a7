// Stand-in until the property sheet lands: says which program this is.
#include "shell/properties.h"

#include "shell/dialogs.h"
#include "shell/main_window.h"

namespace qurve {

void RunProperties(MainWindow* window) {
  ShowMessage(window, QMessageBox::Information, QStringLiteral("Surface Plot"),
              QStringLiteral("Surface Plot Version 4.0"));
}

}  // namespace qurve
