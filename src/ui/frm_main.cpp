#include "frm_main.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "common_dialog.h"
#include "convert.h"
#include "pick_folder.h"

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

// A line for each failure: what failed, the path, the reason.
QString Describe(const Failure& failure) {
  return QStringLiteral("\n%1: %2: %3")
      .arg(FromBytes(failure.what), FromBytes(failure.path), FromBytes(failure.reason));
}

// The first failures, one a line, and how many more there are: a folder
// that is wrong fails every unit the same way.
QString DescribeFailures(const Report& report) {
  constexpr size_t kListed = 10;
  QString text;
  for (size_t i = 0; i < report.failures.size() && i < kListed; ++i) {
    text += Describe(report.failures[i]);
  }
  if (report.failures.size() > kListed) {
    text += frmMain::tr("\n... and %n more", nullptr,
                        static_cast<int>(report.failures.size() - kListed));
  }
  return text;
}

void ShowWarning(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, parent ? parent->windowTitle() : QString(), text);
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

  // Load: fill the boxes from the settings file.
  Folders loaded;
  LoadFolders(settingsFolder_.toStdString(), loaded);
  txtDocFolder_->setText(FromBytes(loaded.doc));
  txtSrcFolder_->setText(FromBytes(loaded.src));

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

frmMain::~frmMain() = default;

void frmMain::createControls() {
  const auto place = [](QWidget* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QLatin1String(name));
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
  };
  const QIcon binoculars(QStringLiteral(":/binoculars.xpm"));
  const auto browseButton = [&](const char* name, int top) {
    auto* button = new QPushButton(this);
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
    label->adjustSize();  // sizes itself to its caption
    return label;
  };
  const auto textButton = [&](const char* name, const QString& caption, int left, int top) {
    auto* button = new QPushButton(caption, this);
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

Folders frmMain::folders() const {
  return {txtDocFolder_->text().toStdString(), txtSrcFolder_->text().toStdString()};
}

void frmMain::convertToSrc() {
  const Folders current = folders();
  const Report report = ConvertToSrc(current.doc, current.src);
  if (!report.ok()) {
    // The window stays open, so that the folders can be corrected.
    showMessage_(this, tr("Not every SRC file could be written:") + DescribeFailures(report));
    return;
  }
  close();
}

void frmMain::convertToHtm() {
  const Report report = ConvertToHtm(folders().doc);
  if (!report.ok()) {
    showMessage_(this, tr("The conversion stopped:") + DescribeFailures(report));
    return;
  }
  close();
}

void frmMain::exitNow() {
  emit exitRequested();
}

void frmMain::browseDocFolder() {
  PickFolder(*dialog_,
             {tr("Select folder with DOC files"),
              QStringLiteral("DOC_QVZ_InitialisationLibrary_Main.htm|"
                             "DOC_QVZ_InitialisationLibrary_Main.htm"),
              kDocMarker},
             *txtDocFolder_);
}

void frmMain::browseSrcFolder() {
  PickFolder(*dialog_,
             {tr("Select folder with DOC files"),
              QStringLiteral("QVZ_DOCUMENTATION.HTM|QVZ_DOCUMENTATION.HTM"), kSrcMarker},
             *txtSrcFolder_);
}

void frmMain::closeEvent(QCloseEvent* event) {
  // Unload: save the folders, whichever way the window is closed.
  if (const Failure failure = SaveFolders(settingsFolder_.toStdString(), folders())) {
    showMessage_(this, tr("The folders could not be saved:") + Describe(failure));
  }
  event->accept();
  emit closed();
}

}  // namespace orvenna
