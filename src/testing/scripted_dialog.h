#pragma once
// A file-open dialog for the Qt window's tests: answers ShowOpen from a
// script and records what it was asked. Only Qt tests include it; the rest
// of src/testing needs no toolkit.

#include <deque>

#include "common_dialog.h"

namespace orvenna {

// Answers ShowOpen from a script and records what it was asked.
class ScriptedDialog : public CommonDialog {
 public:
  struct Answer {
    bool confirmed;
    QString fileName;
  };
  std::deque<Answer> answers;
  QString shownTitle, shownFilter, shownInitDir;

  bool ShowOpen() override {
    shownTitle = DialogTitle;
    shownFilter = Filter;
    shownInitDir = InitDir;
    const Answer answer = answers.front();
    answers.pop_front();
    if (answer.confirmed) FileName = answer.fileName;
    return answer.confirmed;
  }
};

}  // namespace orvenna
