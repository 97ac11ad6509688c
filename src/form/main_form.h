#pragma once
// What the window does, without a toolkit: the folders it loads and saves,
// what each button does, and what it tells the user. A face (Qt, Win32)
// creates the controls from form_layout.h, forwards each event to MainForm
// and shows what MainForm asks of it through FormView.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "env.h"
#include "folder_picker.h"
#include "folder_settings.h"
#include "form_message.h"
#include "report.h"
#include "settings_location.h"

namespace orvenna {

enum class FolderBox { kDoc, kSrc };

// What the form asks of the face that shows it. Texts are UTF-8.
class FormView {
 public:
  virtual ~FormView() = default;

  virtual std::string FolderText(FolderBox box) const = 0;
  virtual void SetFolderText(FolderBox box, const std::string& text) = 0;

  // Shows the modal file-open dialog for `picker`, opening in
  // `initialFolder` (empty: the dialog's own choice). Returns the chosen
  // file's full path, or nothing when the user cancelled.
  virtual std::optional<std::string> ShowOpen(const FolderPicker& picker,
                                              const std::string& initialFolder) = 0;

  // Shows `message` and returns when the user has read it.
  virtual void ShowMessage(const FormMessage& message) = 0;

  // Closes the window through its unload step: the face calls
  // MainForm::Unload, then the window goes and the program ends.
  virtual void CloseWindow() = 0;

  // Ends the program at once, without the unload step.
  virtual void EndProgram() = 0;

  // A conversion runs off the window's thread. From RunStarted to RunEnded
  // the window shows the busy cursor, repaints, and takes no input but the
  // ways out (MainForm::Cancel, Exit, closing); the face calls
  // MainForm::Tick about ten times a second meanwhile.
  virtual void RunStarted() = 0;
  // Shows the progress display, or brings it up to date: `text` says how far
  // the run is (`done` of `units`, 0 of 0 while the units are being found);
  // its "Cancel" button has the focus and Escape presses it.
  virtual void ShowProgress(const std::string& text, size_t done, size_t units) = 0;
  // The run is over: the progress display (if shown) goes, input comes back.
  virtual void RunEnded() = 0;
  // Called on the run's own thread the moment the run is over, so that the
  // window finishes it at once rather than at its next tick: the face has
  // its window's thread call MainForm::Tick soon (it posts itself an event).
  // Must be safe to call from any thread.
  virtual void TickSoon() = 0;
};

class MainForm {
 public:
  ~MainForm();
  // The boxes are filled from "settings.ini" in `settings.read`, and the
  // folders saved to the one in `settings.save`. `env` serves every file
  // operation.
  MainForm(FormView& view, SettingsPlaces settings, Env& env = DefaultEnv());

  // The window is loaded: fills the folder boxes from the settings file.
  void Load();
  // "Convert from HTM to SRC": converts every unit; closes the window after
  // a run without failure (warnings shown first); otherwise shows what
  // failed and the window stays open.
  void ConvertToSrc();
  // "Convert from SRC to HTM" (hidden): converts back; closes the window
  // after a complete run, shows the failure otherwise.
  void ConvertToHtm();
  // "Exit": ends the program without saving the folders; during a run,
  // once the run is cancelled.
  void Exit();
  // "Cancel" of the progress display: the run stops, dropping the unit
  // being converted (every SRC file is complete or untouched), and says how
  // many SRC files it put in place.
  void Cancel();
  // The window is asked to close (the window manager): true when it may
  // close now, through Unload; during a run, false, and the run is
  // cancelled and the window closed through CloseWindow once it ended.
  // False once the window has gone.
  bool QueryClose();
  // The session ends (signing out, a signal to end): a run stops where it
  // is, then the window goes as if closed, saving the folders, unless
  // "Exit" was pressed during the run. Where the window has gone already (a
  // message of its unload step is up), the program ends at once.
  void EndSession();
  // Called by the face during a run: shows progress once the run took long
  // enough, and finishes the run on the window's thread when it is over.
  void Tick();
  // Cancels a run and waits for its end, telling nothing (the session ends).
  void StopRun();
  bool running() const { return run_ != nullptr; }
  // How long a run goes before the progress display comes up.
  void setProgressDelay(std::chrono::milliseconds delay) { progressDelay_ = delay; }
  // A browse button: the file-open dialog for the box's marker file; a
  // confirmed file sets the box to its folder, a cancelled dialog keeps it.
  void Browse(FolderBox box);
  // Items dropped on a box (from a file manager): the box takes the folder
  // that the first gives (FolderFromDroppedItem); the rest are ignored, and
  // so is a drop during a run.
  void Drop(FolderBox box, std::span<const std::string> items);
  // The window is closing, whichever way: saves the folders, and shows a
  // message where that fails.
  //
  // The window goes once: the first way out (Exit, closing, the session's
  // end) decides whether the folders are saved, and after it Unload, Exit
  // and closing do nothing, also when a message shown meanwhile returns.
  void Unload();

  const SettingsPlaces& settings() const { return settings_; }

 private:
  struct ActiveRun;
  enum class After { kNothing, kExit, kClose };

  // The folders the boxes name (FolderFromBoxText); a box whose text was
  // quoted then shows the folder without the quotes.
  Folders folders();
  std::string FolderText(FolderBox box) const;
  void Close();
  void End();
  void Tell(std::string_view heading, const Report& report, const Folders& shown);
  bool FoldersTyped(const Folders& current);
  void Finish(const Report& report, const Folders& shown);

  FormView& view_;
  SettingsPlaces settings_;
  Env& env_;
  std::chrono::milliseconds progressDelay_{500};
  std::unique_ptr<ActiveRun> run_;
  bool gone_ = false;  // closed through Unload, or ended
  // What the settings file held, and the boxes' texts as the face gave them
  // back after they were filled from it: a box whose text is still that
  // stands for the loaded text, whose bytes the face may not show as they
  // are (bytes that are not UTF-8), and is saved as the file held it.
  LoadedFolders loaded_;
  Folders shown_;
};

// The picker of each browse button.
FolderPicker PickerFor(FolderBox box);

// The folder that a box's text names: where the whole text, spaces around it
// aside, is one path in double quotes (as a path copied from a file manager
// is), that path without them; any other text as it is.
std::string FolderFromBoxText(std::string_view text);

}  // namespace orvenna
