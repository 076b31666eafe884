#pragma once
// The scene list (content/scenes.json: scene paths by index) and scene loading. A background load
// reads and parses the file on a worker thread; the objects are built on the main thread at the
// start of the first frame after the parse is done, and replace the current scene right away.
// Objects that survive scene changes stay.
#include "engine/assets/asset_database.hpp"
#include "engine/core/runtime.hpp"

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace zc {

class SceneManager : public RuntimeService {
public:
  // Throws ContentError when the scene list is missing or malformed.
  explicit SceneManager(AssetDatabase& db, const std::string& list_path = "scenes.json");
  ~SceneManager() override;

  const std::vector<std::string>& scene_paths() const { return paths_; }
  int active_index() const { return active_index_; }
  bool loading() const { return pending_.valid(); }

  // Loads and installs at once; throws ContentError.
  void load_now(int index);
  // Starts a background load; bad content is logged as an error and quits the app with status 1.
  void load_async(int index);

  // With a fixed frame delta, game time has nothing to do with how long a parse takes on this
  // machine: a load then completes at the start of the next frame, so runs are repeatable.
  void set_complete_loads_next_frame(bool on) { complete_next_frame_ = on; }

  void on_frame_begin(Runtime& runtime) override;
  // A load in flight has finished (the destructor waits for it otherwise).
  bool threads_stopped() const override {
    return !pending_.valid() ||
           pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

private:
  struct Parsed {
    Json json;
    std::optional<ContentError> error;
  };
  void install(int index, const Json& json);
  const std::string& path_of(int index) const;

  AssetDatabase& db_;
  std::vector<std::string> paths_;
  int active_index_ = -1;
  int pending_index_ = -1;
  bool complete_next_frame_ = false;
  std::future<Parsed> pending_;
};

} // namespace zc
