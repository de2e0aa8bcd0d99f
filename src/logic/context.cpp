#include "logic/context.h"

namespace autoshutdown::logic {

bool Context::ShowInformation(const Text& message, const Text& title) const {
  layer().ShowMessage(message, ui::message_style::kInformation, title);
  return Loaded();
}

std::optional<int> Context::Ask(const Text& question, const Text& title) const {
  const int answer = layer().ShowMessage(question, ui::message_style::kYesNo, title);
  if (!Loaded()) return std::nullopt;
  return answer;
}

bool Context::ChooseFile(Control file_dialog) const {
  // The answer does not matter: after a cancel FileName still holds the last choice.
  layer().OpenFileDialog(window(), file_dialog);
  return Loaded();
}

}  // namespace autoshutdown::logic
