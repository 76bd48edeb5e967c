#pragma once
// The facts of one image for the reports, gathered when the pipeline is done with it.

#include <cstdint>

#include "run/image_work.hpp"
#include "run/report_sink.hpp"
#include "run/run_state.hpp"

namespace kelvap {

// `size_at_open` is the file's size as its first open found it (0: not told).
[[nodiscard]] ImageFacts FactsOf(const RunState& rs, const ImageWork& w,
                                 std::uint64_t size_at_open);

}  // namespace kelvap
