#include "frm_main.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <climits>
#include <optional>

#include "common_dialog.h"
#include "convert.h"
#include "pick_folder.h"
#include "report_message.h"
#include "window_manager.h"

// The window's pictures live in a static library, whose resources must be
// registered by hand.
static void InitResources() {
  Q_INIT_RESOURCE(resources);
}

namespace orvenna {
namespace {

QString FromBytes(const std::string& text) {
  return QString::fromStdString(text);
}

// What failed, the path, the reason: as the converter says it.
QString Describe(const Failure& failure) {
  return FromBytes(FormatFailure(failure));
}

// Long reports list their first entries and count the rest: a folder that is
// wrong fails every unit the same way.
constexpr qsizetype kListed = 10;

// The entries of a report worth telling: failures first, then warnings.
QStringList Entries(const Report& report) {
  QStringList entries;
  for (const Failure& failure : report.failures) entries << Describe(failure);
  for (const std::string& warning : report.warnings) {
    entries << frmMain::tr("warning: %1").arg(FromBytes(warning));
  }
  return entries;
}

void ShowWarning(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, parent ? parent->windowTitle() : QString(), text,
                  QMessageBox::Ok, parent);
  box.setTextFormat(Qt::RichText);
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

}  // namespace

frmMain::frmMain(QString settingsFolder, std::unique_ptr<CommonDialog> dialog, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      settingsFolder_(std::move(settingsFolder)),
      dialog_(dialog ? std::move(dialog) : std::make_unique<FileOpenDialog>(this)),
      showMessage_(ShowWarning) {
  InitResources();
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(tr("Orvenna 2.0"));
  QIcon icon;
  icon.addFile(QStringLiteral(":/orvenna32.xpm"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/orvenna16.xpm"), QSize(16, 16));
  setWindowIcon(icon);
  setFixedSize(Px(8250), Px(2700));
  createControls();
  fitCaptions();

  // Load: fill the boxes from the settings file.
  Folders loaded;
  LoadFolders(settingsFolder_.toStdString(), loaded);
  txtDocFolder_->setText(FromBytes(loaded.doc));
  txtSrcFolder_->setText(FromBytes(loaded.src));

  winId();  // the native window, which the hints and the frame belong to
  AskForFixedDialog(*this);
  expectedFrame_ = ExpectedFrameMargins(*this);
  centreFrame(expectedFrame_);
}

frmMain::~frmMain() = default;

void frmMain::createControls() {
  const auto place = [](QWidget* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QLatin1String(name));
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
  };
  // Enter and keypad Enter press a button that has the focus, as Space does.
  const auto pressedByEnter = [](QPushButton* button) {
    button->setAutoDefault(true);
    return button;
  };
  const QIcon binoculars(QStringLiteral(":/binoculars.xpm"));
  const auto browseButton = [&](const char* name, int top) {
    auto* button = pressedByEnter(new QPushButton(this));
    place(button, name, 7560, top, 495, 375);
    button->setIcon(binoculars);
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tr("Browse for folder"));
    return button;
  };
  const auto folderLabel = [&](const char* name, const QString& caption, int top, int width,
                               QLineEdit* buddy) {
    auto* label = new QLabel(caption, this);
    place(label, name, 120, top, width, 195);
    label->setBuddy(buddy);
    return label;
  };
  const auto textButton = [&](const char* name, const QString& caption, int left, int top) {
    auto* button = pressedByEnter(new QPushButton(caption, this));
    place(button, name, left, top, 2715, 375);
    return button;
  };

  txtDocFolder_ = new QLineEdit(this);
  place(txtDocFolder_, "txtDocFolder", 120, 360, 7335, 345);
  lblDocFolder_ =
      folderLabel("lblDocFolder", tr("&Folder with HTM files (source):"), 120, 2145, txtDocFolder_);
  cmdBrowseDocFolder_ = browseButton("cmdBrowseDocFolder", 360);
  lblInfo_ = new QLabel(tr("Brenvik"), this);
  place(lblInfo_, "lblInfo", 180, 2340, 2775, 255);
  lblInfo_->setToolTip(tr("Written by Tolvane"));
  cmdToSrc_ = textButton("cmdToSrc", tr("Convert from HTM to SRC"), 5340, 1800);
  cmdToHtm_ = textButton("cmdToHtm", tr("Convert from SRC to HTM"), 2520, 1800);
  cmdToHtm_->setVisible(false);
  cmdToHtm_->setEnabled(false);
  cmdExit_ = textButton("cmdExit", tr("Exit"), 5340, 2220);
  cmdBrowseSrcFolder_ = browseButton("cmdBrowseSrcFolder", 1020);
  txtSrcFolder_ = new QLineEdit(this);
  place(txtSrcFolder_, "txtSrcFolder", 120, 1020, 7335, 345);
  lblSrcFolder_ = folderLabel("lblSrcFolder", tr("&Folder to store SRC files (destination):"), 780,
                              2640, txtSrcFolder_);

  // Focus order; labels and the hidden button take no focus.
  QWidget* const order[] = {txtDocFolder_, cmdBrowseDocFolder_, cmdToSrc_,    cmdToHtm_,
                            cmdExit_,      cmdBrowseSrcFolder_, txtSrcFolder_};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  txtDocFolder_->setFocus();

  connect(cmdToSrc_, &QPushButton::clicked, this, &frmMain::convertToSrc);
  connect(cmdToHtm_, &QPushButton::clicked, this, &frmMain::convertToHtm);
  connect(cmdExit_, &QPushButton::clicked, this, &frmMain::exitNow);
  connect(cmdBrowseDocFolder_, &QPushButton::clicked, this, &frmMain::browseDocFolder);
  connect(cmdBrowseSrcFolder_, &QPushButton::clicked, this, &frmMain::browseSrcFolder);
}

// Every control keeps its place and size; a caption that does not fit in the
// inherited font gets a smaller one. The folder labels size themselves to
// their caption, as far as the text box below them and its right edge allow.
void frmMain::fitCaptions() {
  if (!cmdExit_) return;  // not built yet
  const QSize folderLabelRoom(Px(7455) - Px(120), Px(360) - Px(120));
  for (QLabel* label : {lblDocFolder_, lblSrcFolder_}) {
    FitFont(*label, label->text(), folderLabelRoom);
    label->adjustSize();
  }
  FitFont(*lblInfo_, lblInfo_->text(), lblInfo_->size());
  for (QPushButton* button : {cmdToSrc_, cmdToHtm_, cmdExit_}) {
    FitFont(*button, button->text(), CaptionRoom(*button));
  }
  for (QLineEdit* box : {txtDocFolder_, txtSrcFolder_}) {
    FitFont(*box, QStringLiteral("\u00c1g"), QSize(INT_MAX, TextRoom(*box)));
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

Folders frmMain::folders() const {
  return {txtDocFolder_->text().toStdString(), txtSrcFolder_->text().toStdString()};
}

QString frmMain::reportMessage(const QString& heading, const QStringList& entries) const {
  const QString more = entries.size() > kListed ? tr("... and %n more", nullptr,
                                                     static_cast<int>(entries.size() - kListed))
                                                : QString();
  const QFontMetrics metrics(font());
  return ReportMessage(heading, entries.mid(0, kListed), more, metrics,
                       50 * metrics.averageCharWidth());
}

void frmMain::convertToSrc() {
  const Folders current = folders();
  const Report report = ConvertToSrc(current.doc, current.src, {.workers = DefaultWorkers()});
  if (!report.ok()) {
    // The window stays open, so that the folders can be corrected.
    const QString heading = !report.complete       ? tr("Nothing was converted:")
                            : report.files.empty() ? tr("No SRC file could be written:")
                                                   : tr("Not every page could be converted:");
    showMessage_(this, reportMessage(heading, Entries(report)));
    return;
  }
  if (!report.warnings.empty()) {
    showMessage_(this,
                 reportMessage(tr("Every SRC file was written, with warnings:"), Entries(report)));
  }
  close();
}

void frmMain::convertToHtm() {
  const Report report = ConvertToHtm(folders().doc);
  if (!report.ok()) {
    showMessage_(this, reportMessage(tr("The conversion stopped:"), Entries(report)));
    return;
  }
  close();
}

void frmMain::exitNow() {
  emit exitRequested();
}

void frmMain::browseDocFolder() {
  PickFolder(*dialog_, MarkerPicker(tr("Select folder with DOC files"), kDocMarkerFile),
             *txtDocFolder_);
}

void frmMain::browseSrcFolder() {
  PickFolder(*dialog_, MarkerPicker(tr("Select folder with DOC files"), kSrcMarkerFile),
             *txtSrcFolder_);
}

void frmMain::closeEvent(QCloseEvent* event) {
  // Unload: save the folders, whichever way the window is closed. The user's
  // configuration folder may not exist yet.
  QDir().mkpath(settingsFolder_);
  if (const auto failure = SaveFolders(settingsFolder_.toStdString(), folders())) {
    showMessage_(this, reportMessage(tr("The folders could not be saved:"), {Describe(failure)}));
  }
  event->accept();
  emit closed();
}

void frmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) fitCaptions();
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
