#pragma once
// What the next start does with a crash report: read it, symbolise its frames from the modules'
// own ELF symbol tables (post mortem, by module path and offset), and turn it into a Sentry event
// in an envelope for the DSN's project.
#include "engine/core/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zc::telemetry {

struct MappedRegion {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t offset = 0;
  bool executable = false;
  std::string path;
};

struct CrashReport {
  int signal = 0;
  std::string signal_name;
  int code = 0;
  std::optional<std::uint64_t> address; // only for a fault (has_fault_address)
  std::int64_t time = 0;
  std::int64_t pid = 0;
  std::string release;
  std::string platform;
  std::string os;
  std::string exe;
  std::string event_id; // chosen when collection was switched on, so a resend is the same event
  std::uint64_t pc = 0;
  std::vector<std::uint64_t> frames; // raw, newest first, the handler's own included
  std::vector<MappedRegion> maps;
  bool complete = false; // the handler got to the end
};

// Fails only for text that is not a report; a truncated one parses as far as it goes.
Result<CrashReport> parse_crash_report(const std::string& text);

struct Dsn {
  std::string scheme;
  std::string public_key;
  std::string host; // with ":port" when the DSN names one
  std::string path; // before the project id, "" or "/sentry"
  std::string project_id;

  // <scheme>://<host>[:port]<path>/api/<project>/envelope/
  std::string envelope_url() const;
  // The X-Sentry-Auth header's value.
  std::string auth(const std::string& client) const;
};
Result<Dsn> parse_dsn(const std::string& text);

// Build ids and symbol tables of modules, read from their files once each.
class Symbolizer {
public:
  struct Image {
    bool readable = false;
    std::uint64_t load_bias = 0; // first loadable segment's address, page-aligned
    std::string build_id;        // hex
    struct Symbol {
      std::uint64_t address;
      std::uint64_t size;
      std::string name;
    };
    bool symbols_read = false;
    std::vector<Symbol> symbols; // functions, by address
  };
  Symbolizer();
  ~Symbolizer();
  // With `with_symbols`, the symbol table too (once; the headers alone are cheap).
  const Image& image(const std::string& path, bool with_symbols);

private:
  std::map<std::string, std::unique_ptr<Image>> images_;
};

// A symbolised frame.
struct Frame {
  std::uint64_t instruction_addr = 0;
  std::string module; // file path; empty when no module holds the address
  std::uint64_t module_base = 0;
  std::string function; // demangled; empty when unknown
  std::uint64_t symbol_addr = 0;
};
// The crashing thread's frames, newest first, starting at the one the signal struck.
std::vector<Frame> symbolize(const CrashReport& report, Symbolizer& symbolizer);

// The Sentry event: platform native, level fatal, the signal as exception (mechanism
// signalhandler) with the frames oldest first, the modules as debug_meta images, release, os.
// Modules go by file name only: their folders may name the user (a home folder).
nlohmann::json sentry_event(const CrashReport& report, const std::string& event_id,
                            Symbolizer& symbolizer);
// An envelope of one event item.
std::string sentry_envelope(const nlohmann::json& event, const std::string& event_id,
                            const std::string& dsn, const std::string& sent_at);

} // namespace zc::telemetry
