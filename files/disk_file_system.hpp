#pragma once
// The real disk: the only code that calls the platform's file functions.

#include "files/file_system.hpp"

namespace kelvap {

class DiskFileSystem final : public FileSystem {
 public:
#include "files/file_system_overrides.inc"
};

}  // namespace kelvap
