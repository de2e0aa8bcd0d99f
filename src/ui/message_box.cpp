#include "ui/message_box.h"

namespace autoshutdown::ui {
namespace {
constexpr int kButtonBits = 0xF, kIconBits = 0xF0, kDefaultBits = 0xF00;
constexpr int kSystemModal = 0x1000;
}  // namespace

std::optional<MessageBoxStyle> StyleFromBits(int style) {
  const int buttons = style & kButtonBits;
  const int icon = (style & kIconBits) >> 4;
  if (buttons > static_cast<int>(MessageButtons::kCancelTryContinue)) return std::nullopt;
  if (icon > static_cast<int>(MessageIcon::kInformation)) return std::nullopt;
  MessageBoxStyle typed;
  typed.buttons = static_cast<MessageButtons>(buttons);
  typed.icon = static_cast<MessageIcon>(icon);
  typed.default_button = (style & kDefaultBits) >> 8;
  if (typed.default_button >= ButtonCount(typed.buttons)) typed.default_button = 0;
  typed.system_modal = (style & kSystemModal) != 0;
  return typed;
}

int AnswerCode(MessageBoxAnswer answer) {
  switch (answer) {
    case MessageBoxAnswer::kOk:
    case MessageBoxAnswer::kCancel:
    case MessageBoxAnswer::kAbort:
    case MessageBoxAnswer::kRetry:
    case MessageBoxAnswer::kIgnore:
    case MessageBoxAnswer::kYes:
    case MessageBoxAnswer::kNo: return static_cast<int>(answer) - 1;
    default: return 0;
  }
}

int ButtonCount(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOk: return 1;
    case MessageButtons::kOkCancel:
    case MessageButtons::kYesNo:
    case MessageButtons::kRetryCancel: return 2;
    default: return 3;
  }
}

MessageBoxAnswer EscapeAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOk: return MessageBoxAnswer::kOk;
    case MessageButtons::kYesNo:
    case MessageButtons::kAbortRetryIgnore: return MessageBoxAnswer::kFailed;
    default: return MessageBoxAnswer::kCancel;
  }
}

}  // namespace autoshutdown::ui
