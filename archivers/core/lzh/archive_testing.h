#pragma once
// Testing the members of an open archive, small ones on worker threads (archive_testing.cpp).
#include <cstdint>
#include <string>

#include "archivers/core/lzh/archive.h"

namespace lzh::detail {

// Decodes the selected members of `reader` (opened on `path`) and checks them, reporting in
// archive order; failures go to `report` and raise `worst`. kOk, or kErrorUserCancel.
std::int32_t testMembers(archivers::FileSystem& fs, const std::string& path, ArchiveReader& reader,
                         const ExtractOptions& options, archivers::OperationCallbacks& callbacks,
                         ExtractReport& report, std::int32_t& worst);

}  // namespace lzh::detail
