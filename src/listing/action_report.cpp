// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/action_report.h"

#include <algorithm>

#include "core/escape_controls.h"

namespace vastrel {

bool ActionReport::changed() const {
  return std::any_of(steps.begin(), steps.end(), [](const StepReport& step) {
    return step.outcome == StepOutcome::kDone || step.outcome == StepOutcome::kWouldChange;
  });
}

std::string actionOption(const ActionRequest& action) {
  const std::string number = std::to_string(action.number);
  switch (action.kind) {
    case ActionKind::kSetActive:
      return "--set-active " + number;
    case ActionKind::kHide:
      return "--hide " + number;
    case ActionKind::kUnhide:
      return "--unhide " + number;
    case ActionKind::kBackup:
      return "--backup";
    case ActionKind::kRestore:
      return "--restore " + number;
    case ActionKind::kRestoreFile:
      return "--restore-file " + escapeControls(action.file);
    case ActionKind::kConvertSectorSize:
      return "--convert-sector-size";
  }
  return {};
}

std::string_view stepOutcomeWord(StepOutcome outcome) {
  switch (outcome) {
    case StepOutcome::kDone:
      return "done";
    case StepOutcome::kUnchanged:
      return "unchanged";
    case StepOutcome::kWouldChange:
      return "would-change";
    case StepOutcome::kRefused:
      return "refused";
    case StepOutcome::kFailed:
      return "failed";
    case StepOutcome::kNotRun:
      return "not-run";
  }
  return "not-run";
}

}  // namespace vastrel
