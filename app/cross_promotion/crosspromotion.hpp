#pragma once
// The more-games feed: a JSON document of other apps downloaded once per main scene from the
// feed base address + the package id + ".json", each entry's icon downloaded beside it, and the
// tap on an entry (logged, then its link opened). It shows nothing itself; CrossPromoPopulate
// builds the buttons.
#include "engine/core/describer_impl.hpp"
#include "engine/net/web_client.hpp"
#include "engine/render/texture.hpp"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zc::app {

// One feed entry. A member left out (or null) reads as no value.
struct AppData {
  std::optional<std::string> icon;
  std::optional<std::string> link;
  std::optional<std::string> name;

  static void describe(Describer<AppData>& d) {
    d.field("icon", &AppData::icon).field("link", &AppData::link).field("name", &AppData::name);
  }
};

// Members other than the three are ignored; one of them that is there but not a string (or null)
// makes the document no feed.
void from_json(const nlohmann::json& j, AppData& entry);

class Crosspromotion : public Component {
public:
  static Handle<Crosspromotion> instance;

  net::WebRequest www;
  // The body of the last feed response that came without a request error; absent for none.
  std::optional<std::string> json;
  std::vector<AppData> data;
  // One slot per entry of `data`, empty until that entry's icon has arrived.
  std::vector<Asset<Sprite>> sprites;
  std::vector<std::string> links;
  std::vector<std::string> names;

  static void describe(Describer<Crosspromotion>& d);

  // Downloads and parses the feed; after a failed download a fresh routine tries again 10 s later.
  Routine GetFile();
  Routine GetTexture(int index, std::string url);
  // The whole texture, pivot at the centre, 100 pixels per unit.
  static Asset<Sprite> SpriteFromTexture2D(std::shared_ptr<Texture> texture);
  // Records "crosspromo_clicked" with the entry's name, then opens its link (web and store
  // addresses only).
  void OpenURL(int index);

protected:
  void awake() override;
  void start() override;
};

} // namespace zc::app
