// RunOutput's events that only its sinks receive: the listing has nothing to print for them.

#include "run/output.hpp"

namespace kelvap {

void RunOutput::AddSink(std::unique_ptr<ReportSink> sink) { sinks_.push_back(std::move(sink)); }

// The gate keeps the row by raw pointer; the row stays alive because sinks_, which then owns it,
// lives as long as this RunOutput. As a sink, the row also gets every event the reports get.
void RunOutput::ShowProgress(std::unique_ptr<ProgressRow> row) {
  gate_.KeepRow(row.get());
  shows_progress_ = true;
  AddSink(std::move(row));
}

void RunOutput::PassBegun(int files) {
  for (const auto& sink : sinks_) {
    sink->PassBegun(files);
  }
}

void RunOutput::FileTaken(const std::string& path) {
  // While held, `path` is copied into the closure. Release replays it through this same method
  // with holding_ already false, so it then reaches the sinks in its turn.
  if (holding_ && Held([=, this] { FileTaken(path); })) {
    return;
  }
  for (const auto& sink : sinks_) {
    sink->FileTaken(path);
  }
}

void RunOutput::Action(const ActionReport& action) {
  if (holding_ && Held([=, this] { Action(action); })) {
    return;
  }
  for (const auto& sink : sinks_) {
    sink->Action(action);
  }
}

void RunOutput::ImageEnded(const ImageFacts& facts) {
  if (holding_ && Held([=, this] { ImageEnded(facts); })) {
    return;
  }
  for (const auto& sink : sinks_) {
    sink->ImageEnded(facts);
  }
}

bool RunOutput::Held(std::function<void()> deliver) {
  if (!holding_) {
    return false;
  }
  held_.push_back(std::move(deliver));
  return true;
}

void RunOutput::InTurn(std::function<void()> step) {
  if (!Held(step)) {
    step();
  }
}

void RunOutput::Release() {
  // holding_ is cleared first so that replayed events and steps go straight through instead of
  // being held again. A throwing step drops the rest of the local vector.
  holding_ = false;
  std::vector<std::function<void()>> held = std::move(held_);
  held_.clear();
  for (const auto& deliver : held) {
    deliver();
  }
}

void RunOutput::RunEnded() {
  for (const auto& sink : sinks_) {
    // A sink that cannot put its report in place returns non-empty text, which becomes a Failure
    // and so exit code 1.
    if (const std::string error = sink->RunEnded(); !error.empty()) {
      Failure(error);
    }
  }
}

}  // namespace kelvap
