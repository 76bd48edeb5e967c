// RunOutput's events that only its sinks receive: the listing has nothing to print for them.

#include "run/output.hpp"

namespace kelvap {

void RunOutput::AddSink(std::unique_ptr<ReportSink> sink) { sinks_.push_back(std::move(sink)); }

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
  for (const auto& sink : sinks_) {
    sink->FileTaken(path);
  }
}

void RunOutput::Action(const ActionReport& action) {
  for (const auto& sink : sinks_) {
    sink->Action(action);
  }
}

void RunOutput::ImageEnded(const ImageFacts& facts) {
  for (const auto& sink : sinks_) {
    sink->ImageEnded(facts);
  }
}

void RunOutput::RunEnded() {
  for (const auto& sink : sinks_) {
    if (const std::string error = sink->RunEnded(); !error.empty()) {
      Failure(error);
    }
  }
}

}  // namespace kelvap
