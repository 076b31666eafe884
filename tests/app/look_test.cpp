// The look-and-feel guide's measurable rules on the real content, walked through every screen in
// both themes and checked at four window sizes from the rectangles the interface lays out: text
// against the surface drawn under it (4.5:1 or more), controls at least 144 reference pixels and
// 48 from the screen's edges, and labels that fit their rects. The more-games panels are filled
// from the local service stack's feed.
#include "app/cross_promotion/crosspromotion.hpp"
#include "app/register.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "app/training/dog_book.hpp"
#include "app/training/session_manager.hpp"
#include "app/training/training_log.hpp"
#include "engine/app/services.hpp"
#include "engine/assets/scene_manager.hpp"
#include "engine/input/input.hpp"
#include "engine/render/null_renderer.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/ui/ui_system.hpp"
#include "tests/support/local_services.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/world.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zc::test {
namespace {

// The window sizes: a phone, the reference canvas, a square-ish and a landscape desktop window
// (both laid out in their 9:16 portrait area).
const std::vector<Vec2> kSizes = {{540, 960}, {1080, 1920}, {700, 900}, {960, 540}};
constexpr float kLeastTarget = 144; // reference pixels
constexpr float kEdgeMargin = 48;
constexpr double kLeastContrast = 4.5;

const LocalServices& stack() {
  static TempDir dir;
  static LocalServices services(dir / "stack");
  return services;
}

// The app on its own content against the local stack, headless, with the settings sheet's link
// rows configured.
struct RealApp {
  explicit RealApp(bool dark) {
    nlohmann::json settings = nlohmann::json::parse(read_file(stack().settings_file()));
    settings["privacyPolicyUrl"] = "https://zorbel.example/privacy";
    settings["instagramUrl"] = "https://www.instagram.com/zorbel";
    settings["facebookUrl"] = "https://www.facebook.com/zorbel";
    settings["telemetryEnabled"] = false;
    write_file(dir / "settings.json", settings.dump());
    services.emplace(start());
    if (dark) services->prefs.set_int("DARK", 1);
    services->scenes.load_now(0);
    run_until([] {
      const app::ZorbelManager* shell = app::ZorbelManager::Instance.get();
      return shell && shell->State == app::screen::kMenu;
    });
  }

  AppServices start() {
    static const bool registered = [] {
      register_engine_components();
      app::register_components();
      return true;
    }();
    (void)registered;
    ServiceOptions options;
    options.content_dir = ZC_CONTENT_DIR;
    options.generated_dir = ZC_GENERATED_CONTENT_DIR;
    options.data_dir = dir / "data";
    options.settings_file = dir / "settings.json";
    const std::string password = stack().mail_password();
    options.env = [password](const char* name) -> std::optional<std::string> {
      if (std::string(name) == "ZORBEL_MAIL_PASSWORD") return password;
      return std::nullopt;
    };
    options.complete_loads_next_frame = true;
    auto built = build_services(world.runtime, std::move(options));
    if (!built) throw std::runtime_error(built.error());
    if (Status checked = check_services(world.runtime, app::required_services()); !checked) {
      throw std::runtime_error(checked.error());
    }
    return std::move(built).value();
  }

  // Frames until `done`; a real peer (the feed) answers in its own time.
  void run_until(const std::function<bool()>& done, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("timed out");
      world.frames(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  void run(double game_seconds) {
    world.frames(static_cast<int>(std::lround(game_seconds / 0.02)));
  }
  // The feed parsed and its icons in.
  void wait_for_feed() {
    run_until([] {
      const app::Crosspromotion* feed = app::Crosspromotion::instance.get();
      return feed && !feed->data.empty() && feed->sprites.size() == feed->data.size() &&
             std::all_of(feed->sprites.begin(), feed->sprites.end(),
                         [](const auto& s) { return static_cast<bool>(s); });
    });
  }

  // As a finger would: down at the object's centre, up the next frame.
  void tap(const std::string& name) {
    RectTransform* target = services->ui.find_element(name);
    if (!target) throw std::runtime_error("nothing to tap named " + name);
    const ScreenRect r = target->screen_rect();
    const Vec2 at{r.x + r.width / 2, r.y + r.height / 2};
    services->input.touch_down(0, at);
    world.frames(1);
    services->input.touch_up(0, at);
    run(0.6);
  }
  void back() {
    services->input.press_back();
    run(0.6);
  }

  void set_size(Vec2 size) {
    dynamic_cast<NullRenderer&>(services->renderer).set_screen_size(size);
    services->ui.mark_layout_dirty();
  }

  TempDir dir;
  World world{0.02};
  std::optional<AppServices> services;
};

// ---- what is drawn, from the laid-out rectangles ----

ScreenRect intersect(const ScreenRect& a, const ScreenRect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width);
  const float y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool contains(const ScreenRect& r, Vec2 p) {
  return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

struct Drawn {
  const UiNode* node;
  float scale;
  float alpha;        // of the opacity groups above it
  ScreenRect visible; // on screen and inside its clips
  std::size_t end;    // the entry after its subtree
  std::string path;
};

std::vector<Drawn> drawn(UiSystem& ui, Vec2 screen) {
  std::vector<Drawn> out;
  for (const UiCanvas& canvas : ui.laid_out()) {
    std::vector<std::pair<std::size_t, float>> alphas;
    float alpha = 1;
    for (std::size_t i = 0; i < canvas.nodes.size(); ++i) {
      while (!alphas.empty() && i >= alphas.back().first) {
        alpha = alphas.back().second;
        alphas.pop_back();
      }
      const UiNode& n = canvas.nodes[i];
      if (n.group && n.group->enabled()) {
        alphas.emplace_back(n.end, alpha);
        alpha *= n.group->alpha;
      }
      const ScreenRect visible = intersect(intersect(n.screen, n.clip), {0, 0, screen.x, screen.y});
      out.push_back(
          {&n, canvas.scale, alpha, visible, out.size() + (n.end - i), n.rect->object().path()});
    }
  }
  return out;
}

// The colour an image puts at a screen point, its alpha included; the sprite's pixel there, or
// its middle for a sliced one (its border is only the corners).
Color image_colour(const Image& image, const ScreenRect& r, Vec2 p) {
  Color c{image.color.r * image.tint.r, image.color.g * image.tint.g, image.color.b * image.tint.b,
          image.color.a * image.tint.a};
  const Sprite* sprite = image.sprite.get();
  const Texture* texture = sprite ? sprite->texture.get() : nullptr;
  if (!texture || r.width <= 0 || r.height <= 0) return c;
  Vec2 uv{0.5f, 0.5f};
  if (image.type != ImageType::sliced) uv = {(p.x - r.x) / r.width, (p.y - r.y) / r.height};
  const float sx = sprite->rect.x + std::clamp(uv.x, 0.0f, 0.999f) * sprite->width();
  const float sy = sprite->rect.y + std::clamp(uv.y, 0.0f, 0.999f) * sprite->height();
  const Color t = texture->pixel(static_cast<int>(sx), static_cast<int>(sy));
  return {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a};
}

Color over(Color top, Color below) {
  const float a = top.a;
  return {top.r * a + below.r * (1 - a), top.g * a + below.g * (1 - a),
          top.b * a + below.b * (1 - a), 1};
}

double luminance(Color c) {
  const auto lin = [](float v) {
    return v <= 0.03928f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

double contrast(Color a, Color b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Where a sprite is at least half opaque, as fractions of its rect: x0, y0, x1, y1 from the
// top-left.
std::array<float, 4> opaque_part(const Sprite& sprite) {
  static std::map<std::pair<const Texture*, std::array<float, 4>>, std::array<float, 4>> known;
  const Texture& t = *sprite.texture;
  const std::array<float, 4> at{sprite.rect.x, sprite.rect.y, sprite.width(), sprite.height()};
  const auto key = std::pair{&t, at};
  if (auto it = known.find(key); it != known.end()) return it->second;
  float x0 = 1, y0 = 1, x1 = 0, y1 = 0;
  for (int y = 0; y < static_cast<int>(at[3]); ++y) {
    for (int x = 0; x < static_cast<int>(at[2]); ++x) {
      if (t.pixel(static_cast<int>(at[0]) + x, static_cast<int>(at[1]) + y).a < 0.5f) continue;
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      x0 = std::min(x0, fx / at[2]), y0 = std::min(y0, fy / at[3]);
      x1 = std::max(x1, (fx + 1) / at[2]), y1 = std::max(y1, (fy + 1) / at[3]);
    }
  }
  return known[key] = {x0, y0, x1, y1};
}

// The size, in canvas units, of what an image shows in its rect: a sprite's transparent margin
// (a drop shadow, the room round a disc) is not part of what a finger aims at.
Vec2 shown_size(const Image& image, const Rect& rect) {
  const Sprite* sprite = image.sprite.get();
  if (!sprite || !sprite->texture) return rect.size();
  const auto [x0, y0, x1, y1] = opaque_part(*sprite);
  if (image.type == ImageType::sliced) {
    // The borders keep their size: the margins are pixels of the sprite at its own scale.
    const float unit = 100.0f / sprite->pixels_per_unit;
    return {rect.width - (x0 + 1 - x1) * sprite->width() * unit,
            rect.height - (y0 + 1 - y1) * sprite->height() * unit};
  }
  Vec2 drawn = rect.size();
  if (image.preserve_aspect && sprite->height() > 0) {
    const float aspect = sprite->width() / sprite->height();
    drawn = drawn.x / drawn.y > aspect ? Vec2{drawn.y * aspect, drawn.y}
                                       : Vec2{drawn.x, drawn.x / aspect};
  }
  return {drawn.x * (x1 - x0), drawn.y * (y1 - y0)};
}

// Something drawn after element `index` and its own parts hides it at its middle: a dim, a card,
// a sheet.
bool covered(const std::vector<Drawn>& all, std::size_t index) {
  const ScreenRect& r = all[index].visible;
  const Vec2 middle{r.x + r.width / 2, r.y + r.height / 2};
  for (std::size_t j = all[index].end; j < all.size(); ++j) {
    const auto* image = dynamic_cast<const Image*>(all[j].node->graphic);
    if (!image || !image->enabled() || !contains(all[j].visible, middle)) continue;
    if (image_colour(*image, all[j].node->screen, middle).a * all[j].alpha > 0.3f) return true;
  }
  return false;
}

// The axes (0 x, 1 y) along which a scroll view above the object moves it.
std::array<bool, 2> scrolled(const SceneObject& object) {
  std::array<bool, 2> axes{false, false};
  for (const SceneObject* o = object.parent(); o; o = o->parent()) {
    if (const auto* scroll = o->get_component<ScrollRect>(); scroll && scroll->enabled()) {
      axes[0] = axes[0] || scroll->horizontal;
      axes[1] = axes[1] || scroll->vertical;
    }
  }
  return axes;
}

struct Findings {
  std::vector<std::string> contrast, targets, fit;
};

void check_screen(RealApp& app, const std::string& where, bool dark, Findings& found) {
  const Color ground = dark ? Color{0, 0, 0, 1} : Color{0.957f, 0.945f, 0.925f, 1};
  for (const Vec2 size : kSizes) {
    app.set_size(size);
    const Vec2 screen = app.services->renderer.screen_size();
    const std::vector<Drawn> all = drawn(app.services->ui, screen);
    const std::string at = where + (dark ? " dark " : " light ") +
                           std::to_string(static_cast<int>(size.x)) + "x" +
                           std::to_string(static_cast<int>(size.y)) + ": ";
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Drawn& d = all[i];
      if (d.visible.width <= 0 || d.visible.height <= 0 || d.alpha <= 0.01f) continue;
      SceneObject& object = d.node->rect->object();
      const Rect rect = d.node->rect->cached_rect();
      // Controls: the size of what takes the touch, and where it stands.
      const auto* button = object.get_component<Button>();
      const auto* field = object.get_component<InputField>();
      if (((button && button->usable()) || (field && field->usable())) && !covered(all, i)) {
        // What takes the touch, and what shows it: the button's target graphic, else its own.
        Vec2 shown = rect.size();
        const Image* face = button && button->target_graphic ? button->target_graphic.get()
                                                             : object.get_component<Image>();
        if (face && face->color.a > 0.05f) {
          shown = shown_size(*face, face->get_component<RectTransform>()->cached_rect());
        }
        const Vec2 least = glm::min(rect.size(), shown);
        if (least.x < kLeastTarget - 0.5f || least.y < kLeastTarget - 0.5f) {
          found.targets.push_back(at + d.path + " takes " + std::to_string(rect.width) + " x " +
                                  std::to_string(rect.height) + ", shows " +
                                  std::to_string(shown.x) + " x " + std::to_string(shown.y));
        }
        const std::array<bool, 2> scrolls = scrolled(object);
        const float margin = kEdgeMargin * d.scale - 0.5f;
        const ScreenRect& v = d.visible;
        const bool whole_width = v.width >= screen.x - 0.5f;
        const bool whole_height = v.height >= screen.y - 0.5f;
        if ((!scrolls[0] && !whole_width && (v.x < margin || screen.x - v.x - v.width < margin)) ||
            (!scrolls[1] && !whole_height &&
             (v.y < margin || screen.y - v.y - v.height < margin))) {
          found.targets.push_back(at + d.path + " is within 48 of the screen's edge");
        }
      }
      auto* text = dynamic_cast<Text*>(d.node->graphic);
      if (!text || !text->enabled() || text->text().empty() || covered(all, i)) continue;
      // Labels: every line shows, whole, inside the rect.
      const FittedText& fit = text->fitted(rect.size(), d.scale);
      if (!fit.fits || fit.layout.width() > rect.width * d.scale + 1) {
        found.fit.push_back(at + d.path + " \"" + text->text() + "\" does not fit " +
                            std::to_string(rect.width) + " x " + std::to_string(rect.height));
      }
      // Text on its surface, a disabled control's excepted.
      const SceneObject* owner = &object;
      bool disabled = false;
      for (; owner; owner = owner->parent()) {
        if (const auto* b = owner->get_component<Button>(); b && !b->usable()) disabled = true;
      }
      if (disabled) continue;
      const Vec2 middle{d.visible.x + d.visible.width / 2, d.visible.y + d.visible.height / 2};
      Color surface = ground;
      for (std::size_t j = 0; j < i; ++j) {
        const auto* image = dynamic_cast<const Image*>(all[j].node->graphic);
        if (!image || !image->enabled() || !contains(all[j].visible, middle)) continue;
        Color c = image_colour(*image, all[j].node->screen, middle);
        c.a *= all[j].alpha;
        surface = over(c, surface);
      }
      Color ink{text->color.r * text->tint.r, text->color.g * text->tint.g,
                text->color.b * text->tint.b, text->color.a * text->tint.a * d.alpha};
      const double ratio = contrast(over(ink, surface), surface);
      if (ratio < kLeastContrast) {
        found.contrast.push_back(at + d.path + " \"" + text->text() + "\" " +
                                 std::to_string(ratio) + ":1");
      }
    }
  }
  app.set_size(kSizes.front());
}

// Every screen from the main screen: how to get there, and how long the app needs (a gallery's
// more-games panel fills 6 s after it opens), then back.
struct Step {
  std::string name;
  std::function<void(RealApp&)> open;
  std::function<void(RealApp&)> close;
};

std::vector<Step> every_screen() {
  const auto taps = [](const std::vector<std::string>& names, double wait = 0) {
    return [names, wait](RealApp& app) {
      for (const auto& n : names) app.tap(n);
      app.run(wait);
    };
  };
  const auto back = [](RealApp& app) { app.back(); };
  // The rating card opened from the settings sheet returns to it.
  const auto back_twice = [](RealApp& app) {
    app.back();
    app.back();
  };
  const auto scroll_sheet_to_end = [](RealApp& app) {
    app.tap("SettingsButton");
    SceneObject* scroll = app.world.runtime.find_path("/ZorbelManager/SettingsMenu/Card/Scroll");
    scroll->get_component<ScrollRect>()->set_vertical_normalized_position(0);
    app.run(0.1);
  };
  // The training cards open from code: their rows sit further down the sheet than a tap reaches.
  // A dog with a long name and two sessions give them something to show.
  const auto training = [](void (*show)()) {
    return [show](RealApp& app) {
      app::SessionStore& store = *app::SessionManager::Instance->store();
      if (store.dogs().empty()) {
        const std::int64_t dog = store.add_dog("Luna, \"the\" pup");
        app::SessionManager::Instance->set_current_dog(dog);
        const std::int64_t now = app::SessionManager::Instance->now_ms();
        store.update(store.begin(now - 86400000, "1", dog), now - 86400000 + 95000, 38);
        store.update(store.begin(now - 3600000, "1", 0), now - 3600000 + 61000, 12);
      }
      show();
      app.run(0.1);
    };
  };
  return {
      {"main", [](RealApp&) {}, [](RealApp&) {}},
      {"session card", training([] { app::SessionManager::Instance->ShowCard(); }), back},
      {"dogs", training([] { app::DogBook::Instance->ShowCard(); }), back},
      {"dogs, delete", training([] {
         app::DogBook::Instance->ShowCard();
         app::DogBook::Instance->ask_delete(0);
       }),
       back_twice},
      {"training log", training([] { app::TrainingLog::Instance->ShowCard(); }), back},
      {"settings", taps({"SettingsButton"}), back},
      {"settings, its end", scroll_sheet_to_end, back},
      {"help", taps({"SettingsButton", "HelpButton"}), back},
      {"rating", taps({"SettingsButton", "RateButton"}), back_twice},
      {"rating, two stars", taps({"SettingsButton", "RateButton", "Star2"}), back_twice},
      {"feedback", taps({"SettingsButton", "RateButton", "Star2", "RateAccept", "MessageField"}),
       back_twice},
      {"skins", taps({"SkinsButton"}, 6.5), back},
      {"sounds", taps({"SoundsButton"}, 6.5), back},
      {"backgrounds", taps({"BackgroundsButton"}, 6.5), back},
      {"more games", taps({"MoreGamesButton"}), back},
      {"exit", [](RealApp& app) { app.back(); }, taps({"ExitNo"})},
      {"share", taps({"ShareButton"}), taps({"ShareClose"})},
      {"muted", taps({"SettingsButton", "SoundButton", "SettingsClose"}),
       taps({"SettingsButton", "SoundButton", "SettingsClose"})},
  };
}

std::string listed(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size() && i < 60; ++i) out += lines[i] + "\n";
  return out;
}

TEST(Look, EveryScreenInBothThemesHasReadableTextLargeTargetsAndLabelsThatFit) {
  Findings found;
  for (const bool dark : {false, true}) {
    RealApp app(dark);
    app.wait_for_feed();
    app.run(6.5); // the first fill
    for (const Step& step : every_screen()) {
      SCOPED_TRACE(step.name);
      step.open(app);
      check_screen(app, step.name, dark, found);
      step.close(app);
    }
  }
  EXPECT_TRUE(found.contrast.empty()) << found.contrast.size() << " text(s) under 4.5:1\n"
                                      << listed(found.contrast);
  EXPECT_TRUE(found.targets.empty()) << found.targets.size() << " control(s)\n"
                                     << listed(found.targets);
  EXPECT_TRUE(found.fit.empty()) << found.fit.size() << " label(s)\n" << listed(found.fit);
}

// The feed's names in every more-games container, at each window size: each shows whole, on as
// many lines as it needs (the long hyphenated one on two), none cut short.
TEST(Look, TheFeedsNamesShowWholeInEveryMoreGamesPanelAtEveryWindowSize) {
  RealApp app(false);
  app.wait_for_feed();
  app.tap("SoundsButton"); // its gallery's panel fills too
  app.run(6.5);
  std::vector<std::string> names;
  for (const auto& item : stack().state()["feed"]["document"]["Items"])
    names.push_back(item["name"]);
  ASSERT_TRUE(std::any_of(names.begin(), names.end(),
                          [](const std::string& n) { return n.find('-') != std::string::npos; }));
  const std::vector<std::string> containers = {
      "/ZorbelManager/SettingsMenu/Card/Scroll/Viewport/Content/MoreGames/MoreGamesStrip/"
      "MoreGamesContent",
      "/ZorbelManager/RibbonCanvas/CP_Ribbon/RibbonViewport/RibbonContent",
      "/ZorbelManager/ExitPopUp/Card/Content/MoreGames/MoreGamesContent",
      "/MainCanvas/shop1/Scroll/Viewport/Content/CROSSPROMOPANEL/Strip/Content"};
  // The settings sheet and the exit question shown too, so that all four are laid out.
  app.world.runtime.find_path("/ZorbelManager/SettingsMenu")->set_active(true);
  app.world.runtime.find_path("/ZorbelManager/ExitPopUp")->set_active(true);
  app.run(0.1);
  for (const Vec2 size : kSizes) {
    app.set_size(size);
    app.services->ui.ensure_layout();
    for (const std::string& path : containers) {
      SceneObject* container = app.world.runtime.find_path(path);
      ASSERT_NE(container, nullptr) << path;
      ASSERT_EQ(container->child_count(), names.size()) << path;
      for (std::size_t i = 0; i < names.size(); ++i) {
        auto* label = container->child(i).get_component_in_children<Text>(true);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), names[i]);
        const auto* rect = label->get_component<RectTransform>();
        const FittedText& fit = label->fitted(rect->cached_rect().size(), rect->scale());
        EXPECT_TRUE(fit.fits) << names[i] << " in " << path << " at " << size.x << "x" << size.y;
      }
    }
  }
}

} // namespace
} // namespace zc::test
