#pragma once
// The random id every event carries: made once per installation and kept in the data folder, so
// the collector can tell installations apart and nothing else about the user.
#include <filesystem>
#include <string>

namespace zc::telemetry {

class Random;
class ServiceLog;

// The id kept in `data_dir`, or a new one written there. Without a data folder, or when the file
// cannot be written, a new id serves this run alone.
std::string load_install_id(const std::filesystem::path& data_dir, Random& random,
                            const ServiceLog& log);

} // namespace zc::telemetry
