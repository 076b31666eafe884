#include "engine/telemetry/crash_report.hpp"

#include "engine/core/text_file.hpp"
#include "engine/net/url.hpp"
#include "engine/telemetry/crash_handler.hpp"

#include <cxxabi.h>
#include <elf.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string_view>

namespace zc::telemetry {
namespace {

constexpr std::uint64_t kPageSize = 4096;

std::optional<std::uint64_t> parse_number(std::string_view text, int base) {
  if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::int64_t parse_signed(std::string_view text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string hex(std::uint64_t value) { return fmt::format("0x{:x}", value); }

// "55d0c0000000-55d0c0001000 r-xp 00001000 08:01 1234   /usr/bin/thing"
std::optional<MappedRegion> parse_maps_line(std::string_view line) {
  MappedRegion region;
  std::istringstream in{std::string(line)};
  std::string range, perms, offset, device, inode;
  if (!(in >> range >> perms >> offset >> device >> inode)) return std::nullopt;
  const auto dash = range.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const auto start = parse_number(std::string_view(range).substr(0, dash), 16);
  const auto end = parse_number(std::string_view(range).substr(dash + 1), 16);
  const auto file_offset = parse_number(offset, 16);
  if (!start || !end || !file_offset) return std::nullopt;
  region.start = *start;
  region.end = *end;
  region.offset = *file_offset;
  region.executable = perms.size() > 2 && perms[2] == 'x';
  std::getline(in >> std::ws, region.path);
  return region;
}

std::string demangle(const std::string& name) {
  int status = 0;
  char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !readable) return name;
  std::string out = readable;
  std::free(readable);
  return out;
}

// ---- ELF, read post mortem

template <class T>
bool read_at(const ReadableFile& file, std::uint64_t offset, T* out, std::size_t n) {
  const Result<std::size_t> got = file.read_at(offset, out, sizeof(T) * n);
  return got && *got == sizeof(T) * n;
}

// The file names come from a report on disk: every length is checked against the file's size
// before anything is allocated for it.
template <class Ehdr, class Phdr, class Shdr, class Sym, class Nhdr>
void read_elf(const ReadableFile& file, Symbolizer::Image& image, bool with_symbols) {
  const auto holds = [size = file.size()](std::uint64_t offset, std::uint64_t bytes) {
    return bytes <= size && offset <= size - bytes;
  };
  Ehdr header{};
  if (!read_at(file, 0, &header, 1)) return;
  if (header.e_phentsize != sizeof(Phdr) || (header.e_shnum && header.e_shentsize != sizeof(Shdr)))
    return;
  if (!holds(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Phdr)) ||
      !holds(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Shdr)))
    return;
  std::vector<Phdr> segments(header.e_phnum);
  if (!read_at(file, header.e_phoff, segments.data(), segments.size())) return;
  bool have_load = false;
  for (const Phdr& segment : segments) {
    if (segment.p_type == PT_LOAD && !have_load) {
      image.load_bias = segment.p_vaddr & ~(kPageSize - 1);
      have_load = true;
    }
    if (segment.p_type != PT_NOTE || !image.build_id.empty()) continue;
    if (!holds(segment.p_offset, segment.p_filesz)) continue;
    std::string notes(segment.p_filesz, '\0');
    if (!read_at(file, segment.p_offset, notes.data(), notes.size())) continue;
    std::size_t at = 0;
    while (at + sizeof(Nhdr) <= notes.size()) {
      Nhdr note{};
      std::memcpy(&note, notes.data() + at, sizeof(note));
      const std::size_t name_at = at + sizeof(Nhdr);
      const std::size_t desc_at = name_at + ((note.n_namesz + 3) & ~3U);
      const std::size_t next = desc_at + ((note.n_descsz + 3) & ~3U);
      if (next > notes.size()) break;
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
          std::string_view(notes.data() + name_at, 3) == "GNU") {
        for (std::size_t i = 0; i < note.n_descsz; ++i)
          image.build_id += fmt::format("{:02x}", static_cast<unsigned char>(notes[desc_at + i]));
        break;
      }
      at = next;
    }
  }
  image.readable = true;
  if (!with_symbols) return;
  image.symbols_read = true;

  std::vector<Shdr> sections(header.e_shnum);
  if (sections.empty() || !read_at(file, header.e_shoff, sections.data(), sections.size())) return;
  // The full symbol table when the module has one, the dynamic one otherwise (stripped libraries).
  const Shdr* table = nullptr;
  for (const Shdr& section : sections)
    if (section.sh_type == SHT_SYMTAB) table = &section;
  if (!table) {
    for (const Shdr& section : sections)
      if (section.sh_type == SHT_DYNSYM) table = &section;
  }
  if (!table || table->sh_link >= sections.size() || table->sh_entsize != sizeof(Sym)) return;
  const Shdr& names_section = sections[table->sh_link];
  if (!holds(table->sh_offset, table->sh_size) ||
      !holds(names_section.sh_offset, names_section.sh_size))
    return;
  std::vector<Sym> symbols(table->sh_size / sizeof(Sym));
  std::string names(names_section.sh_size, '\0');
  if (!read_at(file, table->sh_offset, symbols.data(), symbols.size()) ||
      !read_at(file, names_section.sh_offset, names.data(), names.size()))
    return;
  for (const Sym& symbol : symbols) {
    const int type = symbol.st_info & 0xF;
    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF ||
        symbol.st_value == 0 || symbol.st_name >= names.size())
      continue;
    image.symbols.push_back(
        {symbol.st_value, symbol.st_size, std::string(names.c_str() + symbol.st_name)});
  }
  std::sort(image.symbols.begin(), image.symbols.end(),
            [](const auto& a, const auto& b) { return a.address < b.address; });
}

const Symbolizer::Image::Symbol* find_symbol(const Symbolizer::Image& image,
                                             std::uint64_t address) {
  auto after = std::upper_bound(image.symbols.begin(), image.symbols.end(), address,
                                [](std::uint64_t a, const auto& s) { return a < s.address; });
  // Aliases share an address; any sized one that covers it will do.
  while (after != image.symbols.begin()) {
    --after;
    if (address < after->address + std::max<std::uint64_t>(after->size, 1)) return &*after;
    if (after->size != 0) return nullptr;
  }
  return nullptr;
}

struct Module {
  std::uint64_t base = 0;
  std::uint64_t end = 0;
};

// File-backed modules by path: where the first mapping starts and the last ends.
std::map<std::string, Module> modules_of(const CrashReport& report) {
  std::map<std::string, Module> modules;
  for (const MappedRegion& region : report.maps) {
    if (region.path.empty() || region.path.front() != '/') continue;
    auto [it, fresh] = modules.try_emplace(region.path, Module{region.start, region.end});
    if (fresh) continue;
    it->second.base = std::min(it->second.base, region.start);
    it->second.end = std::max(it->second.end, region.end);
  }
  return modules;
}

const MappedRegion* region_of(const CrashReport& report, std::uint64_t address) {
  for (const MappedRegion& region : report.maps)
    if (address >= region.start && address < region.end) return &region;
  return nullptr;
}

// Sentry's debug id of an ELF module: the build id's first 16 bytes as a little-endian GUID.
std::string debug_id(const std::string& build_id) {
  std::string bytes = build_id.substr(0, 32);
  bytes.resize(32, '0');
  const auto swap = [&](std::size_t at, std::size_t count) {
    for (std::size_t i = 0; i < count / 2; ++i) {
      std::swap(bytes[at + 2 * i], bytes[at + 2 * (count - 1 - i)]);
      std::swap(bytes[at + 2 * i + 1], bytes[at + 2 * (count - 1 - i) + 1]);
    }
  };
  swap(0, 4);
  swap(8, 2);
  swap(12, 2);
  return bytes.substr(0, 8) + "-" + bytes.substr(8, 4) + "-" + bytes.substr(12, 4) + "-" +
         bytes.substr(16, 4) + "-" + bytes.substr(20, 12);
}

std::string file_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* signal_description(int sig) {
  switch (sig) {
  case SIGSEGV:
    return "Segfault";
  case SIGBUS:
    return "BusError";
  case SIGFPE:
    return "FloatingPointException";
  case SIGILL:
    return "IllegalInstruction";
  case SIGABRT:
    return "Abort";
  }
  return "Signal";
}

} // namespace

Result<CrashReport> parse_crash_report(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "zc-crash 1") return Error{"not a crash report"};
  CrashReport report;
  std::size_t frames_left = 0;
  bool in_maps = false;
  while (std::getline(in, line)) {
    if (in_maps) {
      if (line == "end") {
        report.complete = true;
        break;
      }
      if (auto region = parse_maps_line(line)) report.maps.push_back(std::move(*region));
      continue;
    }
    if (frames_left > 0) {
      --frames_left;
      if (auto address = parse_number(line, 16)) {
        report.frames.push_back(*address);
        continue;
      }
      frames_left = 0;
    }
    const auto space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "signal") {
      const auto name_at = value.find(' ');
      report.signal = static_cast<int>(parse_signed(value.substr(0, name_at)));
      if (name_at != std::string::npos) report.signal_name = value.substr(name_at + 1);
    } else if (key == "code") {
      report.code = static_cast<int>(parse_signed(value));
    } else if (key == "address") {
      report.address = parse_number(value, 16);
    } else if (key == "time") {
      report.time = parse_signed(value);
    } else if (key == "pid") {
      report.pid = parse_signed(value);
    } else if (key == "release") {
      report.release = value;
    } else if (key == "platform") {
      report.platform = value;
    } else if (key == "os") {
      report.os = value;
    } else if (key == "exe") {
      report.exe = value;
    } else if (key == "event") {
      report.event_id = value;
    } else if (key == "pc") {
      report.pc = parse_number(value, 16).value_or(0);
    } else if (key == "frames") {
      frames_left = static_cast<std::size_t>(std::max<std::int64_t>(0, parse_signed(value)));
    } else if (key == "maps") {
      in_maps = true;
    }
  }
  if (report.signal == 0) return Error{"crash report without a signal"};
  // Reports of earlier versions carry si_addr for every signal.
  if (!has_fault_address(report.signal, report.code)) report.address.reset();
  return report;
}

Result<Dsn> parse_dsn(const std::string& text) {
  const auto url = net::split_url(text);
  if (!url) return Error{"not an address"};
  Dsn dsn;
  dsn.scheme = url->scheme;
  dsn.public_key = url->user;
  dsn.host = url->host;
  const std::string& port = url->port;
  std::string full_path = url->path;
  if (dsn.scheme != "http" && dsn.scheme != "https") return Error{"scheme is not http(s)"};
  if (dsn.public_key.empty()) return Error{"no public key"};
  if (dsn.host.empty()) return Error{"no host"};
  if (!port.empty()) dsn.host += ":" + port;
  while (full_path.size() > 1 && full_path.back() == '/') full_path.pop_back();
  const auto slash = full_path.rfind('/');
  dsn.project_id = slash == std::string::npos ? "" : full_path.substr(slash + 1);
  dsn.path = slash == std::string::npos ? "" : full_path.substr(0, slash);
  if (dsn.project_id.empty() || !std::all_of(dsn.project_id.begin(), dsn.project_id.end(),
                                             [](char c) { return c >= '0' && c <= '9'; }))
    return Error{"no numeric project id"};
  return dsn;
}

std::string Dsn::envelope_url() const {
  return scheme + "://" + host + path + "/api/" + project_id + "/envelope/";
}

std::string Dsn::auth(const std::string& client) const {
  return "Sentry sentry_version=7, sentry_key=" + public_key + ", sentry_client=" + client;
}

Symbolizer::Symbolizer() = default;
Symbolizer::~Symbolizer() = default;

const Symbolizer::Image& Symbolizer::image(const std::string& path, bool with_symbols) {
  auto& slot = images_[path];
  if (slot && (slot->symbols_read || !with_symbols || !slot->readable)) return *slot;
  slot = std::make_unique<Image>();
  // A pipe in a report's map would block the open; a device would never end.
  const Result<ReadableFile> opened = ReadableFile::open(path, SIZE_MAX);
  if (!opened) return *slot;
  const ReadableFile& file = *opened;
  unsigned char ident[EI_NIDENT] = {};
  if (!read_at(file, 0, ident, EI_NIDENT) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return *slot;
  if (ident[EI_CLASS] == ELFCLASS64) {
    read_elf<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr, Elf64_Sym, Elf64_Nhdr>(file, *slot, with_symbols);
  } else if (ident[EI_CLASS] == ELFCLASS32) {
    read_elf<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr, Elf32_Sym, Elf32_Nhdr>(file, *slot, with_symbols);
  }
  return *slot;
}

std::vector<Frame> symbolize(const CrashReport& report, Symbolizer& symbolizer) {
  // The raw frames begin inside the handler; the crashing thread's begin where the signal struck.
  std::vector<std::uint64_t> addresses;
  const auto struck = std::find(report.frames.begin(), report.frames.end(), report.pc);
  if (struck != report.frames.end()) {
    addresses.assign(struck, report.frames.end());
  } else {
    if (report.pc) addresses.push_back(report.pc);
    addresses.insert(addresses.end(), report.frames.begin(), report.frames.end());
  }
  const auto modules = modules_of(report);
  std::vector<Frame> frames;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    Frame frame;
    frame.instruction_addr = addresses[i];
    const MappedRegion* region = region_of(report, addresses[i]);
    const auto module = region ? modules.find(region->path) : modules.end();
    if (module != modules.end()) {
      frame.module = module->first;
      frame.module_base = module->second.base;
      const Symbolizer::Image& image = symbolizer.image(frame.module, true);
      // Below the first frame the addresses are return addresses: the call is the byte before.
      const std::uint64_t lookup = addresses[i] - (i == 0 ? 0 : 1);
      const std::uint64_t offset = lookup - frame.module_base + image.load_bias;
      if (const auto* symbol = find_symbol(image, offset)) {
        frame.function = demangle(symbol->name);
        frame.symbol_addr = symbol->address - image.load_bias + frame.module_base;
      }
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

nlohmann::json sentry_event(const CrashReport& report, const std::string& event_id,
                            Symbolizer& symbolizer) {
  using nlohmann::json;
  const std::vector<Frame> frames = symbolize(report, symbolizer);
  json stack = json::array();
  std::set<std::string> used;
  // Sentry lists frames oldest first; the crashing one is last.
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    json frame = {{"instruction_addr", hex(it->instruction_addr)}};
    if (!it->function.empty()) frame["function"] = it->function;
    if (!it->module.empty()) {
      frame["package"] = file_name(it->module);
      frame["image_addr"] = hex(it->module_base);
      frame["in_app"] = it->module == report.exe;
      used.insert(it->module);
    }
    if (it->symbol_addr) frame["symbol_addr"] = hex(it->symbol_addr);
    stack.push_back(std::move(frame));
  }
  json images = json::array();
  for (const auto& [path, module] : modules_of(report)) {
    // Modules no frame is in need only their build id.
    const Symbolizer::Image& image = symbolizer.image(path, false);
    if (!image.readable && !used.count(path)) continue;
    json entry = {{"type", "elf"},
                  {"code_file", file_name(path)},
                  {"image_addr", hex(module.base)},
                  {"image_size", module.end - module.base}};
    if (!image.build_id.empty()) {
      entry["code_id"] = image.build_id;
      entry["debug_id"] = debug_id(image.build_id);
    }
    images.push_back(std::move(entry));
  }
  const std::string name = report.signal_name.empty() ? "SIGNAL" : report.signal_name;
  json mechanism = {
      {"type", "signalhandler"},
      {"handled", false},
      {"synthetic", true},
      {"meta", {{"signal", {{"number", report.signal}, {"code", report.code}, {"name", name}}}}}};
  const auto os_space = report.os.find(' ');
  json os = {{"name", report.os.substr(0, os_space)}};
  if (os_space != std::string::npos) os["kernel_version"] = report.os.substr(os_space + 1);
  json event = {
      {"event_id", event_id},
      {"timestamp", report.time},
      {"platform", "native"},
      {"level", "fatal"},
      {"logger", "zc.telemetry"},
      {"exception",
       {{"values",
         json::array({{{"type", name},
                       {"value", report.address ? fmt::format("{} at address {}",
                                                              signal_description(report.signal),
                                                              hex(*report.address))
                                                : std::string(signal_description(report.signal))},
                       {"mechanism", mechanism},
                       {"stacktrace", {{"frames", stack}}}}})}}},
      {"debug_meta", {{"images", images}}},
      {"contexts", {{"os", os}}},
      {"tags", {{"platform", report.platform}}},
      {"sdk", {{"name", "zc.telemetry"}, {"version", "1"}}},
  };
  if (!report.release.empty()) event["release"] = report.release;
  return event;
}

std::string sentry_envelope(const nlohmann::json& event, const std::string& event_id,
                            const std::string& dsn, const std::string& sent_at) {
  const std::string payload = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const nlohmann::json header = {{"event_id", event_id}, {"dsn", dsn}, {"sent_at", sent_at}};
  const nlohmann::json item = {
      {"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
  return header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n" +
         item.dump() + "\n" + payload + "\n";
}

} // namespace zc::telemetry
