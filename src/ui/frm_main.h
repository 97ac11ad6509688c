#pragma once
// The program's one window in Qt: the two folder boxes with their labels and
// browse buttons, the conversion buttons and "Exit". It draws the window;
// what the window does is MainForm's.

#include <QMargins>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common_dialog.h"
#include "form_layout.h"
#include "main_form.h"

class QDialog;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orvenna {

class frmMain : public QWidget, private FormView {
  Q_OBJECT

 public:
  // Shows a message to the user and returns when the user has read it; tests
  // replace it. `text` is plain text: a heading and a line per kind of
  // failure or warning; `details` (may be empty) every entry, a line each.
  using MessageFn =
      std::function<void(QWidget* parent, const QString& text, const QString& details)>;

  // `settings` tells where "settings.ini" is read from and saved to (made
  // where missing). The window fills its boxes from it at once and is
  // placed with its frame centred on the screen; `dialog` serves both browse
  // buttons (a FileOpenDialog if null).
  // `env` serves every file operation of the window.
  explicit frmMain(SettingsPlaces settings, std::unique_ptr<CommonDialog> dialog = nullptr,
                   QWidget* parent = nullptr, Env& env = DefaultEnv());
  // One folder both to read and to save "settings.ini".
  explicit frmMain(const QString& settingsFolder, std::unique_ptr<CommonDialog> dialog = nullptr,
                   QWidget* parent = nullptr, Env& env = DefaultEnv())
      : frmMain(SettingsPlaces(settingsFolder.toStdString()), std::move(dialog), parent, env) {}
  ~frmMain() override;

  void setMessageFn(MessageFn fn) { showMessage_ = std::move(fn); }

  // A conversion is running (off the window's thread).
  bool converting() const { return form_.running(); }
  // The progress display of a long run, while it is shown.
  QDialog* progressDialog() const { return progress_; }
  // The session ends (a signal to end, a logout): a run stops, then the
  // window goes as first chosen, saving unless "Exit" was; also while a
  // message is up, where the program then ends at once.
  void endSession() { form_.EndSession(); }

  // Twips to the window's pixels: 15 twips a pixel at 96 dots per inch;
  // Qt scales those pixels to the screen's own factor.
  static constexpr int Px(int twips) { return twips / 15; }

 signals:
  // The window was closed through its unload step (the folders are saved).
  void closed();
  // "Exit": the program is to end at once, without the unload step.
  void exitRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  // The folder boxes' drops of local files and folders, and their first
  // key press, which gives them their completion.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();
  void fitCaptions();
  void centreFrame(const QMargins& frame);
  // Tells a screen reader that the window's busy state (a run) changed.
  void tellBusyChanged();
  void placeProgress();
  QWidget* control(Control id) const { return controls_[static_cast<size_t>(id)]; }
  QLabel* label(Control id) const;
  QPushButton* button(Control id) const;
  QLineEdit* box(FolderBox which) const;
  // Gives `box` its completion of folder names, made on first use so that
  // no folder is read while the window starts.
  void completeFolders(QLineEdit& box);

  // What the form asks of the window.
  std::string FolderText(FolderBox which) const override;
  void SetFolderText(FolderBox which, const std::string& text) override;
  std::optional<std::string> ShowOpen(const FolderPicker& picker,
                                      const std::string& initialFolder) override;
  void ShowMessage(const FormMessage& message) override;
  void CloseWindow() override;
  void EndProgram() override;
  void RunStarted() override;
  void ShowProgress(const std::string& text, size_t done, size_t units) override;
  void RunEnded() override;
  void TickSoon() override;

  std::unique_ptr<CommonDialog> dialog_;
  MessageFn showMessage_;
  MainForm form_;
  QMargins expectedFrame_;                             // the frame the window was centred with
  bool frameSettled_ = false;                          // the real frame has been seen since showing
  std::array<QWidget*, kControls.size()> controls_{};  // by Control, owned as children
  QFileSystemModel* folderModel_ = nullptr;            // folders for completion, made on first use
  QTimer* runTimer_ = nullptr;                         // ticks the form during a run
  QDialog* progress_ = nullptr;                        // the progress display, while shown
  QLabel* progressText_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
};

}  // namespace orvenna
