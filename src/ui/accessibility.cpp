/*
 * Gives screen readers a fuller view of the main window and of a run's progress bar through a Qt
 * accessibility factory. Qt asks Factory for each object's interface by class name. It returns
 * WindowAccessible for frmMain and ProgressAccessible for a QProgressBar named barProgress. For
 * anything else it returns nullptr, so Qt keeps its default interface. Both report busy from
 * frmMain::converting().
 */
#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QProgressBar>

#include "frm_main.h"

namespace orvenna {
namespace {

// The window: Qt reads a plain top-level widget as a client area ("filler"
// under AT-SPI); it is the program's dialog.
class WindowAccessible final : public QAccessibleWidget {
 public:
  explicit WindowAccessible(frmMain* window) : QAccessibleWidget(window, QAccessible::Dialog) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.busy = static_cast<const frmMain*>(widget())->converting();
    return state;
  }
};

// The progress bar of a run: its value, and busy while the run it shows
// goes on.
class ProgressAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit ProgressAccessible(QProgressBar* bar)
      : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Handing out the value interface lets a reader query the value and range; other types go to
    // the base.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    const QWidget* dialog = bar()->window();
    // The bar's window is the progress dialog, whose parent must be the main window; in any other
    // layout the bar reports not busy.
    const auto* window = dialog ? qobject_cast<const frmMain*>(dialog->parentWidget()) : nullptr;
    state.busy = window && window->converting();
    return state;
  }

  QVariant currentValue() const override { return bar()->value(); }
  void setCurrentValue(const QVariant&) override {}  // a user cannot move it
  QVariant maximumValue() const override { return bar()->maximum(); }
  QVariant minimumValue() const override { return bar()->minimum(); }
  QVariant minimumStepSize() const override { return 0; }

 private:
  const QProgressBar* bar() const { return static_cast<const QProgressBar*>(widget()); }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  // The match is by meta-object class name, so the static_cast below meets only frmMain objects.
  if (className == QLatin1String(frmMain::staticMetaObject.className())) {
    return new WindowAccessible(static_cast<frmMain*>(object));
  }
  if (className == QLatin1String("QProgressBar") &&
      object->objectName() == QLatin1String("barProgress")) {
    return new ProgressAccessible(static_cast<QProgressBar*>(object));
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  // A function-local static runs its lambda once per process, even when several threads call at
  // once.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace orvenna
