#pragma once
// Small files of the data folder written whole or not at all.
#include "engine/core/result.hpp"

#include <filesystem>
#include <functional>
#include <string>

namespace zc {

// Puts `text` in `file` whole: written to a temporary file of its own beside it and flushed, it
// then takes the name, so neither a reader nor a power cut sees half of it. A file already there
// whose text `keep` accepts stays, and its text is returned instead. Writers take turns (an flock
// on the folder) to look and rename, so of processes making the same file at the same moment, all
// end up with the text of the first.
Result<std::string> write_whole_file(const std::filesystem::path& file, const std::string& text,
                                     const std::function<bool(const std::string&)>& keep);

} // namespace zc
