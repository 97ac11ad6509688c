// orvenna: the desktop program. Shows the main window; the program ends when
// the window is closed or "Exit" is pressed.

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "frm_main.h"
#include "names.h"
#include "program.h"
#include "settings_location.h"

namespace {

// What Qt says while the application starts, held back: when no window
// system can be reached, Qt's own words (a missing plugin, reinstalling) send
// the user the wrong way, and it ends with an abort.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
std::vector<HeldMessage>* held = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fputs(
        "orvenna: the window needs a display, and none could be opened "
        "(orvenna-convert converts without one)\n",
        stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  held->push_back({type, context.category ? context.category : "", text});
}

// Passes the held messages on as Qt would have shown them.
void ReleaseMessages() {
  qInstallMessageHandler(nullptr);
  for (const HeldMessage& message : *held) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
    qt_message_output(message.type, context, message.text);
  }
  held->clear();
}

// Where settings.ini is read and saved; needs the application object.
orvenna::SettingsPlaces SettingsHere() {
  return orvenna::ChooseSettingsPlaces(
      QCoreApplication::applicationDirPath().toStdString(),
      QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString());
}

// Answers --help or --version on standard output, without a display.
int Answer(orvenna::CommandLineAsk ask, int argc, char** argv) {
  const QCoreApplication core(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orvenna"));
  const std::string text =
      ask == orvenna::CommandLineAsk::kVersion
          ? orvenna::VersionText()
          : orvenna::HelpText(orvenna::JoinPath(SettingsHere().save, "settings.ini"));
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!orvenna::OpenStandardStreams()) return 1;
  if (const orvenna::CommandLineAsk ask =
          orvenna::ReadCommandLine(orvenna::ProgramArguments(argc, argv));
      ask != orvenna::CommandLineAsk::kWindow) {
    return Answer(ask, argc, argv);
  }
  std::vector<HeldMessage> startMessages;
  held = &startMessages;
  qInstallMessageHandler(HoldMessage);
  QApplication app(argc, argv);
  ReleaseMessages();

  QCoreApplication::setApplicationName(QStringLiteral("orvenna"));
  // Ties the window to the installed orvenna.desktop, so that a Wayland
  // desktop shows its icon and name (X11 matches WM_CLASS "orvenna").
  QGuiApplication::setDesktopFileName(QStringLiteral("orvenna"));
  orvenna::frmMain window(SettingsHere());
  // The window is a tool window, which Qt does not count as a last window.
  // exit() leaves at once; quit() would first close the window, which saves.
  const auto leave = [] { QCoreApplication::exit(0); };
  QObject::connect(&window, &orvenna::frmMain::closed, &app, leave, Qt::QueuedConnection);
  QObject::connect(&window, &orvenna::frmMain::exitRequested, &app, leave);
  // An interruption or termination (a logout, Ctrl-C in the terminal) ends
  // the session: a run is cancelled first, then the window closes and the
  // folders are saved, as the user would close it. The timer also fires
  // while a message runs its own event loop, and exit() ends that loop
  // too. A second signal ends the program at once.
  const std::atomic<int>& interrupted = orvenna::WatchInterrupts();
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &window, [&] {
    if (interrupted.load() == 0) return;
    watch.stop();
    window.endSession();
  });
  watch.start(100);
  window.show();
  // Some window managers give no focus of their own to a window that is not
  // in the task bar; the window is the program's only one, so ask for it.
  window.activateWindow();
  return app.exec();
}
