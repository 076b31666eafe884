#pragma once
// A runtime with Input and a UiSystem on a 1080x1920 screen, scenes from inline JSON, and a
// Draw2D that records what it is asked to draw.
#include "engine/assets/scene_builder.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/ui_system.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/world.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zc::test {

struct UiRig {
  explicit UiRig(Renderer* renderer = nullptr) {
    register_ui_components();
    register_ui_assets(db);
    input = &world.runtime.add_service(std::make_unique<Input>());
    ui = &world.runtime.add_service(std::make_unique<UiSystem>(world.runtime, renderer));
  }
  void load(const std::string& objects) {
    auto roots = build_objects(Json::parse(objects), db, "scene.json");
    auto scene = std::make_unique<Scene>("scene.json");
    for (auto& root : roots) scene->add_root(std::move(root));
    world.runtime.replace_active_scene(std::move(scene));
    world.frames(1);
  }
  SceneObject& object(const std::string& path) {
    SceneObject* o = world.runtime.find_path(path);
    if (!o) throw std::runtime_error("no object " + path);
    return *o;
  }
  template <class T> T& get(const std::string& path) { return *object(path).get_component<T>(); }
  void press(Vec2 p, int finger = 0) {
    input->touch_down(finger, p);
    world.frames(1);
  }
  void move(Vec2 p, int finger = 0) {
    input->touch_move(finger, p);
    world.frames(1);
  }
  void release(Vec2 p, int finger = 0) {
    input->touch_up(finger, p);
    world.frames(1);
  }
  void tap(Vec2 p) {
    press(p);
    release(p);
  }

  TempDir dir;
  World world{0.02};
  AssetDatabase db{dir.path(), world.runtime};
  Input* input = nullptr;
  UiSystem* ui = nullptr;
};

class FakeRenderer;

class RecordingDraw : public Draw2D {
public:
  struct Call {
    const Texture* texture;
    std::vector<Vertex2D> vertices;
    std::size_t index_count;
  };
  void triangles(const Texture* texture, std::span<const Vertex2D> vertices,
                 std::span<const std::uint32_t> indices) override {
    calls.push_back({texture, {vertices.begin(), vertices.end()}, indices.size()});
  }
  void push_clip(const ScreenRect& r) override { clips.push_back(r); }
  void pop_clip() override { ++pops; }
  std::vector<Call> calls;
  std::vector<ScreenRect> clips;
  int pops = 0;
};

class FakeRenderer : public Renderer {
public:
  Vec2 screen_size() const override { return size; }
  Vec2 drawable_size() const override { return size; }
  void add_2d_pass(std::function<void(Draw2D&)> pass) override {
    passes.push_back(std::move(pass));
  }
  bool is_null() const override { return false; }
  void draw(Draw2D& d) {
    for (auto& p : passes) p(d);
  }
  Vec2 size{540, 960};
  std::vector<std::function<void(Draw2D&)>> passes;
};

} // namespace zc::test
