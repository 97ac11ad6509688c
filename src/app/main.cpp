// orvenna: the desktop program. Shows the main window; the program ends when
// the window is closed or "Exit" is pressed.

#include <QApplication>

#include "frm_main.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  orvenna::frmMain window(QCoreApplication::applicationDirPath());
  // The window is a tool window, which Qt does not count as a last window.
  // exit() leaves at once; quit() would first close the window, which saves.
  const auto leave = [] { QCoreApplication::exit(0); };
  QObject::connect(&window, &orvenna::frmMain::closed, &app, leave, Qt::QueuedConnection);
  QObject::connect(&window, &orvenna::frmMain::exitRequested, &app, leave);
  window.show();
  return app.exec();
}
