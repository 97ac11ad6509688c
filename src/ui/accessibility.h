#pragma once
// What the Qt window tells a screen reader beyond what its widgets say by
// themselves.

namespace orvenna {

// Installs, once per process, the accessible interfaces of the window and
// of a run's progress bar: the window is a dialog named by its caption and
// busy while a run goes on; the progress bar (object name "barProgress")
// tells its value and is busy while the run goes on.
void InstallAccessibility();

}  // namespace orvenna
