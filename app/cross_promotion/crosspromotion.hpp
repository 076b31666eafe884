#pragma once
// The more-games feed: a JSON document of other apps downloaded once per main scene from the
// feed base address + the package id + ".json", each entry's icon downloaded beside it, and the
// tap on an entry (logged, then its link opened). It shows nothing itself; CrossPromoPopulate
// builds the buttons.
//
// The server is not ours to trust: the document is read on a worker (app/cross_promotion/
// feed_document.hpp), and the document and its icons together take at most kFillBytes.
#include "app/cross_promotion/feed_document.hpp"
#include "engine/core/reflect.hpp"
#include "engine/net/web_client.hpp"
#include "engine/render/texture.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zc::app {

class Crosspromotion : public Component {
public:
  static Handle<Crosspromotion> instance;
  // One download of the feed with its icons, after decoding.
  static constexpr std::size_t kFillBytes = std::size_t{16} * 1024 * 1024;

  net::WebRequest www;
  // The body of the last feed response that came without a request error, once read; absent for
  // none.
  std::optional<std::string> json;
  std::vector<AppData> data;
  // One slot per entry of `data`, empty until that entry's icon has arrived.
  std::vector<Asset<Sprite>> sprites;
  std::vector<std::string> links;
  std::vector<std::string> names;

  static void describe(Describer<Crosspromotion>& d);

  // Downloads and reads the feed; after a failed download a fresh routine tries again 10 s later.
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

private:
  // Said once per fill.
  void budget_spent();

  // What is left of kFillBytes for this fill.
  std::shared_ptr<net::ByteBudget> budget_;
  bool budget_logged_ = false;
  // Icon downloads under way; shared with their routines, which may outlive the count's owner.
  std::shared_ptr<int> icons_in_flight_ = std::make_shared<int>(0);
};

} // namespace zc::app
