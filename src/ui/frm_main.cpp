#include "frm_main.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "accessibility.h"
#include "common_dialog.h"
#include "form_layout.h"
#include "pictures.h"
#include "window_manager.h"

// The window's pictures live in a static library, whose resources must be
// registered by hand.
static void InitResources() {
  Q_INIT_RESOURCE(resources);
}

namespace orvenna {
namespace {

QString FromBytes(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A message box whose text is short (a line per kind of failure or warning)
// and whose details, shown on request, scroll in a box of their own, so that
// it stays as high as a few lines whatever the run said. The details copy as
// they are: plain text, full paths, a line each.
void ShowWarning(QWidget* parent, const QString& text, const QString& details) {
  QMessageBox box(QMessageBox::Warning, parent ? parent->windowTitle() : QString(), text,
                  QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  if (!details.isEmpty()) box.setDetailedText(details);
  box.exec();
}

// Whether `text` fits `room` in `font`, the access key's "&" aside.
bool Fits(const QFont& font, const QString& text, QSize room) {
  const QSize need = QFontMetrics(font).size(Qt::TextShowMnemonic, text);
  return need.width() <= room.width() && need.height() <= room.height();
}

// One step smaller; false when the font is as small as it may get.
bool Shrink(QFont& font) {
  constexpr qreal kSmallestPoints = 6;
  constexpr int kSmallestPixels = 8;
  if (font.pointSizeF() > 0) {
    if (font.pointSizeF() - 0.5 < kSmallestPoints) return false;
    font.setPointSizeF(font.pointSizeF() - 0.5);
    return true;
  }
  if (font.pixelSize() <= kSmallestPixels) return false;
  font.setPixelSize(font.pixelSize() - 1);
  return true;
}

// Gives `widget` the font it inherits, or a smaller one where `text` does not
// fit `room` in that.
void FitFont(QWidget& widget, const QString& text, QSize room) {
  widget.setFont(QFont());  // inherit again, in case the inherited font has changed
  QFont font = widget.font();
  while (!Fits(font, text, room) && Shrink(font)) {
  }
  if (font != widget.font()) widget.setFont(font);
}

// The room a button's style leaves for its caption, less a margin each side
// and a pixel above and below for the bevel inside the frame.
QSize CaptionRoom(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  if (button.autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  const QStyle* style = button.style();
  const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
  return {contents.width() - margin, contents.height() - 2};
}

// The height a text box's style leaves for its text: inside the frame, less
// the pixel above and below that QLineEdit keeps clear.
int TextRoom(const QLineEdit& edit) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
  return edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).height() - 2;
}

// The local files and folders that a drag carries, in its order; empty for
// anything else (text, a web address), which the box handles as it would.
std::vector<std::string> LocalItems(const QMimeData* mime) {
  std::vector<std::string> items;
  if (!mime || !mime->hasUrls()) return items;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) return {};
    items.push_back(url.toLocalFile().toStdString());
  }
  return items;
}

}  // namespace

frmMain::frmMain(SettingsPlaces settings, std::unique_ptr<CommonDialog> dialog, QWidget* parent,
                 Env& env)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      dialog_(dialog ? std::move(dialog) : std::make_unique<FileOpenDialog>(this)),
      showMessage_(ShowWarning),
      form_(*this, std::move(settings), env) {
  InitResources();
  InstallAccessibility();
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(FromBytes(texts::kCaption));
  setWindowIcon(ProgramIcon());
  setFixedSize(Px(kClientWidthTwips), Px(kClientHeightTwips));
  createControls();
  fitCaptions();
  form_.Load();

  winId();  // the native window, which the hints and the frame belong to
  AskForFixedDialog(*this);
  expectedFrame_ = ExpectedFrameMargins(*this);
  centreFrame(expectedFrame_);
}

frmMain::~frmMain() = default;

void frmMain::createControls() {
  const QIcon binoculars = BinocularsIcon(palette());
  std::vector<QWidget*> focusOrder;
  for (const ControlSpec& row : kControls) {
    QWidget* w = nullptr;
    switch (row.kind) {
      case ControlKind::kTextBox:
        w = new QLineEdit(this);
        break;
      case ControlKind::kLabel:
        w = new QLabel(FromBytes(row.caption), this);
        break;
      case ControlKind::kButton:
      case ControlKind::kPictureButton: {
        auto* pushButton = new QPushButton(FromBytes(row.caption), this);
        // Enter and keypad Enter press a button that has the focus, as Space does.
        pushButton->setAutoDefault(true);
        if (row.kind == ControlKind::kPictureButton) {
          pushButton->setIcon(binoculars);
          pushButton->setIconSize(QSize(16, 16));
        }
        w = pushButton;
        break;
      }
    }
    w->setObjectName(FromBytes(row.name));
    w->setGeometry(Px(row.left), Px(row.top), Px(row.width), Px(row.height));
    if (!row.toolTip.empty()) w->setToolTip(FromBytes(row.toolTip));
    if (!row.accessibleName.empty()) w->setAccessibleName(FromBytes(row.accessibleName));
    if (!ShownAndEnabled(row.id)) {
      w->setVisible(false);
      w->setEnabled(false);
    }
    if (row.kind != ControlKind::kLabel) focusOrder.push_back(w);
    controls_[static_cast<size_t>(row.id)] = w;
  }
  for (const FolderBox which : {FolderBox::kDoc, FolderBox::kSrc}) {
    box(which)->installEventFilter(this);
  }
  // A folder label's access key moves the focus to the box below it.
  label(Control::lblDocFolder)->setBuddy(box(FolderBox::kDoc));
  label(Control::lblSrcFolder)->setBuddy(box(FolderBox::kSrc));

  // Focus order as in the table; labels take no focus.
  for (size_t i = 0; i + 1 < focusOrder.size(); ++i) {
    setTabOrder(focusOrder[i], focusOrder[i + 1]);
  }
  box(FolderBox::kDoc)->setFocus();

  connect(button(Control::cmdToSrc), &QPushButton::clicked, this, [this] { form_.ConvertToSrc(); });
  connect(button(Control::cmdToHtm), &QPushButton::clicked, this, [this] { form_.ConvertToHtm(); });
  connect(button(Control::cmdExit), &QPushButton::clicked, this, [this] { form_.Exit(); });
  connect(button(Control::cmdBrowseDocFolder), &QPushButton::clicked, this,
          [this] { form_.Browse(FolderBox::kDoc); });
  connect(button(Control::cmdBrowseSrcFolder), &QPushButton::clicked, this,
          [this] { form_.Browse(FolderBox::kSrc); });
}

// Every control keeps its place and size; a caption that does not fit in the
// inherited font gets a smaller one. The folder labels size themselves to
// their caption, as far as the text box below them and its right edge allow.
void frmMain::fitCaptions() {
  if (!control(Control::cmdExit)) return;  // not built yet
  const QSize folderLabelRoom(Px(7455) - Px(120), Px(360) - Px(120));
  for (QLabel* folderLabel : {label(Control::lblDocFolder), label(Control::lblSrcFolder)}) {
    FitFont(*folderLabel, folderLabel->text(), folderLabelRoom);
    folderLabel->adjustSize();
  }
  QLabel* info = label(Control::lblInfo);
  FitFont(*info, info->text(), info->size());
  for (QPushButton* command :
       {button(Control::cmdToSrc), button(Control::cmdToHtm), button(Control::cmdExit)}) {
    FitFont(*command, command->text(), CaptionRoom(*command));
  }
  for (QLineEdit* folderBox : {box(FolderBox::kDoc), box(FolderBox::kSrc)}) {
    FitFont(*folderBox, QStringLiteral("\u00c1g"), QSize(INT_MAX, TextRoom(*folderBox)));
  }
}

// Places the window so that its frame, `frame` around the client area, is
// centred on the available part of the primary screen.
void frmMain::centreFrame(const QMargins& frame) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize outer = size().grownBy(frame);
  const QPoint frameTopLeft(area.x() + (area.width() - outer.width()) / 2,
                            area.y() + (area.height() - outer.height()) / 2);
  // The client area's geometry: the window system keeps that where it is
  // asked, whatever frame it then draws around it.
  setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), size()));
}

QLabel* frmMain::label(Control id) const {
  return static_cast<QLabel*>(control(id));
}

QPushButton* frmMain::button(Control id) const {
  return static_cast<QPushButton*>(control(id));
}

QLineEdit* frmMain::box(FolderBox which) const {
  return static_cast<QLineEdit*>(
      control(which == FolderBox::kDoc ? Control::txtDocFolder : Control::txtSrcFolder));
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  QLineEdit* const doc = box(FolderBox::kDoc);
  QLineEdit* const src = box(FolderBox::kSrc);
  if (watched != doc && watched != src) return QWidget::eventFilter(watched, event);
  QLineEdit& target = *static_cast<QLineEdit*>(watched);
  switch (event->type()) {
    case QEvent::KeyPress:
      if (!target.completer()) completeFolders(target);
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (LocalItems(drag->mimeData()).empty()) break;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::vector<std::string> items = LocalItems(drop->mimeData());
      if (items.empty()) break;
      drop->acceptProposedAction();
      form_.Drop(&target == doc ? FolderBox::kDoc : FolderBox::kSrc, items);
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void frmMain::completeFolders(QLineEdit& target) {
  if (!folderModel_) {
    // The model reads folders on a thread of its own, as the user types
    // into them: a slow network folder delays its names, not the window.
    folderModel_ = new QFileSystemModel(this);
    folderModel_->setObjectName(QStringLiteral("folderModel"));
    folderModel_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    folderModel_->setRootPath(QString());
  }
  auto* completer = new QCompleter(folderModel_, &target);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  target.setCompleter(completer);
  // The model lists a folder when asked for it by its path; the completer
  // asks only for folders listed already. The folder typed so far is asked
  // for as the text changes, and the completer completes again once it is
  // listed.
  connect(&target, &QLineEdit::textEdited, folderModel_,
          [model = folderModel_](const QString& text) {
            const qsizetype end = text.lastIndexOf(QLatin1Char('/'));
            if (end >= 0) model->index(end == 0 ? QStringLiteral("/") : text.left(end));
          });
}

std::string frmMain::FolderText(FolderBox which) const {
  return box(which)->text().toStdString();
}

void frmMain::SetFolderText(FolderBox which, const std::string& text) {
  box(which)->setText(FromBytes(text));
}

std::optional<std::string> frmMain::ShowOpen(const FolderPicker& picker,
                                             const std::string& initialFolder) {
  dialog_->DialogTitle = FromBytes(picker.title);
  dialog_->Filter = FromBytes(picker.filter());
  dialog_->InitDir = FromBytes(initialFolder);
  if (!dialog_->ShowOpen()) return std::nullopt;
  return dialog_->FileName.toStdString();
}

void frmMain::ShowMessage(const FormMessage& message) {
  showMessage_(this, FromBytes(message.plainText()), FromBytes(message.detailsText()));
}

void frmMain::CloseWindow() {
  close();
}

void frmMain::EndProgram() {
  emit exitRequested();
}

void frmMain::RunStarted() {
  // Only the ways out take input during a run: Exit here, Cancel in the
  // progress display, and closing the window.
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w != control(Control::cmdExit)) w->setEnabled(false);
  }
  QApplication::setOverrideCursor(Qt::BusyCursor);
  tellBusyChanged();
  if (!runTimer_) {
    runTimer_ = new QTimer(this);
    runTimer_->setInterval(100);
    connect(runTimer_, &QTimer::timeout, this, [this] { form_.Tick(); });
  }
  runTimer_->start();
}

void frmMain::ShowProgress(const std::string& text, size_t done, size_t units) {
  if (!progress_) {
    progress_ = new QDialog(this, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    progress_->setObjectName(QStringLiteral("dlgProgress"));
    progress_->setWindowTitle(windowTitle());
    auto* layout = new QVBoxLayout(progress_);
    progressText_ = new QLabel(progress_);
    progressText_->setObjectName(QStringLiteral("lblProgress"));
    progressText_->setFixedWidth(Px(6000));
    progressBar_ = new QProgressBar(progress_);
    progressBar_->setObjectName(QStringLiteral("barProgress"));
    progressBar_->setAccessibleName(FromBytes(texts::kProgressName));
    auto* cancel = new QPushButton(FromBytes(texts::kCancel), progress_);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setAutoDefault(true);
    layout->addWidget(progressText_);
    layout->addWidget(progressBar_);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    // Escape rejects the dialog: that is Cancel too.
    connect(cancel, &QPushButton::clicked, this, [this] { form_.Cancel(); });
    connect(progress_, &QDialog::rejected, this, [this] { form_.Cancel(); });
    // A fixed dialog, as the window is: the text keeps its width (a long
    // name is cut short in the middle), so the size never changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    progress_->winId();
    AskForFixedDialog(*progress_);
    placeProgress();
    progress_->show();
    cancel->setFocus();
  }
  progressText_->setText(progressText_->fontMetrics().elidedText(FromBytes(text), Qt::ElideMiddle,
                                                                 progressText_->width()));
  // A bar of units: 0 of 0 shows it busy until the units are known.
  constexpr size_t kMost = 1u << 30;
  progressBar_->setRange(0, static_cast<int>(std::min(units, kMost)));
  progressBar_->setValue(static_cast<int>(std::min(done, kMost)));
}

// Places the progress display below the folder boxes, centred on the
// window, so that the folders being converted stay in sight; on a screen too
// small for that, as low as the screen allows.
void frmMain::placeProgress() {
  progress_->adjustSize();
  const QMargins frame = ExpectedFrameMargins(*progress_);
  const QSize outer = progress_->size().grownBy(frame);
  const QRect boxes =
      control(Control::txtDocFolder)->geometry().united(control(Control::txtSrcFolder)->geometry());
  QPoint frameTopLeft(geometry().center().x() - outer.width() / 2,
                      mapToGlobal(QPoint(0, boxes.bottom() + 1 + Px(120))).y());
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    frameTopLeft.setX(std::clamp(frameTopLeft.x(), area.left(),
                                 std::max(area.left(), area.right() + 1 - outer.width())));
    frameTopLeft.setY(std::clamp(frameTopLeft.y(), area.top(),
                                 std::max(area.top(), area.bottom() + 1 - outer.height())));
  }
  // The client area's place: the window system keeps that where it is
  // asked, whatever frame it then draws around it.
  progress_->setGeometry(
      QRect(frameTopLeft + QPoint(frame.left(), frame.top()), progress_->size()));
}

void frmMain::RunEnded() {
  if (runTimer_) runTimer_->stop();
  if (progress_) {
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
    progressText_ = nullptr;
    progressBar_ = nullptr;
  }
  QApplication::restoreOverrideCursor();
  tellBusyChanged();
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    w->setEnabled(w != control(Control::cmdToHtm));
  }
}

void frmMain::TickSoon() {
  // From the run's thread: the tick runs on the window's thread, and not at
  // all once the window is gone.
  QMetaObject::invokeMethod(
      this, [this] { form_.Tick(); }, Qt::QueuedConnection);
}

void frmMain::tellBusyChanged() {
  QAccessible::State changed;
  changed.busy = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

void frmMain::closeEvent(QCloseEvent* event) {
  // During a run the run is cancelled first; the form closes the window
  // once it has ended.
  if (!form_.QueryClose()) {
    event->ignore();
    return;
  }
  // Unload: save the folders, whichever way the window is closed.
  form_.Unload();
  event->accept();
  emit closed();
}

void frmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) fitCaptions();
  // The binoculars take the colours of a new palette (a dark theme, say).
  if (event->type() == QEvent::PaletteChange && control(Control::cmdExit)) {
    const QIcon binoculars = BinocularsIcon(palette());
    for (const Control id : {Control::cmdBrowseDocFolder, Control::cmdBrowseSrcFolder}) {
      button(id)->setIcon(binoculars);
    }
  }
  // A window manager that maximises or full-screens the window anyway gets it
  // back at its fixed size.
  constexpr Qt::WindowStates kNotFixed = Qt::WindowMaximized | Qt::WindowFullScreen;
  if (event->type() == QEvent::WindowStateChange && (windowState() & kNotFixed)) {
    QMetaObject::invokeMethod(
        this, [this, kNotFixed] { setWindowState(windowState() & ~kNotFixed); },
        Qt::QueuedConnection);
  }
}

void frmMain::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Where the frame could not be known before showing, centre again once the
  // window manager has put it around the window.
  if (frameSettled_ || !isVisible()) return;
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  const QMargins actual(client.left() - frame.left(), client.top() - frame.top(),
                        frame.right() - client.right(), frame.bottom() - client.bottom());
  if (actual.isNull()) return;
  frameSettled_ = true;
  if (actual != expectedFrame_) centreFrame(actual);
}

}  // namespace orvenna
