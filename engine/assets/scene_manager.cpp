/*
 * Keeps the list of scene files and swaps the active scene, either at once or in the background. A
 * background load only reads and parses on its own thread; objects are built and installed in
 * on_frame_begin, so the runtime is not touched from that thread. load_now throws on bad content,
 * while the asynchronous path logs it and asks the runtime to quit with code 1.
 */
#include "engine/assets/scene_manager.hpp"

#include "engine/assets/scene_builder.hpp"
#include "engine/core/log.hpp"

namespace zc {

SceneManager::SceneManager(AssetDatabase& db, const std::string& list_path) : db_(db) {
  const Json list = read_json_file(db.resolve(list_path), list_path);
  if (!list.is_object() || !list.contains("scenes") || !list["scenes"].is_array()) {
    ContentError e("expected {\"scenes\": [\"scenes/first.json\", ...]}");
    e.file = list_path;
    throw e;
  }
  for (const Json& p : list["scenes"]) {
    if (!p.is_string()) {
      ContentError e("scene paths are strings");
      e.file = list_path;
      throw e;
    }
    paths_.push_back(p.get<std::string>());
  }
}

SceneManager::~SceneManager() {
  // Waits for the reading thread to end; its result is dropped.
  if (pending_.valid()) pending_.wait();
}

const std::string& SceneManager::path_of(int index) const {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<std::size_t>(index) >= paths_.size()) {
    content_fail("there is no scene " + std::to_string(index) + " in the scene list");
  }
  return paths_[static_cast<std::size_t>(index)];
}

void SceneManager::install(int index, const Json& json) {
  const std::string& path = path_of(index);
  if (!json.is_object() || !json.contains("objects")) {
    ContentError e("a scene file is {\"objects\": [...]}");
    e.file = path;
    throw e;
  }
  // Everything that can fail on bad content comes before the swap, so the old scene and
  // active_index_ stay as they were after an error. References to live objects are also resolved
  // while the old scene is still active.
  auto roots = build_objects(json["objects"], db_, path);
  auto scene = std::make_unique<Scene>(path);
  for (auto& root : roots) scene->add_root(std::move(root));
  // Set before the swap, so code that runs during it already sees the new index.
  active_index_ = index;
  db_.runtime().replace_active_scene(std::move(scene));
}

void SceneManager::load_now(int index) {
  const std::string& path = path_of(index);
  install(index, read_json_file(db_.resolve(path), path));
}

void SceneManager::load_async(int index) {
  try {
    const std::filesystem::path file = db_.resolve(path_of(index));
    const std::string path = path_of(index);
    // A second request waits for the first read to finish and then replaces it, so only the last
    // scene asked for is installed.
    if (pending_.valid()) pending_.wait();
    pending_index_ = index;
    // Captures copies and not `this`, so the thread shares no state with the manager.
    pending_ = std::async(std::launch::async, [file, path] {
      Parsed parsed;
      try {
        parsed.json = read_json_file(file, path);
      } catch (const ContentError& e) {
        parsed.error = e;
      }
      return parsed;
    });
  } catch (const ContentError& e) {
    log::error("{}", e.describe());
    db_.runtime().request_quit(1);
  }
}

void SceneManager::on_frame_begin(Runtime& runtime) {
  if (!pending_.valid()) return;
  // With complete_next_frame_ set the check is skipped and get() blocks until the file is read, so
  // the scene arrives on the next frame however slow the disk is.
  if (!complete_next_frame_ &&
      pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return;
  }
  // get() leaves pending_ empty before the scene is installed, so a load_async made during the
  // install starts a fresh load.
  Parsed parsed = pending_.get();
  try {
    if (parsed.error) throw *parsed.error;
    install(pending_index_, parsed.json);
  } catch (const ContentError& e) {
    log::error("{}", e.describe());
    runtime.request_quit(1);
  }
}

} // namespace zc
