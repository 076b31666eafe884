// zorbel-content-gen <out-dir>: writes the generated content pack and its manifest.json.
#include "tools/content_gen/icons.hpp"
#include "tools/content_gen/model.hpp"
#include "tools/content_gen/patterns.hpp"
#include "tools/content_gen/sounds.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace zc::content;

namespace {

struct Job {
  std::string path; // relative to the output folder
  nlohmann::json entry;
  std::function<void(const fs::path&)> write;
};

class Pack {
public:
  void add(std::string path, std::string kind, nlohmann::json extra,
           std::function<void(const fs::path&)> write) {
    nlohmann::json entry = std::move(extra);
    entry["path"] = path;
    entry["kind"] = std::move(kind);
    jobs_.push_back({std::move(path), std::move(entry), std::move(write)});
  }
  // Written as WebP when the path says so, otherwise as PNG.
  void image(std::string path, std::string kind, nlohmann::json extra, std::function<Canvas()> make,
             Webp webp = Webp::lossy) {
    const bool is_webp = fs::path(path).extension() == ".webp";
    add(std::move(path), std::move(kind), std::move(extra),
        [make = std::move(make), is_webp, webp](const fs::path& file) {
          is_webp ? write_webp(make(), file, webp) : write_png(make(), file);
        });
  }

  // Jobs are independent, so they run on every core; each file's bytes do not depend on order.
  void write_all(const fs::path& root) const {
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    auto worker = [&] {
      for (std::size_t i = next++; i < jobs_.size(); i = next++) {
        try {
          jobs_[i].write(root / jobs_[i].path);
        } catch (...) {
          const std::lock_guard lock(failure_mutex);
          if (!failure) failure = std::current_exception();
        }
      }
    };
    const unsigned count = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < count; ++t) threads.emplace_back(worker);
    for (auto& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
  }

  // Files an earlier version of the pack wrote and this one does not (a picture that changed
  // format): left behind, the content would offer both.
  void remove_stale(const fs::path& root) const {
    std::set<fs::path> written = {root / "manifest.json"};
    for (const auto& job : jobs_) written.insert(root / job.path);
    std::vector<fs::path> stale;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file() && !written.contains(entry.path())) stale.push_back(entry.path());
    }
    for (const auto& file : stale) fs::remove(file);
  }

  nlohmann::json manifest() const {
    nlohmann::json files = nlohmann::json::array();
    for (const auto& job : jobs_) files.push_back(job.entry);
    return {{"version", 1}, {"files", files}};
  }

private:
  std::vector<Job> jobs_;
};

void add_art(Pack& pack, const std::string& folder, const std::string& kind,
             const std::vector<Art>& items) {
  for (const auto& art : items) {
    const nlohmann::json extra = {{"id", art.id}, {"name", art.name}, {"tiled", art.tiled}};
    // Painted art, which PNG hardly shrinks: lossy WebP is a tenth of the bytes and decodes as
    // fast as JPEG, with alpha for the icons' rounded corners and shadows. The background tiles
    // fill the screen edge to edge many times over: lossless, so that no seam shows.
    const bool backdrop = !art.tiled && kind == "background";
    const Webp webp = art.tiled && kind == "background" ? Webp::lossless : Webp::lossy;
    const std::string stem = folder + "/" + art.id;
    pack.image(stem + ".webp", kind, extra, art.make, webp);
    pack.image(stem + "_icon.webp", kind + "_icon", {{"id", art.id}},
               [make = art.make, portrait = backdrop] { return thumbnail_icon(make(), portrait); });
    if (!art.make_dark) continue;
    const std::string dark = stem + "_dark";
    pack.image(dark + ".webp", kind + "_dark", extra, art.make_dark, webp);
    pack.image(
        stem + "_icon_dark.webp", kind + "_icon_dark", {{"id", art.id}},
        [make = art.make_dark, portrait = backdrop] { return thumbnail_icon(make(), portrait); });
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorbel-content-gen <out-dir>\n");
    return 2;
  }
  const fs::path root = argv[1];
  const auto began = std::chrono::steady_clock::now();
  try {
    Pack pack;
    pack.add("models/clicker.gltf", "model", {{"id", "clicker"}}, write_clicker_gltf);
    pack.add("models/backdrop.gltf", "model", {{"id", "backdrop"}}, write_backdrop_gltf);
    add_art(pack, "skins", "skin", skins());
    add_art(pack, "backgrounds", "background", backgrounds());

    for (const auto& sound : clicks()) {
      auto samples = std::make_shared<std::vector<float>>(sound.make());
      pack.add("sounds/" + sound.id + ".wav", "click", {{"id", sound.id}, {"name", sound.name}},
               [samples](const fs::path& file) { write_wav(*samples, file); });
      pack.image("sounds/sound_" + sound.id + "_icon.png", "click_icon", {{"id", sound.id}},
                 [samples, id = sound.id] { return sound_icon(*samples, std::stoi(id)); });
    }
    for (const auto& sound : {pop(), music()}) {
      const bool is_music = sound.id == "music";
      pack.add("sounds/" + sound.id + ".wav", is_music ? "music" : "ui_sound",
               {{"id", sound.id}, {"name", sound.name}},
               [make = sound.make, is_music](const fs::path& file) {
                 write_wav(make(), file, is_music ? WavEncoding::ima_adpcm : WavEncoding::pcm16);
               });
    }
    for (const auto& icon : ui_icons())
      pack.image("ui/" + icon.id + ".png", icon.kind, {{"id", icon.id}}, icon.make);
    for (const auto& icon : web_icons()) {
      pack.image("web/" + icon.id + ".png", "web_icon",
                 {{"id", icon.id}, {"size", icon.size}, {"maskable", icon.maskable}}, icon.make);
    }
    for (const auto& icon : promo_icons())
      pack.image("promo/" + icon.id + ".png", icon.kind, {{"id", icon.id}}, icon.make);

    pack.write_all(root);
    pack.remove_stale(root);
    std::ofstream out(root / "manifest.json", std::ios::binary);
    out << pack.manifest().dump(2) << '\n';
    if (!out) throw std::runtime_error("cannot write manifest.json");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorbel-content-gen: %s\n", e.what());
    return 1;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - began)
                      .count();
  std::printf("zorbel-content-gen: wrote %s in %lld ms\n", root.string().c_str(),
              static_cast<long long>(ms));
  return 0;
}
